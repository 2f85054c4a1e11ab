/*
 * Turns touches on a scene node into presses, clicks and cancellations, and offers helpers for
 * pictures that a widget draws without making them children. A listener forwards each touch phase
 * to a virtual handler; the handlers track highlighted_, show the event to the nearest ancestor
 * widget and finish in releaseUpEvent or cancelUpEvent. An ancestor that takes the touch over
 * calls cancelTouchForScroll, after which that touch can no longer end as a click.
 */
#include "engine/ui/Widget.h"

#include "engine/app/Stage.h"
#include "engine/base/Log.h"

namespace engine {

Widget::Widget() {
    anchor_ = Vec2(0.5f, 0.5f);
}

Widget::~Widget() {
    // The listener's lambdas capture this, so it has to leave the dispatcher before the widget is
    // gone.
    if (listener_ && listener_->isRegistered())
        Stage::instance().getEventDispatcher().removeListener(listener_.get());
}

void Widget::registerListener() {
    // This runs from both setTouchEnabled and onEnter, so an existing listener is reused and the
    // check below avoids registering it twice.
    if (!listener_) {
        listener_ = TouchListener::create();
        listener_->onTouchBegan = [this](Touch& t) { return onTouchBegan(t); };
        listener_->onTouchMoved = [this](Touch& t) { onTouchMoved(t); };
        listener_->onTouchEnded = [this](Touch& t) { onTouchEnded(t); };
        listener_->onTouchCancelled = [this](Touch& t) { onTouchCancelled(t); };
    }
    listener_->setSwallowTouches(swallow_);
    if (!listener_->isRegistered())
        Stage::instance().getEventDispatcher().addListenerWithSceneGraphPriority(listener_, this);
}

void Widget::setTouchEnabled(bool enabled) {
    if (enabled == touchEnabled_) return;
    touchEnabled_ = enabled;
    if (enabled) {
        registerListener();
    } else if (listener_) {
        if (listener_->isRegistered())
            Stage::instance().getEventDispatcher().removeListener(listener_.get());
        listener_ = nullptr;
        highlighted_ = false;
    }
}

void Widget::setSwallowTouches(bool swallow) {
    swallow_ = swallow;
    if (listener_) listener_->setSwallowTouches(swallow);
}

void Widget::setEnabled(bool enabled) {
    enabled_ = enabled;
    if (!enabled) highlighted_ = false;
}

void Widget::onEnter() {
    Node::onEnter();
    // Removal with cleanup drops the node's listeners; a widget put back on the stage
    // listens again.
    if (touchEnabled_) registerListener();
}

bool Widget::hitTest(const Vec2& worldPoint) const {
    const Vec2 p = convertToNodeSpace(worldPoint);
    return Rect(0, 0, contentSize_.width, contentSize_.height).containsPoint(p);
}

bool Widget::isReachableAt(const Vec2& worldPoint) const {
    for (const Node* n = this; n; n = n->getParent())
        if (!n->isVisible()) return false;
    // Content scrolled out of a clipping ancestor still has a position there. The point must lie
    // inside each such ancestor, or a hidden button would take the touch.
    for (const Node* n = getParent(); n; n = n->getParent()) {
        auto* w = dynamic_cast<const Widget*>(n);
        if (w && w->clipsChildren() && !w->hitTest(worldPoint)) return false;
    }
    return true;
}

Widget* Widget::ancestorWidget() const {
    for (Node* n = getParent(); n; n = n->getParent())
        if (auto* w = dynamic_cast<Widget*>(n)) return w;
    return nullptr;
}

// The event climbs until an override keeps it; sender stays the widget that was touched first.
void Widget::interceptTouchEvent(TouchEventType type, Widget* sender, Touch& touch) {
    if (Widget* p = ancestorWidget()) p->interceptTouchEvent(type, sender, touch);
}

void Widget::propagate(TouchEventType type, Touch& touch) {
    if (!propagate_) return;
    if (Widget* p = ancestorWidget()) {
        RefPtr<Widget> keep(p);
        p->interceptTouchEvent(type, this, touch);
    }
}

void Widget::cancelTouchForScroll() {
    // Clearing the highlight alone would not last, since onTouchMoved would set it again at the
    // next move inside the widget. The flag holds until the next onTouchBegan.
    touchStolen_ = true;
    highlighted_ = false;
}

Widget::VisualState Widget::visualState() const {
    if (!enabled_ || !bright_) return VisualState::Disabled;
    return highlighted_ ? VisualState::Pressed : VisualState::Normal;
}

bool Widget::onTouchBegan(Touch& touch) {
    touchStolen_ = false;
    highlighted_ = false;
    if (!touchEnabled_ || !enabled_) return false;
    const Vec2 p = touch.getLocation();
    if (!hitTest(p) || !isReachableAt(p)) return false;
    RefPtr<Widget> keep(this);
    highlighted_ = true;
    propagate(TouchEventType::Began, touch);
    if (touchCallback_) touchCallback_(this, TouchEventType::Began);
    return true;
}

void Widget::onTouchMoved(Touch& touch) {
    RefPtr<Widget> keep(this);
    // Sliding off the widget drops the highlight and sliding back restores it, so only the
    // finger's last known place decides whether the release is a click.
    if (!touchStolen_) highlighted_ = enabled_ && hitTest(touch.getLocation());
    propagate(TouchEventType::Moved, touch);
    if (touchCallback_) touchCallback_(this, TouchEventType::Moved);
}

void Widget::onTouchEnded(Touch& touch) {
    RefPtr<Widget> keep(this);
    // Ancestors see the end first and may still take the touch, so the flags are read only
    // afterwards.
    propagate(TouchEventType::Ended, touch);
    const bool inside = highlighted_ && enabled_ && !touchStolen_;
    // Cleared before the callbacks, which therefore find the widget no longer pressed.
    highlighted_ = false;
    if (inside)
        releaseUpEvent();
    else
        cancelUpEvent();
}

void Widget::onTouchCancelled(Touch& touch) {
    RefPtr<Widget> keep(this);
    propagate(TouchEventType::Canceled, touch);
    highlighted_ = false;
    cancelUpEvent();
}

void Widget::releaseUpEvent() {
    RefPtr<Widget> keep(this);
    if (touchCallback_) touchCallback_(this, TouchEventType::Ended);
    if (clickCallback_) clickCallback_(this);
}

void Widget::cancelUpEvent() {
    if (touchCallback_) touchCallback_(this, TouchEventType::Canceled);
}

RefPtr<Sprite> Widget::loadPicture(const std::string& name, TextureResType type) {
    // An empty name means that no picture is wanted, so unlike a failed load it is not logged.
    if (name.empty()) return nullptr;
    RefPtr<Sprite> s = type == TextureResType::Local ? Sprite::create(name)
                                                     : Sprite::createWithSpriteFrameName(name);
    if (!s) log("Widget: cannot load picture %s", name.c_str());
    return s;
}

void Widget::drawPicture(Sprite* picture, DrawList& list, const AffineTransform& world) const {
    if (!picture || !picture->isVisible()) return;
    // The picture is not a child: it takes the widget's displayed colour and opacity.
    picture->setColor(getDisplayedColor());
    picture->setOpacity(getDisplayedOpacity());
    picture->draw(list, world.concat(picture->getNodeToParentTransform()));
}

void Widget::setContentSize(const Size& s) {
    // From here on the explicit size wins, and adaptContentSize no longer follows the size of a
    // loaded picture.
    customSize_ = true;
    Node::setContentSize(s);
}

void Widget::adaptContentSize(const Size& s) {
    if (!customSize_) Node::setContentSize(s);
}

void Widget::centrePicture(Sprite* picture) const {
    if (picture) picture->setPosition(contentSize_.width / 2, contentSize_.height / 2);
}

}  // namespace engine
