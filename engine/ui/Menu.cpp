/*
 * Turns touches into activations of menu items, and draws items made of pictures. A Menu owns one
 * swallowing touch listener; a touch that begins on an item is claimed and remembered in tracked_
 * and touchId_ until it ends or is cancelled, and moves in between switch the item's selected
 * state. Letting go on the item calls activate, which runs its callback. Items are ordinary
 * children of the menu, and both hit testing and alignment pick them out by dynamic_cast.
 */
#include "engine/ui/Menu.h"

#include <algorithm>

#include "engine/app/Stage.h"
#include "engine/base/Log.h"

namespace engine {

MenuItem::MenuItem() {
    anchor_ = Vec2(0.5f, 0.5f);
}

void MenuItem::activate() {
    if (!enabled_ || !callback_) return;
    // The callback may drop the last other reference to this item, for example by removing it from
    // its menu; keep holds it until cb returns.
    RefPtr<MenuItem> keep(this);
    Callback cb = callback_;  // the callback may replace itself
    cb(this);
}

bool MenuItem::hitTest(const Vec2& worldPoint) const {
    // In the item's own space its box starts at (0, 0), so a plain rectangle test is enough
    // wherever the item stands.
    const Vec2 p = convertToNodeSpace(worldPoint);
    return Rect(0, 0, contentSize_.width, contentSize_.height).containsPoint(p);
}

MenuImageItem::MenuImageItem() = default;

namespace {
RefPtr<Sprite> picture(const std::string& name, bool frame) {
    // An empty name means that no picture is wanted and is not logged; a failed load is logged and
    // gives null as well.
    if (name.empty()) return nullptr;
    RefPtr<Sprite> s = frame ? Sprite::createWithSpriteFrameName(name) : Sprite::create(name);
    if (!s) log("MenuImageItem: cannot load picture %s", name.c_str());
    return s;
}
}  // namespace

RefPtr<MenuImageItem> MenuImageItem::create(const std::string& normalImage,
                                            const std::string& selectedImage, Callback callback) {
    return create(normalImage, selectedImage, "", std::move(callback));
}

RefPtr<MenuImageItem> MenuImageItem::create(const std::string& normalImage,
                                            const std::string& selectedImage,
                                            const std::string& disabledImage, Callback callback) {
    RefPtr<MenuImageItem> item(new MenuImageItem());
    item->setNormalImage(picture(normalImage, false));
    item->selectedImage_ = picture(selectedImage, false);
    item->disabledImage_ = picture(disabledImage, false);
    // setNormalImage set the size but ran while the other two pictures were still null, so they
    // are centred by this second call.
    item->layoutImages();
    item->setCallback(std::move(callback));
    return item;
}

RefPtr<MenuImageItem> MenuImageItem::createWithFrameNames(const std::string& normalFrame,
                                                          const std::string& selectedFrame,
                                                          Callback callback) {
    RefPtr<MenuImageItem> item(new MenuImageItem());
    item->setNormalImage(picture(normalFrame, true));
    item->selectedImage_ = picture(selectedFrame, true);
    item->layoutImages();
    item->setCallback(std::move(callback));
    return item;
}

void MenuImageItem::setNormalImage(const RefPtr<Sprite>& s) {
    normalImage_ = s;
    // hitTest uses the content size, so the normal picture alone decides the touch area; a larger
    // selected picture does not widen it.
    setContentSize(s ? s->getContentSize() : Size());
    layoutImages();
}

void MenuImageItem::layoutImages() {
    for (Sprite* s : {normalImage_.get(), selectedImage_.get(), disabledImage_.get()})
        if (s) s->setPosition(contentSize_.width / 2, contentSize_.height / 2);
}

Sprite* MenuImageItem::currentImage() const {
    // Disabled is tested first, so a disabled item does not show its selected picture even while
    // selected_ is set.
    if (!enabled_) return disabledImage_ ? disabledImage_.get() : normalImage_.get();
    if (selected_ && selectedImage_) return selectedImage_.get();
    return normalImage_.get();
}

void MenuImageItem::draw(DrawList& list, const AffineTransform& world) {
    Sprite* s = currentImage();
    if (!s) return;
    // The pictures are held as members and not added as children, so the item's colour, opacity
    // and transform are handed to them at each draw.
    s->setColor(getDisplayedColor());
    s->setOpacity(getDisplayedOpacity());
    s->draw(list, world.concat(s->getNodeToParentTransform()));
}

Menu::Menu() = default;

Menu::~Menu() {
    // The listener's callbacks hold a bare this, so it has to leave the dispatcher before the menu
    // is gone.
    if (listener_ && listener_->isRegistered())
        Stage::instance().getEventDispatcher().removeListener(listener_.get());
}

bool Menu::init() {
    if (!Layer::init()) return false;
    const Size vs = Stage::instance().getVisibleSize();
    setContentSize(vs);
    // With the anchor ignored, the menu's origin lies at its position, the middle of the visible
    // area. Item positions count from there: in an 800 by 600 view, an item at (0, 0) sits at
    // (400, 300).
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setPosition(vs.width / 2, vs.height / 2);
    registerListener();
    return true;
}

RefPtr<Menu> Menu::create() {
    RefPtr<Menu> m(new Menu());
    if (!m->init()) return nullptr;
    return m;
}

RefPtr<Menu> Menu::create(std::initializer_list<RefPtr<MenuItem>> items) {
    return createWithItems(std::vector<RefPtr<MenuItem>>(items));
}

RefPtr<Menu> Menu::createWithItems(const std::vector<RefPtr<MenuItem>>& items) {
    RefPtr<Menu> m = create();
    if (!m) return nullptr;
    for (auto& i : items) m->addItem(i);
    return m;
}

void Menu::addItem(const RefPtr<MenuItem>& item, int localZOrder) {
    // A null item is skipped, so one failed creation in a list costs only that entry.
    if (item) addChild(item, localZOrder);
}

void Menu::registerListener() {
    // The listener is built once and reused. Both init and onEnter come through here, and the
    // isRegistered test below keeps the second call from adding it twice.
    if (!listener_) {
        listener_ = TouchListener::create();
        listener_->setSwallowTouches(true);
        listener_->onTouchBegan = [this](Touch& t) { return onTouchBegan(t); };
        listener_->onTouchMoved = [this](Touch& t) { onTouchMoved(t); };
        listener_->onTouchEnded = [this](Touch& t) { onTouchEnded(t); };
        listener_->onTouchCancelled = [this](Touch& t) { onTouchCancelled(t); };
    }
    if (!listener_->isRegistered())
        Stage::instance().getEventDispatcher().addListenerWithSceneGraphPriority(listener_, this);
}

void Menu::onEnter() {
    Layer::onEnter();
    registerListener();
}

void Menu::setEnabled(bool e) {
    enabled_ = e;
    // Disabling the menu in the middle of a touch lets go of the item; the end of that touch then
    // finds tracked_ empty and activates nothing.
    if (!e && tracked_) {
        tracked_->unselected();
        tracked_ = nullptr;
    }
}

MenuItem* Menu::itemAt(const Vec2& worldPoint) const {
    const auto& kids = getChildren();
    // The item drawn on top wins.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        // Children that are not menu items, and items that are hidden or disabled, are passed over
        // and do not block an item beneath them.
        auto* item = dynamic_cast<MenuItem*>(it->get());
        if (item && item->isVisible() && item->isEnabled() && item->hitTest(worldPoint))
            return item;
    }
    return nullptr;
}

bool Menu::onTouchBegan(Touch& touch) {
    // One touch is followed at a time; a second finger is not claimed while an item is tracked.
    if (!enabled_ || tracked_) return false;
    // A hidden ancestor does not change the menu's own flag, so the whole chain of parents is
    // checked.
    for (const Node* n = this; n; n = n->getParent())
        if (!n->isVisible()) return false;
    MenuItem* item = itemAt(touch.getLocation());
    if (!item) return false;
    // The reference keeps the item alive if it is removed from the menu before the touch ends.
    tracked_ = RefPtr<MenuItem>(item);
    touchId_ = touch.id;
    item->selected();
    return true;
}

void Menu::onTouchMoved(Touch& touch) {
    if (!tracked_ || touch.id != touchId_) return;
    // Sliding off the item only deselects it. tracked_ stays set, so sliding back selects it
    // again, and the isSelected tests limit the calls to real changes.
    const bool on = tracked_->isEnabled() && tracked_->hitTest(touch.getLocation());
    if (on && !tracked_->isSelected())
        tracked_->selected();
    else if (!on && tracked_->isSelected())
        tracked_->unselected();
}

void Menu::onTouchEnded(Touch& touch) {
    if (!tracked_ || touch.id != touchId_) return;
    // The callback run by activate may release the menu itself; keep holds it until this method is
    // done.
    RefPtr<Menu> keep(this);
    RefPtr<MenuItem> item = std::move(tracked_);
    // Emptied before the callback runs, so the menu can already take a new touch, and a
    // setEnabled(false) from the callback finds nothing to deselect.
    tracked_ = nullptr;
    // Checked again because the item may have been disabled, hidden or moved since the touch
    // began.
    const bool on = item->isEnabled() && item->isVisible() && item->hitTest(touch.getLocation());
    item->unselected();
    if (on && enabled_) item->activate();
}

void Menu::onTouchCancelled(Touch& touch) {
    if (!tracked_ || touch.id != touchId_) return;
    // A cancelled touch restores the item's look but runs no callback.
    tracked_->unselected();
    tracked_ = nullptr;
}

// Stacks the items from top to bottom in child order, centred on the menu's origin. Visibility is
// not checked, so a hidden item keeps its gap.
void Menu::alignItemsVertically(float padding) {
    std::vector<Node*> items;
    for (auto& c : getChildren())
        if (dynamic_cast<MenuItem*>(c.get())) items.push_back(c.get());
    float total = 0;
    for (Node* n : items) total += n->getContentSize().height * n->getScaleY() + padding;
    // The loop added one padding too many, after the last item. Two items of 40 with padding 10
    // make 90, so y starts at 45 and the centres land at 25 and -25.
    total -= items.empty() ? 0 : padding;
    float y = total / 2;
    for (Node* n : items) {
        const float h = n->getContentSize().height * n->getScaleY();
        // The position given is the middle of the item's slot, which fits the 0.5 anchor set by
        // the MenuItem constructor.
        n->setPosition(0, y - h / 2);
        y -= h + padding;
    }
}

void Menu::alignItemsHorizontally(float padding) {
    std::vector<Node*> items;
    for (auto& c : getChildren())
        if (dynamic_cast<MenuItem*>(c.get())) items.push_back(c.get());
    float total = 0;
    for (Node* n : items) total += n->getContentSize().width * n->getScaleX() + padding;
    total -= items.empty() ? 0 : padding;
    // Starts at the left edge: widths 60 and 100 with padding 20 make 180, so x starts at -90 and
    // the centres land at -60 and 40.
    float x = -total / 2;
    for (Node* n : items) {
        const float w = n->getContentSize().width * n->getScaleX();
        n->setPosition(x + w / 2, 0);
        x += w + padding;
    }
}

}  // namespace engine
