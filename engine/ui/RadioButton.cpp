/*
 * Draws a selectable button from up to five pictures and keeps the selected flags of a group's
 * buttons in step with the group's own pointer. A tap ends in releaseUpEvent, which marks the
 * button and calls dispatchSelectChanged; that updates the group, then runs the button's callback
 * and after it the group's. Selection from code goes through setSelectedButton instead and runs no
 * callback. The group holds counted references to its buttons, while a button points back with a
 * plain pointer that the group clears when it lets the button go or is destroyed.
 */
#include "engine/ui/RadioButton.h"

#include <algorithm>

namespace engine {

RadioButton::RadioButton() = default;

RadioButton::~RadioButton() = default;

RefPtr<RadioButton> RadioButton::create() {
    RefPtr<RadioButton> b(new RadioButton());
    b->setTouchEnabled(true);
    return b;
}

RefPtr<RadioButton> RadioButton::create(const std::string& background, const std::string& cross,
                                        TextureResType type) {
    // The empty names load no picture, so the pressed and disabled states fall back to the two
    // pictures given.
    return create(background, "", cross, "", "", type);
}

RefPtr<RadioButton> RadioButton::create(const std::string& background,
                                        const std::string& backgroundSelected,
                                        const std::string& cross,
                                        const std::string& backgroundDisabled,
                                        const std::string& crossDisabled, TextureResType type) {
    RefPtr<RadioButton> b = create();
    b->loadTextures(background, backgroundSelected, cross, backgroundDisabled, crossDisabled, type);
    return b;
}

void RadioButton::loadTextures(const std::string& background, const std::string& backgroundSelected,
                               const std::string& cross, const std::string& backgroundDisabled,
                               const std::string& crossDisabled, TextureResType type) {
    bg_ = loadPicture(background, type);
    bgSelected_ = loadPicture(backgroundSelected, type);
    cross_ = loadPicture(cross, type);
    bgDisabled_ = loadPicture(backgroundDisabled, type);
    crossDisabled_ = loadPicture(crossDisabled, type);
    if (bg_)
        adaptContentSize(bg_->getContentSize());
    else if (cross_)
        adaptContentSize(cross_->getContentSize());
    // adaptContentSize goes straight to Node::setContentSize and bypasses the override below, so
    // the pictures have to be centred here.
    layoutPictures();
}

void RadioButton::setContentSize(const Size& s) {
    Widget::setContentSize(s);
    layoutPictures();
}

void RadioButton::layoutPictures() {
    for (Sprite* s :
         {bg_.get(), bgSelected_.get(), cross_.get(), bgDisabled_.get(), crossDisabled_.get()})
        centrePicture(s);
}

Sprite* RadioButton::currentBackground() const {
    switch (visualState()) {
        case VisualState::Disabled:
            return bgDisabled_ ? bgDisabled_.get() : bg_.get();
        case VisualState::Pressed:
            return bgSelected_ ? bgSelected_.get() : bg_.get();
        case VisualState::Normal:
            break;
    }
    return bg_.get();
}

Sprite* RadioButton::currentCross() const {
    if (!selected_) return nullptr;
    if (visualState() == VisualState::Disabled && crossDisabled_) return crossDisabled_.get();
    return cross_.get();
}

void RadioButton::draw(DrawList& list, const AffineTransform& world) {
    if (Sprite* bg = currentBackground()) {
        // With the default zoomScale_ of 0.1 a pressed button without its own pressed picture is
        // drawn at 1.1. The scale is written on each draw because the same sprite also serves the
        // normal state and must return to 1.
        const bool zoom = visualState() == VisualState::Pressed && !bgSelected_;
        bg->setScale(zoom ? 1.f + zoomScale_ : 1.f);
        drawPicture(bg, list, world);
    }
    if (Sprite* cross = currentCross()) drawPicture(cross, list, world);
}

void RadioButton::setSelected(bool selected) {
    if (group_) {
        if (selected) {
            group_->setSelectedButton(this);
            return;
        }
        // The group's pointer has to go together with the flag, or getSelectedButtonIndex would
        // still report this button.
        if (group_->selected_ == this) group_->selected_ = nullptr;
    }
    selected_ = selected;
}

void RadioButton::releaseUpEvent() {
    // Callbacks below may drop the last outside reference to the button; this one holds it until
    // the method returns.
    RefPtr<RadioButton> keep(this);
    Widget::releaseUpEvent();
    // The click callback has already run and may have selected the button in code, in which case
    // there is no change left to report.
    if (selected_) return;
    selected_ = true;
    dispatchSelectChanged(true);
}

void RadioButton::dispatchSelectChanged(bool selected) {
    RefPtr<RadioButton> keep(this);
    // The button's callback may take it out of the group or release the group, so the later call
    // uses this held copy and not group_.
    RefPtr<RadioGroup> group(group_);
    // The group lets go of the previous button first, so no handler sees two selected.
    if (selected && group) {
        if (group->selected_ && group->selected_ != this) group->selected_->selected_ = false;
        group->selected_ = this;
    }
    if (callback_) callback_(this, selected ? EventType::Selected : EventType::Unselected);
    if (selected && group) group->onButtonSelected(this);
}

RadioGroup::RadioGroup() = default;

// Buttons can outlive the group through other references, so their back pointers are cleared
// before they would dangle.
RadioGroup::~RadioGroup() {
    for (auto& b : buttons_)
        if (b->group_ == this) b->group_ = nullptr;
}

RefPtr<RadioGroup> RadioGroup::create() {
    return RefPtr<RadioGroup>(new RadioGroup());
}

void RadioGroup::addRadioButton(RadioButton* button) {
    if (!button || button->group_ == this) return;
    if (button->group_) button->group_->removeRadioButton(button);
    button->group_ = this;
    buttons_.emplace_back(button);
    // The group's present choice wins over a newcomer: with A selected, adding an already selected
    // B leaves A selected and clears B's flag.
    if (button->selected_) {
        if (selected_ && selected_ != button)
            button->selected_ = false;
        else
            selected_ = button;
    }
    if (!allowedNoSelection_ && !selected_) setSelectedButton(button);
}

void RadioGroup::removeRadioButton(RadioButton* button) {
    auto it = std::find_if(buttons_.begin(), buttons_.end(),
                           [&](const RefPtr<RadioButton>& b) { return b.get() == button; });
    if (it == buttons_.end()) return;
    // The vector may own the last reference, and the button is still written to after the erase.
    RefPtr<RadioButton> keep = *it;
    buttons_.erase(it);
    button->group_ = nullptr;
    if (selected_ == button) {
        button->selected_ = false;
        selected_ = nullptr;
        // The entry is already erased, so index 0 is the first button that remains. It takes over
        // without any callback.
        if (!allowedNoSelection_ && !buttons_.empty()) setSelectedButton(0);
    }
}

void RadioGroup::removeAllRadioButtons() {
    for (auto& b : buttons_) b->group_ = nullptr;
    // The flag is cleared while buttons_ still keeps the button alive; after clear() the pointer
    // could dangle.
    if (selected_) selected_->selected_ = false;
    selected_ = nullptr;
    buttons_.clear();
}

RadioButton* RadioGroup::getRadioButtonByIndex(int index) const {
    if (index < 0 || index >= int(buttons_.size())) return nullptr;
    return buttons_[size_t(index)].get();
}

int RadioGroup::getSelectedButtonIndex() const {
    // addRadioButton refuses null, so a null selected_ matches no entry and the result is -1.
    for (size_t i = 0; i < buttons_.size(); ++i)
        if (buttons_[i].get() == selected_) return int(i);
    return -1;
}

void RadioGroup::setSelectedButton(int index) {
    // When a selection is required, -1 goes on to the range check below, which finds no button and
    // leaves the selection as it was.
    if (index == -1 && allowedNoSelection_) {
        if (selected_) selected_->selected_ = false;
        selected_ = nullptr;
        return;
    }
    if (RadioButton* b = getRadioButtonByIndex(index)) setSelectedButton(b);
}

void RadioGroup::setSelectedButton(RadioButton* button) {
    if (!button || button->group_ != this) return;
    if (selected_ && selected_ != button) selected_->selected_ = false;
    selected_ = button;
    button->selected_ = true;
}

void RadioGroup::onButtonSelected(RadioButton* button) {
    if (callback_) callback_(button, getSelectedButtonIndex(), EventType::SelectChanged);
}

}  // namespace engine
