#pragma once
// A scroll view that lines its items up: top to bottom (vertical, the default) or left to
// right (horizontal), separated by the items margin (negative margins overlap), centred
// across the list unless another gravity is set. The layout runs before the next frame is
// drawn or at once with forceDoLayout(); it sets every item's position and makes the inner
// container as long as the items (at least the view).
#include <vector>

#include "engine/ui/ScrollView.h"

namespace engine {

class ListView : public ScrollView {
  public:
    enum class Gravity { Left, Right, CenterHorizontal, Top, Bottom, CenterVertical };

    [[nodiscard]] static RefPtr<ListView> create();
    ListView();
    std::string typeName() const override { return "ListView"; }

    void setDirection(Direction d) override;

    void pushBackCustomItem(const RefPtr<Node>& item);
    void insertCustomItem(const RefPtr<Node>& item, int index);
    void removeItem(int index);
    void removeLastItem();
    void removeAllItems();
    Node* getItem(int index) const;
    const std::vector<RefPtr<Node>>& getItems() const { return items_; }
    int getIndex(const Node* item) const;

    void setItemsMargin(float margin);
    float getItemsMargin() const { return margin_; }
    void setGravity(Gravity g);

    void doLayout() override;

    // Brings item `index` so that its point at `itemAnchorPoint` (fractions of its box) sits at
    // `positionRatioInView` (fractions of the view), as far as the content allows.
    void jumpToItem(int index, const Vec2& positionRatioInView, const Vec2& itemAnchorPoint);
    void scrollToItem(int index, const Vec2& positionRatioInView, const Vec2& itemAnchorPoint,
                      float seconds = 1.0f);
    // Same point of the view and of the item (Vec2(0.5f, 0.5f): the item's centre to the
    // view's centre).
    void scrollToItem(int index, const Vec2& ratio, float seconds) {
        scrollToItem(index, ratio, ratio, seconds);
    }
    // Where the inner container goes for that request (already clamped); the current
    // position for an index out of range.
    Vec2 innerPositionForItem(int index, const Vec2& positionRatioInView,
                              const Vec2& itemAnchorPoint);

  protected:
    std::vector<RefPtr<Node>> items_;
    float margin_ = 0;
    Gravity gravity_ = Gravity::CenterHorizontal;
    bool gravitySet_ = false;
};

}  // namespace engine
