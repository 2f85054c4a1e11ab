/*
 * Creates listeners and copies them so that one set of callbacks can serve several registrations.
 * The create functions return an owning reference, and the dispatcher calls clone when a listener
 * it is given is already registered.
 */
#include "engine/events/Events.h"

#include "engine/scene/Node.h"

namespace engine {

Vec2 Node::convertTouchToNodeSpace(const Touch& touch) const {
    return convertToNodeSpace(touch.location);
}

RefPtr<TouchListener> TouchListener::create() {
    return RefPtr<TouchListener>(new TouchListener());
}

RefPtr<EventListener> TouchListener::clone() const {
    // Registration state isn't copied: the clone starts unregistered, unpaused and without a node,
    // ready for addListener to fill in. A new callback or setting must be added here too, or
    // clones will lack it.
    auto* c = new TouchListener();
    c->onTouchBegan = onTouchBegan;
    c->onTouchMoved = onTouchMoved;
    c->onTouchEnded = onTouchEnded;
    c->onTouchCancelled = onTouchCancelled;
    c->swallow_ = swallow_;
    c->setEnabled(isEnabled());
    return RefPtr<EventListener>(c);
}

RefPtr<KeyListener> KeyListener::create() {
    return RefPtr<KeyListener>(new KeyListener());
}

RefPtr<EventListener> KeyListener::clone() const {
    auto* c = new KeyListener();
    c->onKeyPressed = onKeyPressed;
    c->onKeyReleased = onKeyReleased;
    c->setSwallowKeys(isSwallowKeys());
    c->setEnabled(isEnabled());
    return RefPtr<EventListener>(c);
}

RefPtr<CustomListener> CustomListener::create(const std::string& eventName,
                                              std::function<void(CustomEvent&)> fn) {
    auto* c = new CustomListener();
    c->eventName_ = eventName;
    // The callback is moved because it was taken by value.
    c->onEvent = std::move(fn);
    return RefPtr<CustomListener>(c);
}

RefPtr<EventListener> CustomListener::clone() const {
    auto* c = new CustomListener();
    c->eventName_ = eventName_;
    c->onEvent = onEvent;
    c->setEnabled(isEnabled());
    return RefPtr<EventListener>(c);
}

}  // namespace engine
