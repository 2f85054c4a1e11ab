/*
 * Keeps a horizontally scrolling list resting on whole view widths and draws a row of dots for the
 * current page. A release picks a target page from drag distance and speed, stores it in current_
 * at once and starts an auto scroll; when that scroll ends, the callback runs if turnPending_ is
 * set. The page calls here end their changes to the count or to current_ with refreshIndicator,
 * which hands both to the dots. Jumps and scrolls run a dirty layout first, so the pages are in
 * their slots before the container moves.
 */
#include "engine/ui/PageView.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/TextureCache.h"

namespace engine {

namespace {

constexpr float kFlickSpeed = 500.f;    // points per second
constexpr float kFlickDistance = 10.f;  // a flick still has to move a little
constexpr int kIndicatorZ = 10000;

// Built on first use and then shared through the texture cache. If creation fails, nothing is
// cached, null is returned and the next call tries again.
RefPtr<Texture> dotTexture() {
    static const char* kKey = "engine/ui/indicator-dot";
    if (RefPtr<Texture> t = TextureCache::instance().getTextureForKey(kKey)) return t;
    // A soft-edged white disc, 20 x 20.
    const int n = 20;
    // Every byte starts at 255, so the disc is white and takes the exact colour given to setColor;
    // the loop below writes only alpha.
    std::vector<uint8_t> px(size_t(n * n * 4), 255);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // The half offset measures from pixel centres, which keeps the disc symmetrical: x = 0
            // gives -9.5 and x = 19 gives 9.5.
            const float dx = float(x) + 0.5f - n / 2.f, dy = float(y) + 0.5f - n / 2.f;
            const float d = std::sqrt(dx * dx + dy * dy);
            // Alpha fades over the last unit of the radius: distance 9 gives 1, 9.5 gives 0.5, and
            // 10 or more gives 0.
            const float a = std::clamp(n / 2.f - d, 0.f, 1.f);
            px[size_t((y * n + x) * 4 + 3)] = uint8_t(std::lround(a * 255));
        }
    RefPtr<Texture> t = Texture::createFromPixels(n, n, std::move(px), kKey);
    if (t) TextureCache::instance().addTexture(kKey, t);
    return t;
}

}  // namespace

// --- indicator --------------------------------------------------------------------------------

PageViewIndicator::PageViewIndicator() {
    cascadeOpacity_ = true;
}

RefPtr<PageViewIndicator> PageViewIndicator::create() {
    return RefPtr<PageViewIndicator>(new PageViewIndicator());
}

// Falls back to the built-in dot when no name is set or the named picture yields no sprite. The
// result is still null if the built-in sprite fails too, so callers check it.
RefPtr<Sprite> PageViewIndicator::makeDot() const {
    RefPtr<Sprite> s;
    if (!textureName_.empty())
        s = textureType_ == TextureResType::Local ? Sprite::create(textureName_)
                                                  : Sprite::createWithSpriteFrameName(textureName_);
    if (!s) s = Sprite::createWithTexture(dotTexture());
    return s;
}

void PageViewIndicator::reset(int pages) {
    pages = std::max(0, pages);
    // Page turns also come through here, so an unchanged count keeps its sprites. Comparing nodes_
    // and selected_ as well makes a row with failed dots try again on the next call.
    if (pages == pages_ && int(nodes_.size()) == pages && (selected_ || pages == 0)) return;
    pages_ = pages;
    rebuild();
}

void PageViewIndicator::rebuild() {
    for (auto& n : nodes_) n->removeFromParent();
    nodes_.clear();
    if (selected_) selected_->removeFromParent();
    selected_ = nullptr;
    for (int i = 0; i < pages_; ++i) {
        RefPtr<Sprite> s = makeDot();
        // A failed dot is skipped, so nodes_ can be shorter than pages_; relayout therefore counts
        // nodes_.
        if (!s) continue;
        addChild(s, 0);
        nodes_.push_back(s);
    }
    selected_ = makeDot();
    if (selected_) addChild(selected_, 1);
    relayout();
}

// Reapplies every stored style and position, so a setter needs only to store its value and call
// this, and fresh sprites from rebuild get the same look.
void PageViewIndicator::relayout() {
    const int n = int(nodes_.size());
    float w = 0;
    // The first dot's width stands for all, as they share one picture. Width 20 at scale 1 with
    // space_ 23 gives a step of 43.
    if (n > 0) w = nodes_[0]->getContentSize().width * nodesScale_;
    const float step = w + space_;
    for (int i = 0; i < n; ++i) {
        Sprite* s = nodes_[size_t(i)].get();
        s->setScale(nodesScale_);
        s->setColor(nodesColor_);
        s->setOpacity(nodesOpacity_);
        // Centres the row on the node's origin: three dots with step 43 sit at -43, 0 and 43.
        s->setPosition((float(i) - float(n - 1) / 2) * step, 0);
        // The plain dot under the selected one is hidden, or it would show through when the
        // selected one is translucent.
        s->setVisible(i != index_);
    }
    if (selected_) {
        selected_->setScale(nodesScale_);
        selected_->setColor(selectedColor_);
        selected_->setOpacity(selectedOpacity_);
        // False for the initial -1 and for index 0 without pages; it also guards the nodes_ access
        // below.
        const bool shown = index_ >= 0 && index_ < n;
        selected_->setVisible(shown);
        if (shown) selected_->setPosition(nodes_[size_t(index_)]->getPosition());
    }
}

void PageViewIndicator::indicate(int index) {
    index_ = index;
    relayout();
}

void PageViewIndicator::setSpaceBetweenIndexNodes(float space) {
    space_ = space;
    relayout();
}
void PageViewIndicator::setSelectedIndexColor(const Color3B& c) {
    selectedColor_ = c;
    relayout();
}
void PageViewIndicator::setSelectedIndexOpacity(uint8_t o) {
    selectedOpacity_ = o;
    relayout();
}
void PageViewIndicator::setIndexNodesColor(const Color3B& c) {
    nodesColor_ = c;
    relayout();
}
void PageViewIndicator::setIndexNodesOpacity(uint8_t o) {
    nodesOpacity_ = o;
    relayout();
}
void PageViewIndicator::setIndexNodesScale(float s) {
    nodesScale_ = s;
    relayout();
}
// Existing sprites keep their old picture, so the row is made anew; colours, opacity and scale
// survive because rebuild ends in relayout.
void PageViewIndicator::setIndexNodesTexture(const std::string& name, TextureResType type) {
    textureName_ = name;
    textureType_ = type;
    rebuild();
}

Sprite* PageViewIndicator::getIndexNode(int i) const {
    return i >= 0 && i < int(nodes_.size()) ? nodes_[size_t(i)].get() : nullptr;
}

// --- page view --------------------------------------------------------------------------------

PageView::PageView() {
    direction_ = Direction::Horizontal;
    inertiaEnabled_ = false;
    barEnabled_ = false;
    indicator_ = PageViewIndicator::create();
    indicator_->setVisible(false);
    // Node's own addChild puts the dots on the view itself and not in inner_, so they stay still
    // while the pages scroll.
    Node::addChild(indicator_, kIndicatorZ);
}

RefPtr<PageView> PageView::create() {
    return RefPtr<PageView>(new PageView());
}

void PageView::addPage(const RefPtr<Node>& page) {
    insertPage(page, getPageCount());
}

void PageView::insertPage(const RefPtr<Node>& page, int index) {
    insertCustomItem(page, index);
    refreshIndicator();
}

void PageView::removePage(Node* page) {
    removePageAtIndex(getIndex(page));
}

void PageView::removePageAtIndex(int index) {
    if (index < 0 || index >= getPageCount()) return;
    removeItem(index);
    // Removing a page can leave current_ past the end: with three pages and current_ 2, it becomes
    // 1. An emptied view gives 0, not -1.
    if (current_ >= getPageCount()) current_ = std::max(0, getPageCount() - 1);
    refreshIndicator();
}

void PageView::removeAllPages() {
    removeAllItems();
    current_ = 0;
    refreshIndicator();
}

void PageView::setContentSize(const Size& s) {
    ScrollView::setContentSize(s);
    requestDoLayout();
    // A position set in points stays as it is; otherwise the dots follow the size, so (0.5, 0.1)
    // of 400 x 300 is (200, 30).
    if (!indicatorPosSet_)
        indicatorPos_ = Vec2(indicatorAnchor_.x * s.width, indicatorAnchor_.y * s.height);
    indicator_->setPosition(indicatorPos_);
}

void PageView::doLayout() {
    layoutDirty_ = false;
    const Size view = contentSize_;
    const int n = getPageCount();
    // At least one view wide, even without pages.
    inner_->setContentSize(Size(view.width * float(std::max(1, n)), view.height));
    for (int i = 0; i < n; ++i) {
        Node* page = items_[size_t(i)].get();
        const Rect bb = page->getBoundingBox();
        const Vec2 target(float(i) * view.width + (view.width - bb.size.width) / 2,
                          (view.height - bb.size.height) / 2);
        // Shifts by the gap between the bounding box and its target, so any anchor or scale works.
        // In a 400 wide view, a 300 wide page 1 gets its left edge at 450.
        page->setPosition(page->getPosition() + (target - bb.origin));
    }
    // A new width moves every resting position, so the container is realigned, but not under a
    // finger or during a scroll, where it would jump.
    if (!touching_ && !autoScrolling_) setInnerContainerPosition(Vec2(pagePosition(current_), 0));
}

float PageView::getScrollThreshold() const {
    return threshold_ > 0 ? threshold_ : contentSize_.width / 4;
}

void PageView::setCurrentPageIndex(int index) {
    if (index < 0 || index >= getPageCount()) return;
    if (layoutDirty_) doLayout();
    // A scroll left running would carry the container away from the new page, and its pending turn
    // would be reported.
    stopAutoScroll();
    turnPending_ = false;
    current_ = index;
    setInnerContainerPosition(Vec2(pagePosition(index), 0));
    refreshIndicator();
}

void PageView::scrollToPage(int index, float seconds) {
    if (index < 0 || index >= getPageCount()) return;
    if (layoutDirty_) doLayout();
    // The index and dots change before the scroll starts, so they show the target while it moves.
    // A scroll to the page already current also sets turnPending_.
    current_ = index;
    turnPending_ = true;
    refreshIndicator();
    startAutoScroll(Vec2(pagePosition(index), 0), seconds);
}

void PageView::onReleased(Vec2 velocity) {
    const int n = getPageCount();
    if (n == 0) return;
    // Distance from the current page's rest position. With view width 400 and page 1 resting at
    // -400, a container at -520 gives -120, past the default threshold of 100, so page 2 is next.
    const float offset = inner_->getPositionX() - pagePosition(current_);
    int target = current_;
    const float threshold = getScrollThreshold();
    // Dragging content left (negative offset) brings the next page in.
    if (offset < -threshold || (velocity.x < -kFlickSpeed && offset < -kFlickDistance))
        target = current_ + 1;
    else if (offset > threshold || (velocity.x > kFlickSpeed && offset > kFlickDistance))
        target = current_ - 1;
    // At the first or last page an outward pull clamps back to current_, so the scroll below
    // springs back and no turn is pending.
    target = std::clamp(target, 0, n - 1);
    // Must be compared before current_ is overwritten.
    turnPending_ = target != current_;
    current_ = target;
    refreshIndicator();
    startAutoScroll(Vec2(pagePosition(target), 0), kDefaultScrollSeconds);
}

void PageView::onAutoScrollFinished() {
    if (!turnPending_) return;
    // Cleared before the callback, which may call scrollToPage and set it again.
    turnPending_ = false;
    // Holds a reference so the view outlives a callback that releases it.
    RefPtr<PageView> keep(this);
    if (callback_) callback_(this, EventType::Turning);
}

void PageView::refreshIndicator() {
    // The dots must exist before one of them is marked.
    indicator_->reset(getPageCount());
    indicator_->indicate(current_);
}

// The dots are kept up to date while hidden, so switching them on needs no rebuild.
void PageView::setIndicatorEnabled(bool on) {
    indicatorEnabled_ = on;
    indicator_->setVisible(on);
}

void PageView::setIndicatorPosition(const Vec2& p) {
    indicatorPos_ = p;
    indicatorPosSet_ = true;
    indicator_->setPosition(p);
}

// Returns to following the view size after a fixed position was set.
void PageView::setIndicatorPositionAsAnchorPoint(const Vec2& anchor) {
    indicatorAnchor_ = anchor;
    indicatorPosSet_ = false;
    indicatorPos_ = Vec2(anchor.x * contentSize_.width, anchor.y * contentSize_.height);
    indicator_->setPosition(indicatorPos_);
}

void PageView::setIndicatorSpaceBetweenIndexNodes(float space) {
    indicator_->setSpaceBetweenIndexNodes(space);
}
void PageView::setIndicatorSelectedIndexColor(const Color3B& c) {
    indicator_->setSelectedIndexColor(c);
}
void PageView::setIndicatorSelectedIndexOpacity(uint8_t o) {
    indicator_->setSelectedIndexOpacity(o);
}
void PageView::setIndicatorIndexNodesColor(const Color3B& c) {
    indicator_->setIndexNodesColor(c);
}
void PageView::setIndicatorIndexNodesOpacity(uint8_t o) {
    indicator_->setIndexNodesOpacity(o);
}
void PageView::setIndicatorIndexNodesScale(float s) {
    indicator_->setIndexNodesScale(s);
}
void PageView::setIndicatorIndexNodesTexture(const std::string& name, TextureResType type) {
    indicator_->setIndexNodesTexture(name, type);
}

}  // namespace engine
