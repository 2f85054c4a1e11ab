/*
 * Keeps an ordered list of items in the scroll view's inner container and places them in a column
 * or a row. items_ holds the order while the nodes are children of inner_, so inserting and
 * removing update both. Changes only request a layout; doLayout later sizes the container and
 * moves the items. Scrolling to an item runs a pending layout first, because it measures the
 * item's box.
 */
#include "engine/ui/ListView.h"

#include <algorithm>

namespace engine {

ListView::ListView() = default;

RefPtr<ListView> ListView::create() {
    return RefPtr<ListView>(new ListView());
}

void ListView::setDirection(Direction d) {
    ScrollView::setDirection(d);
    requestDoLayout();
}

void ListView::pushBackCustomItem(const RefPtr<Node>& item) {
    insertCustomItem(item, int(items_.size()));
}

void ListView::insertCustomItem(const RefPtr<Node>& item, int index) {
    if (!item) return;
    // An item is listed at most once. Inserting it again does not move it; it has to be removed
    // first.
    if (getIndex(item.get()) >= 0) return;
    index = std::clamp(index, 0, int(items_.size()));
    items_.insert(items_.begin() + index, item);
    if (item->getParent() != inner_.get()) {
        // items_ already holds a reference, so the item survives leaving its old parent.
        if (item->getParent()) item->removeFromParent(false);
        inner_->addChild(item);
    }
    requestDoLayout();
}

void ListView::removeItem(int index) {
    if (index < 0 || index >= int(items_.size())) return;
    // Keeps the item alive past the erase, for the parent check and removeChild.
    RefPtr<Node> item = items_[size_t(index)];
    items_.erase(items_.begin() + index);
    // An item that has meanwhile been given to another parent stays there.
    if (item->getParent() == inner_.get()) inner_->removeChild(item.get(), true);
    requestDoLayout();
}

void ListView::removeLastItem() {
    // An empty list gives index -1, which removeItem ignores.
    removeItem(int(items_.size()) - 1);
}

void ListView::removeAllItems() {
    while (!items_.empty()) removeLastItem();
}

Node* ListView::getItem(int index) const {
    if (index < 0 || index >= int(items_.size())) return nullptr;
    return items_[size_t(index)].get();
}

int ListView::getIndex(const Node* item) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == item) return int(i);
    return -1;
}

void ListView::setItemsMargin(float margin) {
    margin_ = margin;
    requestDoLayout();
}

void ListView::setGravity(Gravity g) {
    gravity_ = g;
    gravitySet_ = true;
    requestDoLayout();
}

void ListView::doLayout() {
    // Cleared first, so that a request made during the layout stays pending for the next one.
    layoutDirty_ = false;
    const bool vertical = direction_ != Direction::Horizontal;
    float total = 0;
    for (size_t i = 0; i < items_.size(); ++i) {
        const Rect bb = items_[i]->getBoundingBox();
        total += vertical ? bb.size.height : bb.size.width;
        // Margins lie between items only: three items of 50 with a margin of 10 make 170.
        if (i + 1 < items_.size()) total += margin_;
    }
    const Size view = contentSize_;
    setInnerContainerSize(vertical ? Size(view.width, total) : Size(total, view.height));
    const Size in = inner_->getContentSize();
    Gravity g = gravity_;
    // A gravity that was set but does not fit the direction, such as Left in a row, ends in the
    // centring branch below.
    if (!gravitySet_) g = vertical ? Gravity::CenterHorizontal : Gravity::CenterVertical;
    // A column starts at the top edge and works down. With a height of 200, items of 50 and a
    // margin of 10, the first item's bottom is at 150 and the second's at 90.
    float cursor = vertical ? in.height : 0;
    for (auto& item : items_) {
        const Rect bb = item->getBoundingBox();
        Vec2 target;
        if (vertical) {
            target.y = cursor - bb.size.height;
            if (g == Gravity::Left)
                target.x = 0;
            else if (g == Gravity::Right)
                target.x = in.width - bb.size.width;
            else
                target.x = (in.width - bb.size.width) / 2;
            cursor -= bb.size.height + margin_;
        } else {
            target.x = cursor;
            if (g == Gravity::Bottom)
                target.y = 0;
            else if (g == Gravity::Top)
                target.y = in.height - bb.size.height;
            else
                target.y = (in.height - bb.size.height) / 2;
            cursor += bb.size.width + margin_;
        }
        // Moving by the distance between the present and the wanted corner of the box works for
        // any anchor or scale: a box at x = 20 with target 0 shifts the position by -20.
        item->setPosition(item->getPosition() + (target - bb.origin));
    }
}

Vec2 ListView::innerPositionForItem(int index, const Vec2& ratio, const Vec2& anchor) {
    if (layoutDirty_) doLayout();
    Node* item = getItem(index);
    if (!item) return inner_->getPosition();
    const Rect bb = item->getBoundingBox();
    const Vec2 itemPoint(bb.minX() + anchor.x * bb.size.width,
                         bb.minY() + anchor.y * bb.size.height);
    const Vec2 viewPoint(ratio.x * contentSize_.width, ratio.y * contentSize_.height);
    Vec2 p = inner_->getPosition();
    // The item's point is in container coordinates, so the container moves by the difference: view
    // point 100 and item point 340 give -240.
    const Vec2 want = viewPoint - itemPoint;
    const Vec2 mask = axisMask();
    // An axis that axisMask leaves at 0 keeps its present position.
    if (mask.x != 0) p.x = want.x;
    if (mask.y != 0) p.y = want.y;
    return clampPosition(p);
}

void ListView::jumpToItem(int index, const Vec2& ratio, const Vec2& anchor) {
    // Without this check, a bad index would still start a scroll to the current position.
    if (!getItem(index)) return;
    scrollToPosition(innerPositionForItem(index, ratio, anchor), 0);
}

void ListView::scrollToItem(int index, const Vec2& ratio, const Vec2& anchor, float seconds) {
    if (!getItem(index)) return;
    scrollToPosition(innerPositionForItem(index, ratio, anchor), seconds);
}

}  // namespace engine
