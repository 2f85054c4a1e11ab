/*
 * Moves an inner layout beneath a clipping view by drag, timed scroll and inertia, and draws the
 * scroll bars on top. Touches come in directly through onTouchBegan or from a widget inside
 * through interceptTouchEvent, and both routes feed handlePress, handleMove and handleRelease.
 * handleMove shifts the content at once and adds up the distance, which update turns into a
 * velocity each frame; onReleased then passes that velocity to inertia or starts a spring back.
 * With no finger down, update runs one motion at a time: timed scroll first, then inertia, then
 * the return into range.
 */
#include "engine/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "engine/app/Stage.h"

namespace engine {

namespace {

constexpr float kBounceBackSeconds = 0.3f;
constexpr float kMinInertiaSpeed = 60.f;  // points per second
constexpr float kMaxInertiaSpeed = 6000.f;
constexpr float kStopSpeed = 12.f;
constexpr float kFriction = 3.2f;  // velocity halves about every 0.2 s
constexpr float kOutOfRangeFriction = 28.f;
constexpr float kBarFadeDelay = 0.25f, kBarFadeSeconds = 0.25f;

float resisted(float delta, float overshoot, float extent) {
    // Past the end the content moves less the further out it is, down to a tenth.
    const float limit = std::max(1.f, extent * 0.5f);
    // With an extent of 400 the limit is 200: content 100 points out gets f = 0.5, so a 10 point
    // move shifts it by 3. From 180 points out f stays at 0.1. The limit is at least 1, which
    // keeps the division valid for an empty view.
    const float f = std::max(0.1f, 1.f - std::fabs(overshoot) / limit);
    return delta * f * 0.6f;
}

}  // namespace

ScrollView::ScrollView() {
    clipping_ = true;
    inner_ = Layout::create();
    // With the anchor in the corner, the container's position is its bottom-left corner, which the
    // range arithmetic relies on.
    inner_->setAnchorPoint(Vec2(0, 0));
    Node::addChild(inner_, 0);
    setTouchEnabled(true);
}

RefPtr<ScrollView> ScrollView::create() {
    return RefPtr<ScrollView>(new ScrollView());
}

void ScrollView::setDirection(Direction d) {
    direction_ = d;
    setInnerContainerPosition(clampPosition(inner_->getPosition()));
}

void ScrollView::addContentChild(const RefPtr<Node>& child, int localZOrder) {
    inner_->addChild(child, localZOrder);
}

void ScrollView::setContentSize(const Size& s) {
    // The view's size must be stored first: the next call reads it as the container's minimum size
    // and for the clamp.
    Widget::setContentSize(s);
    setInnerContainerSize(inner_->getContentSize());
}

void ScrollView::setInnerContainerSize(const Size& size) {
    const Size old = inner_->getContentSize();
    const Size view = contentSize_;
    const Size next(std::max(size.width, view.width), std::max(size.height, view.height));
    // The container's top edge lies at p.y plus its height, so growth is taken off p.y. In a view
    // 100 high, a container growing from 300 to 500 moves from -200 to -400 and still shows its
    // top.
    Vec2 p = inner_->getPosition();
    // Keep what is shown at the top in place when the content grows or shrinks.
    p.y += old.height - next.height;
    inner_->setContentSize(next);
    // Clamping comes after the resize because clampPosition takes its limits from the container's
    // current size.
    inner_->setPosition(clampPosition(p));
}

void ScrollView::setInnerContainerPosition(const Vec2& p) {
    // Only a real change restarts the idle clock, so setting the same position again does not
    // bring back a faded bar.
    if (!(p == inner_->getPosition())) barIdle_ = 0;
    inner_->setPosition(p);
}

Vec2 ScrollView::minInnerPosition() const {
    const Size in = inner_->getContentSize();
    // A view 100 high over content 300 high gives -200. The min with 0 makes the range collapse to
    // 0 when the content is no larger than the view, so the lower limit never exceeds the upper
    // one, as std::clamp requires.
    return Vec2(std::min(0.f, contentSize_.width - in.width),
                std::min(0.f, contentSize_.height - in.height));
}

Vec2 ScrollView::maxInnerPosition() const {
    return Vec2(0, 0);
}

Vec2 ScrollView::clampPosition(const Vec2& p) const {
    const Vec2 lo = minInnerPosition(), hi = maxInnerPosition();
    return Vec2(std::clamp(p.x, lo.x, hi.x), std::clamp(p.y, lo.y, hi.y));
}

bool ScrollView::isOutOfRange(const Vec2& p) const {
    const Vec2 c = clampPosition(p);
    // A difference of up to 0.01 counts as in range, so float rounding does not set off a spring
    // back.
    return std::fabs(c.x - p.x) > 0.01f || std::fabs(c.y - p.y) > 0.01f;
}

Vec2 ScrollView::axisMask() const {
    switch (direction_) {
        case Direction::Vertical:
            return Vec2(0, 1);
        case Direction::Horizontal:
            return Vec2(1, 0);
        case Direction::Both:
            return Vec2(1, 1);
        case Direction::None:
            break;
    }
    return Vec2(0, 0);
}

// y grows upwards, so the top of the content shows at the lowest y and the bottom at 0. A duration
// of 0 makes startAutoScroll place the content at once.
void ScrollView::jumpToTop() {
    scrollToPosition(Vec2(inner_->getPositionX(), minInnerPosition().y), 0);
}
void ScrollView::jumpToBottom() {
    scrollToPosition(Vec2(inner_->getPositionX(), 0), 0);
}
void ScrollView::jumpToLeft() {
    scrollToPosition(Vec2(0, inner_->getPositionY()), 0);
}
void ScrollView::jumpToRight() {
    scrollToPosition(Vec2(minInnerPosition().x, inner_->getPositionY()), 0);
}
void ScrollView::scrollToTop(float s) {
    scrollToPosition(Vec2(inner_->getPositionX(), minInnerPosition().y), s);
}
void ScrollView::scrollToBottom(float s) {
    scrollToPosition(Vec2(inner_->getPositionX(), 0), s);
}
void ScrollView::scrollToLeft(float s) {
    scrollToPosition(Vec2(0, inner_->getPositionY()), s);
}
void ScrollView::scrollToRight(float s) {
    scrollToPosition(Vec2(minInnerPosition().x, inner_->getPositionY()), s);
}

void ScrollView::scrollToPosition(const Vec2& innerPosition, float seconds) {
    // A pending layout runs first so that the target is clamped against current sizes.
    if (layoutDirty_) doLayout();
    startAutoScroll(clampPosition(innerPosition), seconds);
}

void ScrollView::stopAutoScroll() {
    autoScrolling_ = false;
    inertia_ = false;
}

void ScrollView::startAutoScroll(const Vec2& target, float seconds) {
    inertia_ = false;
    // A jump returns before autoDuration_ is stored, so update divides only by a positive
    // duration. The finish hook runs before this call returns, not in a later frame.
    if (seconds <= 0) {
        autoScrolling_ = false;
        setInnerContainerPosition(target);
        onAutoScrollFinished();
        return;
    }
    autoScrolling_ = true;
    autoStart_ = inner_->getPosition();
    autoTarget_ = target;
    autoTime_ = 0;
    autoDuration_ = seconds;
}

void ScrollView::onEnter() {
    Layout::onEnter();
    scheduleUpdate();
}

void ScrollView::update(float dt) {
    // The velocity estimate below divides by dt.
    if (dt <= 0) return;
    if (layoutDirty_) doLayout();
    barIdle_ += dt;
    // A finger on the view suspends all other motion. velocity_ is a running average that weights
    // the newest frame by 0.7: from rest, 10 points in 1/60 s gives 420, and a second such frame
    // 126 + 420 = 546. A finger held still adds nothing, so the value shrinks to 0.3 of itself
    // each frame and a drag that pauses before release does not fling the content.
    if (touching_) {
        if (dragging_) velocity_ = velocity_ * 0.3f + (pendingDelta_ / dt) * 0.7f;
        pendingDelta_ = Vec2();
        return;
    }
    if (autoScrolling_) {
        autoTime_ += dt;
        const float t = std::min(1.f, autoTime_ / autoDuration_);
        // Cubic ease-out: at half the time e is already 0.875, and it reaches 1 together with t.
        const float e = 1 - (1 - t) * (1 - t) * (1 - t);
        setInnerContainerPosition(autoStart_ + (autoTarget_ - autoStart_) * e);
        if (t >= 1) {
            // The flag is cleared before the hook runs, so an override can start another scroll
            // from there without losing it.
            autoScrolling_ = false;
            onAutoScrollFinished();
        }
        return;
    }
    if (inertia_) {
        Vec2 p = inner_->getPosition() + inertiaVelocity_ * dt;
        const Vec2 c = clampPosition(p);
        const float decay = std::exp(-kFriction * dt);
        // Past an end this factor is applied on top of the ordinary decay. For a frame of 1/60 s
        // they are about 0.63 and 0.95, which leaves roughly 0.59 of that axis's speed.
        const float outDecay = std::exp(-kOutOfRangeFriction * dt);
        Vec2 v = inertiaVelocity_ * decay;
        // Each axis is treated separately: without bounce, content that hits an end on x stops
        // there while y may glide on.
        if (c.x != p.x) {
            if (bounce_)
                v.x *= outDecay;
            else
                p.x = c.x, v.x = 0;
        }
        if (c.y != p.y) {
            if (bounce_)
                v.y *= outDecay;
            else
                p.y = c.y, v.y = 0;
        }
        inertiaVelocity_ = v;
        setInnerContainerPosition(p);
        if (v.length() < kStopSpeed) {
            inertia_ = false;
            if (isOutOfRange(p)) startAutoScroll(clampPosition(p), kBounceBackSeconds);
        }
        return;
    }
    // Picks up content left outside the range with no motion running, for example after an
    // unclamped setInnerContainerPosition, or when a tap without a drag halted a spring back.
    if (isOutOfRange(inner_->getPosition()))
        startAutoScroll(clampPosition(inner_->getPosition()), kBounceBackSeconds);
}

void ScrollView::handlePress(const Touch& touch) {
    touching_ = true;
    dragging_ = false;
    touchId_ = touch.id;
    pressLocation_ = touch.getLocation();
    pendingDelta_ = Vec2();
    velocity_ = Vec2();
    autoScrolling_ = false;
    inertia_ = false;
}

bool ScrollView::handleMove(const Touch& touch) {
    // Moves of another finger are ignored and merely report the current drag state.
    if (!touching_ || touch.id != touchId_) return dragging_;
    const Vec2 mask = axisMask();
    auto local = [this](Vec2 w) { return convertToNodeSpace(w); };
    if (!dragging_) {
        // The distance is taken from the press point in the view's own space, then masked to the
        // scroll axes. In a vertical view a move of (30, 5) counts as 5, below kTapSlop, and
        // remains a tap.
        Vec2 total = local(touch.getLocation()) - local(pressLocation_);
        total = Vec2(total.x * mask.x, total.y * mask.y);
        if (total.length() <= kTapSlop) return false;
        dragging_ = true;
    }
    // Only the latest step is applied, so the content does not leap by the slop distance when the
    // drag starts.
    Vec2 d = local(touch.getLocation()) - local(touch.getPreviousLocation());
    d = Vec2(d.x * mask.x, d.y * mask.y);
    pendingDelta_ += d;
    const Vec2 p = inner_->getPosition();
    const Vec2 lo = minInnerPosition(), hi = maxInnerPosition();
    Vec2 next = p + d;
    auto axis = [&](float& n, float cur, float delta, float mn, float mx, float extent) {
        if (n >= mn && n <= mx) return;
        if (!bounce_) {
            n = std::clamp(n, mn, mx);
            return;
        }
        // With mx = 0, extent 400, cur = 100 and delta = 10, n becomes 103 instead of 110. A move
        // back towards the range keeps its full length.
        const float edge = n < mn ? mn : mx;
        // Only the part of the move that goes further out is resisted.
        if ((n < mn && delta < 0) || (n > mx && delta > 0))
            n = cur + resisted(delta, cur - edge, extent);
    };
    axis(next.x, p.x, d.x, lo.x, hi.x, contentSize_.width);
    axis(next.y, p.y, d.y, lo.y, hi.y, contentSize_.height);
    setInnerContainerPosition(next);
    return true;
}

void ScrollView::handleRelease() {
    if (!touching_) return;
    touching_ = false;
    const bool wasDragging = dragging_;
    dragging_ = false;
    if (!wasDragging) return;
    // Movement since the last update is not yet in velocity_, so it is blended in here. The frame
    // interval stands in for dt, with a floor of 1 ms to keep the division valid.
    if (!(pendingDelta_ == Vec2())) {
        const float dt = float(std::max(1e-3, Stage::instance().getAnimationInterval()));
        velocity_ = velocity_ * 0.3f + (pendingDelta_ / dt) * 0.7f;
        pendingDelta_ = Vec2();
    }
    onReleased(velocity_);
}

void ScrollView::onReleased(Vec2 velocity) {
    const float speed = velocity.length();
    // Inertia may also start outside the range; update then brakes it hard and begins the spring
    // back once it is slow enough.
    if (inertiaEnabled_ && speed > kMinInertiaSpeed) {
        inertia_ = true;
        // Scaling the whole vector limits the speed without turning its direction.
        inertiaVelocity_ =
            speed > kMaxInertiaSpeed ? velocity * (kMaxInertiaSpeed / speed) : velocity;
        return;
    }
    if (isOutOfRange(inner_->getPosition()))
        startAutoScroll(clampPosition(inner_->getPosition()), kBounceBackSeconds);
}

bool ScrollView::onTouchBegan(Touch& touch) {
    if (!touchEnabled_ || !enabled_ || direction_ == Direction::None || touching_) return false;
    const Vec2 p = touch.getLocation();
    if (!hitTest(p) || !isReachableAt(p)) return false;
    // This touch belongs to the view itself, so events passed up from widgets inside must not
    // drive it as well.
    intercepting_ = false;
    handlePress(touch);
    if (touchCallback_) touchCallback_(this, TouchEventType::Began);
    return true;
}

void ScrollView::onTouchMoved(Touch& touch) {
    RefPtr<Widget> keep(this);
    handleMove(touch);
    if (touchCallback_) touchCallback_(this, TouchEventType::Moved);
}

void ScrollView::onTouchEnded(Touch& touch) {
    RefPtr<Widget> keep(this);
    handleRelease();
    if (touchCallback_) touchCallback_(this, TouchEventType::Ended);
}

void ScrollView::onTouchCancelled(Touch& touch) {
    RefPtr<Widget> keep(this);
    handleRelease();
    if (touchCallback_) touchCallback_(this, TouchEventType::Canceled);
}

// The event ends here and is not handed to a further ancestor, so among nested views the innermost
// one scrolls.
void ScrollView::interceptTouchEvent(TouchEventType type, Widget* sender, Touch& touch) {
    switch (type) {
        case TouchEventType::Began:
            intercepting_ =
                touchEnabled_ && enabled_ && direction_ != Direction::None && !touching_;
            if (intercepting_) handlePress(touch);
            break;
        case TouchEventType::Moved:
            if (intercepting_ && handleMove(touch) && sender) sender->cancelTouchForScroll();
            break;
        case TouchEventType::Ended:
        case TouchEventType::Canceled:
            if (intercepting_) handleRelease();
            intercepting_ = false;
            break;
    }
}

void ScrollView::drawOverlay(DrawList& list, const AffineTransform& world) {
    if (!barEnabled_ || barOpacity_ == 0) return;
    float fade = 1;
    if (barAutoHide_ && !touching_ && !autoScrolling_ && !inertia_) {
        // After the content comes to rest the bar stays full for 0.25 s, then fades linearly: at
        // 0.375 s fade is 0.5. barIdle_ starts at 10, which hides the bar until the content first
        // moves.
        if (barIdle_ > kBarFadeDelay + kBarFadeSeconds) return;
        if (barIdle_ > kBarFadeDelay) fade = 1 - (barIdle_ - kBarFadeDelay) / kBarFadeSeconds;
    }
    const uint8_t a = uint8_t(float(barOpacity_) * fade * float(getDisplayedOpacity()) / 255.f);
    if (a == 0) return;
    const Size view = contentSize_, in = inner_->getContentSize();
    const Vec2 pos = inner_->getPosition();
    auto quad = [&](float x0, float y0, float x1, float y1) {
        const Vec2 p[4] = {world.apply({x0, y0}), world.apply({x1, y0}), world.apply({x0, y1}),
                           world.apply({x1, y1})};
        DrawVertex v[4];
        for (int i = 0; i < 4; ++i)
            v[i] = {p[i].x, p[i].y, 0, 0, barColor_.r, barColor_.g, barColor_.b, a};
        list.addQuad(nullptr, BlendMode::Normal, v);
    };
    if ((direction_ == Direction::Vertical || direction_ == Direction::Both) &&
        in.height > view.height) {
        const float track = std::max(0.f, view.height - 2 * barCorner_.y);
        // With a view 240 high, a corner margin of 20 and content 480 high, the track is 200 and
        // the bar 100. The floor of twice the width keeps the bar visible over very long content.
        const float len = std::max(barWidth_ * 2, track * view.height / in.height);
        const float range = in.height - view.height;
        // pos.y = -range shows the top: the bar sits at the top of its track.
        const float t = std::clamp(-pos.y / range, 0.f, 1.f);
        const float y0 = barCorner_.y + (track - len) * t;
        const float x1 = view.width - barCorner_.x + barWidth_ / 2;
        quad(x1 - barWidth_, y0, x1, y0 + len);
    }
    if ((direction_ == Direction::Horizontal || direction_ == Direction::Both) &&
        in.width > view.width) {
        const float track = std::max(0.f, view.width - 2 * barCorner_.x);
        const float len = std::max(barWidth_ * 2, track * view.width / in.width);
        const float range = in.width - view.width;
        // Unlike the vertical bar, t = 0 here is the start of the content: x = 0 shows the left
        // end and puts the bar at the left.
        const float t = std::clamp(-pos.x / range, 0.f, 1.f);
        const float x0 = barCorner_.x + (track - len) * t;
        const float y0 = barCorner_.y - barWidth_ / 2;
        quad(x0, y0, x0 + len, y0 + barWidth_);
    }
}

}  // namespace engine
