#pragma once
// Base of the touchable UI widgets (image button, radio button, layouts, list and page views).
// A widget with touch enabled owns one single-touch listener (scene-graph priority, swallows
// what it claims by default). It claims a touch that begins inside its content box (node
// space) while it is enabled, it and every ancestor are visible, and every clipping ancestor
// (a layout with clipping, a list or page view) contains the point. It is highlighted while
// the touch stays inside, reports Began / Moved / Ended / Canceled to its touch listener, and
// Ended (and the click listener) only when the touch ends inside; a touch that ends outside,
// is cancelled, or is taken over by a scrolling ancestor reports Canceled.
// Touches a widget claims are also shown to the nearest scrolling ancestor, so a drag that
// starts on a button still scrolls its list; once the list scrolls, the button lets go.
// Widgets cascade colour and opacity to their children. Their pictures are not children:
// the widget draws them between its children of negative z-order and the others.
#include <functional>
#include <string>

#include "engine/events/Events.h"
#include "engine/scene/Sprite.h"

namespace engine {

// Where widget pictures come from: picture files, or sprite frames of the frame cache.
enum class TextureResType { Local, Plist };

class Widget : public Node {
  public:
    enum class TouchEventType { Began, Moved, Ended, Canceled };
    using TouchCallback = std::function<void(Ref* sender, TouchEventType type)>;
    using ClickCallback = std::function<void(Ref* sender)>;

    AP_CREATE_FUNC(Widget)
    Widget();
    ~Widget() override;
    std::string typeName() const override { return "Widget"; }

    void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return touchEnabled_; }
    void setSwallowTouches(bool swallow);
    bool isSwallowTouches() const { return swallow_; }
    virtual void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }
    // Not bright: drawn as disabled (the picture for the disabled state).
    void setBright(bool bright) { bright_ = bright; }
    bool isBright() const { return bright_; }
    void setHighlighted(bool h) { highlighted_ = h; }
    bool isHighlighted() const { return highlighted_; }
    // Whether claimed touches are shown to a scrolling ancestor (on by default).
    void setPropagateTouchEvents(bool p) { propagate_ = p; }
    bool isPropagateTouchEvents() const { return propagate_; }

    void addTouchEventListener(TouchCallback cb) { touchCallback_ = std::move(cb); }
    void addClickEventListener(ClickCallback cb) { clickCallback_ = std::move(cb); }

    // Inside the content box, in node space.
    virtual bool hitTest(const Vec2& worldPoint) const;
    // Every ancestor visible and every clipping ancestor containing the point.
    bool isReachableAt(const Vec2& worldPoint) const;
    // A layout that clips its children (they are neither drawn nor touchable outside it).
    virtual bool clipsChildren() const { return false; }

    // Setting the content size by hand keeps it; otherwise it follows the main picture.
    void setContentSize(const Size& s) override;

    // Called by a scrolling ancestor that takes the current touch over.
    void cancelTouchForScroll();
    // Containers see the touches their descendants claim (see the header comment).
    virtual void interceptTouchEvent(TouchEventType type, Widget* sender, Touch& touch);

    void onEnter() override;

    // The listener's handlers, public so tests and containers can drive them.
    virtual bool onTouchBegan(Touch& touch);
    virtual void onTouchMoved(Touch& touch);
    virtual void onTouchEnded(Touch& touch);
    virtual void onTouchCancelled(Touch& touch);

  protected:
    enum class VisualState { Normal, Pressed, Disabled };
    VisualState visualState() const;
    // A touch that began inside ended inside.
    virtual void releaseUpEvent();
    virtual void cancelUpEvent();
    void propagate(TouchEventType type, Touch& touch);
    Widget* ancestorWidget() const;
    void registerListener();

    // Pictures of a widget are drawn by the widget itself, between its children of negative
    // z-order and the others, so a child at z -1 sits behind the button picture.
    [[nodiscard]] static RefPtr<Sprite> loadPicture(const std::string& name, TextureResType type);
    void drawPicture(Sprite* picture, DrawList& list, const AffineTransform& world) const;
    // Content size from a picture, unless it was set by hand.
    void adaptContentSize(const Size& s);
    // Places a picture at the centre of the content box.
    void centrePicture(Sprite* picture) const;

    bool touchEnabled_ = false;
    bool swallow_ = true;
    bool enabled_ = true;
    bool bright_ = true;
    bool highlighted_ = false;
    bool propagate_ = true;
    bool touchStolen_ = false;
    bool customSize_ = false;
    TouchCallback touchCallback_;
    ClickCallback clickCallback_;
    RefPtr<TouchListener> listener_;
};

}  // namespace engine
