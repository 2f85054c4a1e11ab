#pragma once
// Menus of tappable items. A Menu is a full-screen layer with one swallowing touch listener;
// its items are its MenuItem children. A touch that begins on an enabled, visible item is
// claimed: the item shows its pressed picture while the touch stays on it, and its callback
// runs when the touch ends on it. A touch that began elsewhere activates nothing, and a
// touch that leaves the item and comes back still counts. A disabled menu claims nothing.
#include <functional>
#include <initializer_list>
#include <vector>

#include "engine/events/Events.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"

namespace engine {

class MenuItem : public Node {
  public:
    using Callback = std::function<void(Ref* sender)>;

    MenuItem();
    std::string typeName() const override { return "MenuItem"; }
    void setCallback(Callback cb) { callback_ = std::move(cb); }
    // Runs the callback (when enabled).
    virtual void activate();
    virtual void selected() { selected_ = true; }
    virtual void unselected() { selected_ = false; }
    bool isSelected() const { return selected_; }
    virtual void setEnabled(bool e) { enabled_ = e; }
    bool isEnabled() const { return enabled_; }
    // Inside the content box, in node space.
    bool hitTest(const Vec2& worldPoint) const;

  protected:
    Callback callback_;
    bool selected_ = false;
    bool enabled_ = true;
};

class MenuImageItem : public MenuItem {
  public:
    // Picture files. Missing pictures are logged; the item then has no picture for that state.
    [[nodiscard]] static RefPtr<MenuImageItem> create(const std::string& normalImage,
                                                      const std::string& selectedImage,
                                                      Callback callback = {});
    [[nodiscard]] static RefPtr<MenuImageItem> create(const std::string& normalImage,
                                                      const std::string& selectedImage,
                                                      const std::string& disabledImage,
                                                      Callback callback = {});
    // Sprite frames of the frame cache.
    [[nodiscard]] static RefPtr<MenuImageItem> createWithFrameNames(
        const std::string& normalFrame, const std::string& selectedFrame, Callback callback = {});
    MenuImageItem();
    std::string typeName() const override { return "MenuImageItem"; }

    void setNormalImage(const RefPtr<Sprite>& s);
    void setSelectedImage(const RefPtr<Sprite>& s) {
        selectedImage_ = s;
        layoutImages();
    }
    void setDisabledImage(const RefPtr<Sprite>& s) {
        disabledImage_ = s;
        layoutImages();
    }
    Sprite* getNormalImage() const { return normalImage_.get(); }
    Sprite* getSelectedImage() const { return selectedImage_.get(); }
    Sprite* getDisabledImage() const { return disabledImage_.get(); }
    // The picture drawn now.
    Sprite* currentImage() const;

    void draw(DrawList& list, const AffineTransform& world) override;

  private:
    void layoutImages();
    RefPtr<Sprite> normalImage_, selectedImage_, disabledImage_;
};

class Menu : public Layer {
  public:
    [[nodiscard]] static RefPtr<Menu> create();
    [[nodiscard]] static RefPtr<Menu> create(std::initializer_list<RefPtr<MenuItem>> items);
    [[nodiscard]] static RefPtr<Menu> createWithItems(const std::vector<RefPtr<MenuItem>>& items);
    Menu();
    ~Menu() override;
    bool init() override;
    std::string typeName() const override { return "Menu"; }

    void addItem(const RefPtr<MenuItem>& item, int localZOrder = 0);
    void setEnabled(bool e);
    bool isEnabled() const { return enabled_; }
    void alignItemsVertically(float padding = 5);
    void alignItemsHorizontally(float padding = 5);

    void onEnter() override;
    // The listener's handlers (public for tests).
    bool onTouchBegan(Touch& touch);
    void onTouchMoved(Touch& touch);
    void onTouchEnded(Touch& touch);
    void onTouchCancelled(Touch& touch);

  private:
    MenuItem* itemAt(const Vec2& worldPoint) const;
    void registerListener();

    bool enabled_ = true;
    RefPtr<MenuItem> tracked_;  // the item the current touch began on
    int touchId_ = -1;
    RefPtr<TouchListener> listener_;
};

}  // namespace engine
