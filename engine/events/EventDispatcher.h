#pragma once
// Delivers touches, keys and custom events.
//
// Scene-graph priority: listeners attached to nodes are asked in reverse global draw order
// (the node drawn on top first; draw order comes from local z-order and insertion order over
// the whole running scene). Fixed-priority listeners come before scene-graph ones when their
// priority is below 0 and after them when above 0, in ascending priority.
// Rules: a listener that claims a touch on "began" gets that touch's "moved", "ended" and
// "cancelled"; a claiming listener that swallows stops the listeners after it from seeing the
// touch, and a swallowing key listener keeps every key from the listeners after it;
// invisible nodes still receive touches; paused listeners receive nothing; listeners
// of nodes that are not running (not on the stage) receive nothing; while the dispatcher is
// disabled (scene transitions) no touch or key is delivered and touches in flight are
// cancelled. Custom events still go out then: they carry results nobody sends twice.
// A handler may add or remove listeners, remove nodes or replace the scene: the dispatcher
// keeps what it iterates alive and applies removals after the loop.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/events/Events.h"

namespace engine {

class Scene;

class EventDispatcher {
  public:
    // One copy per node: the dispatcher stores `listener` itself the first time and a clone
    // if the same listener object is already registered.
    void addListenerWithSceneGraphPriority(const RefPtr<EventListener>& listener, Node* node);
    void addListenerWithFixedPriority(const RefPtr<EventListener>& listener, int priority);
    // Convenience: a fixed-priority (1) custom listener; returns it for later removal.
    RefPtr<CustomListener> addCustomListener(const std::string& name,
                                             std::function<void(CustomEvent&)> fn);
    void removeListener(EventListener* listener);
    void removeListenersForNode(Node* node, bool recursive = false);
    void removeCustomListeners(const std::string& eventName);
    void removeAllListeners();
    void pauseListenersForNode(Node* node, bool recursive = false);
    void resumeListenersForNode(Node* node, bool recursive = false);
    void setEnabled(bool on);
    bool isEnabled() const { return enabled_; }

    void dispatchTouch(TouchPhase phase, int touchId, Vec2 location);
    void dispatchKey(KeyCode key, bool pressed);
    void dispatchCustomEvent(const std::string& name);
    void dispatchCustomEvent(const std::string& name, const std::string& data);
    void dispatchCustomEvent(CustomEvent& event);

    // True while a handler is running (the stage defers scene changes then).
    bool isDispatching() const { return dispatching_ > 0; }
    // The scene whose draw order ranks the scene-graph listeners (the stage's running one).
    void setSceneSource(std::function<Scene*()> source) { sceneSource_ = std::move(source); }

    // Number of registered listeners (for tests and the automation tree).
    size_t listenerCount() const;
    std::vector<EventListener*> listenersForNode(Node* node) const;

  private:
    std::function<Scene*()> sceneSource_;
    void sortTouchListeners();
    void addListener(const RefPtr<EventListener>& listener, Node* node, int priority);
    // Listeners that may hear an event now, in delivery order.
    std::vector<RefPtr<EventListener>> snapshot(EventListener::Kind kind);
    bool eligible(const EventListener* l) const;
    void cancelTouchesInFlight();
    void purge();

    std::vector<RefPtr<EventListener>> listeners_;
    std::vector<RefPtr<EventListener>> sorted_;  // delivery order, rebuilt when stale
    bool sortDirty_ = true;
    unsigned sortedGraphVersion_ = 0;
    std::map<Node*, std::vector<EventListener*>> byNode_;
    std::map<int, std::vector<RefPtr<EventListener>>> claimed_;  // touch id -> claimants
    std::map<int, Touch> touches_;
    bool enabled_ = true;
    int dispatching_ = 0;
    uint64_t nextOrder_ = 1;
    bool purgePending_ = false;
};

}  // namespace engine
