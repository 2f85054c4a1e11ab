#pragma once
// A clipping view over a larger inner container that the finger (or mouse) drags.
// Coordinates: the inner container is placed by its bottom-left corner in the view's space;
// in range, its x lies in [view width - inner width, 0] and its y in
// [view height - inner height, 0]. A new vertical view shows the top of its content.
// Feel: a drag starts once the touch has moved more than kTapSlop points (so a tap on an item
// stays a tap); content follows the finger, past the ends with growing resistance when bounce
// is on; on release it keeps the finger's velocity and slows down (inertia), and content out
// of range springs back. Touches claimed by widgets inside the view are shown to the view
// (Widget::interceptTouchEvent), so dragging on a button scrolls and the button lets go.
#include "engine/ui/Layout.h"

namespace engine {

class ScrollView : public Layout {
  public:
    enum class Direction { None, Vertical, Horizontal, Both };
    static constexpr float kTapSlop = 12.f;

    [[nodiscard]] static RefPtr<ScrollView> create();
    ScrollView();
    std::string typeName() const override { return "ScrollView"; }

    virtual void setDirection(Direction d);
    Direction getDirection() const { return direction_; }

    Layout* getInnerContainer() const { return inner_.get(); }
    // Adds a node to the scrolled content.
    void addContentChild(const RefPtr<Node>& child, int localZOrder = 0);
    // Never smaller than the view; a vertical view keeps the content's top where it was.
    void setInnerContainerSize(const Size& size);
    const Size& getInnerContainerSize() const { return inner_->getContentSize(); }
    // Unclamped (tests and programmatic placement).
    void setInnerContainerPosition(const Vec2& p);
    Vec2 getInnerContainerPosition() const { return inner_->getPosition(); }
    Vec2 minInnerPosition() const;
    Vec2 maxInnerPosition() const;
    // The view's size.
    void setContentSize(const Size& s) override;

    void setBounceEnabled(bool on) { bounce_ = on; }
    bool isBounceEnabled() const { return bounce_; }
    void setInertiaScrollEnabled(bool on) { inertiaEnabled_ = on; }
    bool isInertiaScrollEnabled() const { return inertiaEnabled_; }

    void jumpToTop();
    void jumpToBottom();
    void jumpToLeft();
    void jumpToRight();
    void scrollToTop(float seconds);
    void scrollToBottom(float seconds);
    void scrollToLeft(float seconds);
    void scrollToRight(float seconds);
    // Moves the inner container to `innerPosition` (clamped into range) over `seconds`
    // (ease-out); 0 jumps.
    void scrollToPosition(const Vec2& innerPosition, float seconds);
    void stopAutoScroll();
    bool isDragging() const { return dragging_; }
    bool isAutoScrolling() const { return autoScrolling_; }
    bool isInertiaScrolling() const { return inertia_; }

    // Scroll bar (drawn over the content while it moves, then fading out when auto-hide is on).
    void setScrollBarEnabled(bool on) { barEnabled_ = on; }
    bool isScrollBarEnabled() const { return barEnabled_; }
    void setScrollBarOpacity(uint8_t o) { barOpacity_ = o; }
    uint8_t getScrollBarOpacity() const { return barOpacity_; }
    // Distance of the bar from the view's right edge (vertical bar, x) and bottom edge
    // (horizontal bar, y); the other component is the margin at the bar's ends.
    void setScrollBarPositionFromCorner(const Vec2& p) { barCorner_ = p; }
    Vec2 getScrollBarPositionFromCorner() const { return barCorner_; }
    void setScrollBarColor(const Color3B& c) { barColor_ = c; }
    void setScrollBarWidth(float w) { barWidth_ = w; }
    void setScrollBarAutoHideEnabled(bool on) { barAutoHide_ = on; }

    void onEnter() override;
    void update(float dt) override;
    bool onTouchBegan(Touch& touch) override;
    void onTouchMoved(Touch& touch) override;
    void onTouchEnded(Touch& touch) override;
    void onTouchCancelled(Touch& touch) override;
    void interceptTouchEvent(TouchEventType type, Widget* sender, Touch& touch) override;

  protected:
    void handlePress(const Touch& touch);
    // True once the touch counts as a drag.
    bool handleMove(const Touch& touch);
    void handleRelease();
    // After a drag ends: inertia or spring back (page views snap to a page instead).
    virtual void onReleased(Vec2 velocity);
    virtual void onAutoScrollFinished() {}
    void startAutoScroll(const Vec2& target, float seconds);
    Vec2 clampPosition(const Vec2& p) const;
    bool isOutOfRange(const Vec2& p) const;
    Vec2 axisMask() const;
    void drawOverlay(DrawList& list, const AffineTransform& world) override;

    RefPtr<Layout> inner_;
    Direction direction_ = Direction::Vertical;
    bool bounce_ = true;
    bool inertiaEnabled_ = true;
    // touch state
    bool touching_ = false;
    bool dragging_ = false;
    bool intercepting_ = false;
    int touchId_ = -1;
    Vec2 pressLocation_;
    Vec2 pendingDelta_;
    Vec2 velocity_;
    // motion after release
    bool autoScrolling_ = false;
    Vec2 autoStart_, autoTarget_;
    float autoTime_ = 0, autoDuration_ = 0;
    bool inertia_ = false;
    Vec2 inertiaVelocity_;
    // scroll bar
    bool barEnabled_ = true;
    uint8_t barOpacity_ = 100;
    Vec2 barCorner_{20, 20};
    Color3B barColor_{52, 65, 87};
    float barWidth_ = 4;
    bool barAutoHide_ = true;
    float barIdle_ = 10;  // seconds since the content last moved
};

}  // namespace engine
