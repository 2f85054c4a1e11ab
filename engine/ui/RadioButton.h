#pragma once
// Radio buttons and the group that keeps exactly one of them selected.
// Pictures: the background (drawn always), the background shown while pressed, the cross
// (drawn over the background while selected), and the disabled background and cross. Missing
// pictures fall back to the background / cross; without a pressed background the background
// is drawn enlarged by the zoom scale while pressed.
// A tap (a touch that began and ended on the button, not taken over by a scrolling list)
// selects an unselected button: it reports Selected, and its group unselects the previous
// one (silently) and reports the change. A tap on a selected button changes nothing.
// setSelected / setSelectedButton in code report nothing.
#include <vector>

#include "engine/ui/Widget.h"

namespace engine {

class RadioGroup;

class RadioButton : public Widget {
  public:
    enum class EventType { Selected, Unselected };
    using Callback = std::function<void(RadioButton* sender, EventType type)>;

    [[nodiscard]] static RefPtr<RadioButton> create();
    [[nodiscard]] static RefPtr<RadioButton> create(const std::string& background,
                                                    const std::string& cross = "",
                                                    TextureResType type = TextureResType::Local);
    [[nodiscard]] static RefPtr<RadioButton> create(const std::string& background,
                                                    const std::string& backgroundSelected,
                                                    const std::string& cross,
                                                    const std::string& backgroundDisabled,
                                                    const std::string& crossDisabled,
                                                    TextureResType type = TextureResType::Local);
    RadioButton();
    ~RadioButton() override;
    std::string typeName() const override { return "RadioButton"; }

    void loadTextures(const std::string& background, const std::string& backgroundSelected,
                      const std::string& cross, const std::string& backgroundDisabled,
                      const std::string& crossDisabled,
                      TextureResType type = TextureResType::Local);

    // No event; inside a group, selecting unselects the group's other button.
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    void addEventListener(Callback cb) { callback_ = std::move(cb); }
    RadioGroup* getGroup() const { return group_; }

    void setZoomScale(float s) { zoomScale_ = s; }
    float getZoomScale() const { return zoomScale_; }

    // What is drawn now (for tests): the background picture and whether the cross shows.
    Sprite* currentBackground() const;
    Sprite* currentCross() const;

    void setContentSize(const Size& s) override;
    void draw(DrawList& list, const AffineTransform& world) override;

  protected:
    void releaseUpEvent() override;

  private:
    friend class RadioGroup;
    void layoutPictures();
    void dispatchSelectChanged(bool selected);

    RefPtr<Sprite> bg_, bgSelected_, cross_, bgDisabled_, crossDisabled_;
    bool selected_ = false;
    float zoomScale_ = 0.1f;
    Callback callback_;
    RadioGroup* group_ = nullptr;
};

class RadioGroup : public Widget {
  public:
    enum class EventType { SelectChanged };
    using Callback = std::function<void(RadioButton* button, int index, EventType type)>;

    [[nodiscard]] static RefPtr<RadioGroup> create();
    RadioGroup();
    ~RadioGroup() override;
    std::string typeName() const override { return "RadioGroup"; }

    // Unless no selection is allowed, the first button added becomes selected.
    void addRadioButton(RadioButton* button);
    void removeRadioButton(RadioButton* button);
    void removeAllRadioButtons();
    int getNumberOfRadioButtons() const { return int(buttons_.size()); }
    RadioButton* getRadioButtonByIndex(int index) const;
    // -1 when nothing is selected.
    int getSelectedButtonIndex() const;
    // Selection in code: no event. An index out of range (or a button of another group) is
    // ignored; -1 clears the selection when no selection is allowed.
    void setSelectedButton(int index);
    void setSelectedButton(RadioButton* button);
    void setSelectedButtonWithoutEvent(int index) { setSelectedButton(index); }
    void setSelectedButtonWithoutEvent(RadioButton* button) { setSelectedButton(button); }
    void addEventListener(Callback cb) { callback_ = std::move(cb); }
    void setAllowedNoSelection(bool allowed) { allowedNoSelection_ = allowed; }
    bool isAllowedNoSelection() const { return allowedNoSelection_; }

  private:
    friend class RadioButton;
    void onButtonSelected(RadioButton* button);

    std::vector<RefPtr<RadioButton>> buttons_;
    RadioButton* selected_ = nullptr;
    bool allowedNoSelection_ = false;
    Callback callback_;
};

using RadioButtonGroup = RadioGroup;

}  // namespace engine
