#pragma once
// Touches, keys and custom events, and the listeners that receive them.
#include <functional>
#include <string>

#include "engine/base/Math.h"
#include "engine/base/Ref.h"

namespace engine {

class Node;

struct Touch {
    int id = 0;
    Vec2 location;  // design points, origin bottom-left
    Vec2 previousLocation;
    Vec2 startLocation;
    Vec2 getLocation() const { return location; }
    Vec2 getPreviousLocation() const { return previousLocation; }
    Vec2 getStartLocation() const { return startLocation; }
    Vec2 getDelta() const { return location - previousLocation; }
};

enum class TouchPhase { Began, Moved, Ended, Cancelled };

enum class KeyCode { Unknown, Back, Menu, Enter, Space, Left, Right, Up, Down, F12 };

// A named event with a text payload (the payloads of this game are short texts). The event
// owns its data; listeners get it by reference for the length of the dispatch.
struct CustomEvent {
    std::string name;
    std::string data;
    bool hasData = false;
};

class EventListener : public Ref {
  public:
    enum class Kind { Touch, Key, Custom };
    explicit EventListener(Kind k) : kind_(k) {}
    Kind kind() const { return kind_; }
    virtual RefPtr<EventListener> clone() const = 0;
    void setEnabled(bool e) { enabled_ = e; }
    bool isEnabled() const { return enabled_; }
    // Set by the dispatcher.
    Node* node() const { return node_; }
    int fixedPriority() const { return fixedPriority_; }
    bool isPaused() const { return paused_; }
    bool isRegistered() const { return registered_; }

  private:
    friend class EventDispatcher;
    Kind kind_;
    bool enabled_ = true;
    bool paused_ = false;
    bool registered_ = false;
    Node* node_ = nullptr;
    int fixedPriority_ = 0;
    uint64_t order_ = 0;
};

class TouchListener : public EventListener {
  public:
    [[nodiscard]] static RefPtr<TouchListener> create();
    TouchListener() : EventListener(Kind::Touch) {}
    // Return true to claim the touch: its moved/ended/cancelled then come to this listener.
    std::function<bool(Touch&)> onTouchBegan;
    std::function<void(Touch&)> onTouchMoved;
    std::function<void(Touch&)> onTouchEnded;
    std::function<void(Touch&)> onTouchCancelled;
    void setSwallowTouches(bool s) { swallow_ = s; }
    bool isSwallowTouches() const { return swallow_; }
    RefPtr<EventListener> clone() const override;

  private:
    bool swallow_ = false;
};

class KeyListener : public EventListener {
  public:
    [[nodiscard]] static RefPtr<KeyListener> create();
    KeyListener() : EventListener(Kind::Key) {}
    std::function<void(KeyCode)> onKeyPressed;
    std::function<void(KeyCode)> onKeyReleased;
    // A swallowing listener (a popup on top) keeps every key from the listeners after it.
    void setSwallowKeys(bool s) { swallow_ = s; }
    bool isSwallowKeys() const { return swallow_; }
    RefPtr<EventListener> clone() const override;

  private:
    bool swallow_ = false;
};

class CustomListener : public EventListener {
  public:
    [[nodiscard]] static RefPtr<CustomListener> create(const std::string& eventName,
                                                       std::function<void(CustomEvent&)> fn);
    CustomListener() : EventListener(Kind::Custom) {}
    const std::string& eventName() const { return eventName_; }
    std::function<void(CustomEvent&)> onEvent;
    RefPtr<EventListener> clone() const override;

  private:
    std::string eventName_;
};

}  // namespace engine
