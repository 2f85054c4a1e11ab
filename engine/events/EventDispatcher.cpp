/*
 * Registers listeners, ranks them and delivers touches, keys and custom events to them. A dispatch
 * raises a nesting count, takes an owning snapshot in delivery order and checks each listener
 * again just before calling it. Removal during a dispatch only marks the listener; purge drops the
 * references once the outermost dispatch has ended. Touches have extra state: the claimants found
 * on Began are stored by touch id, and later phases go to them without a new search.
 */
#include "engine/events/EventDispatcher.h"

#include <algorithm>

#include "engine/base/Log.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"

namespace engine {

namespace {

// Numbers nodes in draw order: children below zero, the node, the rest.
void numberInDrawOrder(Node* node, int& counter) {
    // The first loop stops at the first child whose z-order isn't negative, so the list must be
    // ordered by local z. A node with children at z -1 and 0 gives the numbers 1 for the first
    // child, 2 for the node and 3 for the second child.
    const auto& kids = node->getChildren();
    size_t i = 0;
    for (; i < kids.size() && kids[i]->getLocalZOrder() < 0; ++i)
        numberInDrawOrder(kids[i].get(), counter);
    node->setGlobalOrder(++counter);
    for (; i < kids.size(); ++i) numberInDrawOrder(kids[i].get(), counter);
}

// 0: fixed priority below zero, 1: scene graph, 2: fixed priority zero and above.
int groupOf(const EventListener* l) {
    // The node is tested first because scene-graph listeners are stored with priority 0, which
    // would otherwise put them in group 2.
    if (l->node()) return 1;
    return l->fixedPriority() < 0 ? 0 : 2;
}

}  // namespace

void EventDispatcher::addListenerWithSceneGraphPriority(const RefPtr<EventListener>& listener,
                                                        Node* node) {
    if (!listener || !node) {
        log("EventDispatcher: scene-graph listener needs a listener and a node");
        return;
    }
    // Node, priority and order live in the listener object, so one object can hold a single
    // registration. When a clone is stored, the caller's pointer still refers to the earlier
    // registration, and removing through it leaves the clone in place.
    addListener(listener->isRegistered() ? listener->clone() : listener, node, 0);
}

void EventDispatcher::addListenerWithFixedPriority(const RefPtr<EventListener>& listener,
                                                   int priority) {
    if (!listener) {
        log("EventDispatcher: null listener ignored");
        return;
    }
    addListener(listener->isRegistered() ? listener->clone() : listener, nullptr, priority);
}

void EventDispatcher::addListener(const RefPtr<EventListener>& l, Node* node, int priority) {
    l->registered_ = true;
    l->node_ = node;
    l->fixedPriority_ = priority;
    // The growing number settles ties in the sort, so equal listeners are served in order of
    // registration.
    l->order_ = nextOrder_++;
    // A listener added to a paused node starts paused and stays silent until it is resumed.
    l->paused_ = node ? node->isPaused() : false;
    listeners_.push_back(l);
    // This index holds plain pointers; listeners_ owns the objects. An entry must therefore leave
    // the index before purge can free its listener.
    if (node) byNode_[node].push_back(l.get());
    sortDirty_ = true;
}

RefPtr<CustomListener> EventDispatcher::addCustomListener(const std::string& name,
                                                          std::function<void(CustomEvent&)> fn) {
    RefPtr<CustomListener> l = CustomListener::create(name, std::move(fn));
    // A newly created listener can't be registered yet, so the clone check isn't needed. Priority
    // 1 places it after the scene-graph listeners.
    addListener(l, nullptr, 1);
    return l;
}

void EventDispatcher::removeListener(EventListener* listener) {
    if (!listener || !listener->registered_) return;
    // Clearing the flag is what silences the listener at once, even in snapshots already being
    // walked. The reference in listeners_ stays until purge, so a handler can remove its own
    // listener while it runs.
    listener->registered_ = false;
    if (Node* n = listener->node_) {
        auto it = byNode_.find(n);
        if (it != byNode_.end()) {
            auto& v = it->second;
            v.erase(std::remove(v.begin(), v.end(), listener), v.end());
            if (v.empty()) byNode_.erase(it);
        }
    }
    // The node may be on its way out; never keep its address.
    listener->node_ = nullptr;
    sortDirty_ = true;
    purgePending_ = true;
}

void EventDispatcher::removeListenersForNode(Node* node, bool recursive) {
    if (!node) return;
    auto it = byNode_.find(node);
    if (it != byNode_.end()) {
        // Works on a copy because removeListener erases from this vector and drops the map entry
        // when it becomes empty.
        std::vector<EventListener*> ls = it->second;
        for (EventListener* l : ls) removeListener(l);
    }
    if (recursive)
        for (auto& c : node->getChildren()) removeListenersForNode(c.get(), true);
}

void EventDispatcher::removeCustomListeners(const std::string& eventName) {
    std::vector<RefPtr<EventListener>> all = listeners_;
    for (auto& l : all)
        if (l->kind() == EventListener::Kind::Custom &&
            static_cast<CustomListener*>(l.get())->eventName() == eventName)
            removeListener(l.get());
}

void EventDispatcher::removeAllListeners() {
    std::vector<RefPtr<EventListener>> all = listeners_;
    for (auto& l : all) removeListener(l.get());
    // Touches in flight are forgotten here without onTouchCancelled being called, unlike in
    // setEnabled(false).
    byNode_.clear();
    claimed_.clear();
    touches_.clear();
    if (!dispatching_) purge();
}

void EventDispatcher::pauseListenersForNode(Node* node, bool recursive) {
    if (!node) return;
    auto it = byNode_.find(node);
    // A paused listener keeps its claim on a touch but misses the phases delivered meanwhile.
    if (it != byNode_.end())
        for (EventListener* l : it->second) l->paused_ = true;
    if (recursive)
        for (auto& c : node->getChildren()) pauseListenersForNode(c.get(), true);
}

void EventDispatcher::resumeListenersForNode(Node* node, bool recursive) {
    if (!node) return;
    auto it = byNode_.find(node);
    if (it != byNode_.end())
        for (EventListener* l : it->second) l->paused_ = false;
    if (recursive)
        for (auto& c : node->getChildren()) resumeListenersForNode(c.get(), true);
}

void EventDispatcher::setEnabled(bool on) {
    // Only the change from enabled to disabled cancels touches; a repeated call does nothing more.
    if (!on && enabled_) cancelTouchesInFlight();
    enabled_ = on;
}

void EventDispatcher::cancelTouchesInFlight() {
    // The state moves into locals first, so a handler that calls back into the dispatcher finds no
    // touch in flight and can't cancel the same one twice.
    auto claimed = std::move(claimed_);
    auto touches = std::move(touches_);
    claimed_.clear();
    touches_.clear();
    ++dispatching_;
    for (auto& [id, claimants] : claimed) {
        Touch t = touches.count(id) ? touches[id] : Touch{};
        for (auto& l : claimants) {
            // Only registration is checked, not eligible(), so a paused or disabled claimant still
            // learns that its touch is over.
            if (!l->registered_) continue;
            auto* tl = static_cast<TouchListener*>(l.get());
            if (tl->onTouchCancelled) {
                Touch copy = t;
                tl->onTouchCancelled(copy);
            }
        }
    }
    --dispatching_;
    if (!dispatching_ && purgePending_) purge();
}

// Called right before each delivery rather than when the snapshot is taken, because an earlier
// handler may have paused, removed or disabled this listener.
bool EventDispatcher::eligible(const EventListener* l) const {
    if (!l->registered_ || !l->isEnabled() || l->paused_) return false;
    return !l->node_ || l->node_->isRunning();
}

void EventDispatcher::sortTouchListeners() {
    if (!dispatching_ && purgePending_) purge();
    const unsigned graph = Node::sceneGraphVersion();
    // Ranks depend on both the listener set and the node tree, so the old order stands only if
    // neither has changed.
    if (!sortDirty_ && graph == sortedGraphVersion_) return;
    // Walking the whole scene is only worth it when some listener is attached to a node.
    if (!byNode_.empty()) {
        if (Scene* scene = sceneSource_ ? sceneSource_() : nullptr) {
            int counter = 0;
            numberInDrawOrder(scene, counter);
        }
    }
    sorted_.clear();
    for (auto& l : listeners_)
        if (l->registered_) sorted_.push_back(l);
    std::stable_sort(sorted_.begin(), sorted_.end(),
                     [](const RefPtr<EventListener>& a, const RefPtr<EventListener>& b) {
                         // With fixed priorities -5, 0 and 1 and nodes numbered 3 and 7, the order
                         // is -5, node 7, node 3, 0, 1. Listeners on the same node share a number
                         // and fall through to registration order.
                         const int ga = groupOf(a.get()), gb = groupOf(b.get());
                         if (ga != gb) return ga < gb;
                         if (ga == 1) {
                             // Top of the drawing first.
                             const int oa = a->node()->globalOrder(), ob = b->node()->globalOrder();
                             if (oa != ob) return oa > ob;
                         } else if (a->fixedPriority() != b->fixedPriority()) {
                             return a->fixedPriority() < b->fixedPriority();
                         }
                         return a->order_ < b->order_;
                     });
    sortDirty_ = false;
    sortedGraphVersion_ = graph;
}

std::vector<RefPtr<EventListener>> EventDispatcher::snapshot(EventListener::Kind kind) {
    sortTouchListeners();
    // The copies hold references, so handlers can add or remove listeners without disturbing the
    // loop. A listener added by a handler isn't in this list and first hears a later event.
    std::vector<RefPtr<EventListener>> out;
    out.reserve(sorted_.size());
    for (auto& l : sorted_)
        if (l->kind() == kind) out.push_back(l);
    return out;
}

void EventDispatcher::dispatchTouch(TouchPhase phase, int touchId, Vec2 location) {
    if (!enabled_) return;
    ++dispatching_;
    if (phase == TouchPhase::Began) {
        if (touches_.count(touchId)) {
            // A new touch with the id of one still in flight: the old one is over.
            --dispatching_;
            // The count is lowered around the nested call so that, at the outermost level, its
            // removals are purged before the new touch looks for listeners. The location is passed
            // by value, since the nested call erases the entry.
            dispatchTouch(TouchPhase::Cancelled, touchId, touches_[touchId].location);
            ++dispatching_;
        }
        Touch t;
        t.id = touchId;
        t.location = t.previousLocation = t.startLocation = location;
        std::vector<RefPtr<EventListener>> claimants;
        for (auto& l : snapshot(EventListener::Kind::Touch)) {
            if (!enabled_) break;
            if (!eligible(l.get())) continue;
            auto* tl = static_cast<TouchListener*>(l.get());
            if (!tl->onTouchBegan) continue;
            // Each listener gets its own copy, so changes made by one handler don't reach the
            // next.
            Touch copy = t;
            if (!tl->onTouchBegan(copy)) continue;
            claimants.push_back(l);
            // Swallowing takes effect only after a claim; a listener that returned false has
            // already been passed over.
            if (tl->isSwallowTouches()) break;
        }
        // If a handler disabled the dispatcher, no claim is recorded and later phases of this
        // touch find nothing.
        if (!claimants.empty() && enabled_) {
            touches_[touchId] = t;
            claimed_[touchId] = std::move(claimants);
        }
    } else {
        auto it = touches_.find(touchId);
        // A touch nobody claimed has no entry, so its later phases are ignored.
        if (it != touches_.end()) {
            // Shifting the location makes getDelta the step since the last event: from (10,10) to
            // (13,14) it is (3,4).
            it->second.previousLocation = it->second.location;
            it->second.location = location;
            const Touch t = it->second;
            std::vector<RefPtr<EventListener>> claimants = claimed_[touchId];
            // The entry goes before the handlers run. A handler that disables the dispatcher then
            // doesn't cancel this finished touch, and one that starts a new touch with the same id
            // keeps its entry.
            if (phase != TouchPhase::Moved) {
                touches_.erase(touchId);
                claimed_.erase(touchId);
            }
            for (auto& l : claimants) {
                // Disabling inside a Moved handler has already sent Cancelled to the claimants, so
                // the rest must not get this move.
                if (!enabled_) break;
                if (!eligible(l.get())) continue;
                auto* tl = static_cast<TouchListener*>(l.get());
                Touch copy = t;
                if (phase == TouchPhase::Moved && tl->onTouchMoved)
                    tl->onTouchMoved(copy);
                else if (phase == TouchPhase::Ended && tl->onTouchEnded)
                    tl->onTouchEnded(copy);
                else if (phase == TouchPhase::Cancelled && tl->onTouchCancelled)
                    tl->onTouchCancelled(copy);
            }
        }
    }
    --dispatching_;
    if (!dispatching_ && purgePending_) purge();
}

void EventDispatcher::dispatchKey(KeyCode key, bool pressed) {
    if (!enabled_) return;
    ++dispatching_;
    for (auto& l : snapshot(EventListener::Kind::Key)) {
        if (!enabled_) break;
        if (!eligible(l.get())) continue;
        auto* kl = static_cast<KeyListener*>(l.get());
        if (pressed && kl->onKeyPressed)
            kl->onKeyPressed(key);
        else if (!pressed && kl->onKeyReleased)
            kl->onKeyReleased(key);
        // Swallowing doesn't depend on the key or on a callback being set, so a listener with only
        // onKeyPressed also stops releases.
        if (kl->isSwallowKeys()) break;
    }
    --dispatching_;
    if (!dispatching_ && purgePending_) purge();
}

void EventDispatcher::dispatchCustomEvent(const std::string& name) {
    CustomEvent e;
    e.name = name;
    dispatchCustomEvent(e);
}

void EventDispatcher::dispatchCustomEvent(const std::string& name, const std::string& data) {
    CustomEvent e;
    e.name = name;
    e.data = data;
    // Lets listeners tell an empty text that was sent from no text at all.
    e.hasData = true;
    dispatchCustomEvent(e);
}

void EventDispatcher::dispatchCustomEvent(CustomEvent& event) {
    // Custom events carry results (ads, downloads) that nobody sends twice, so they are
    // delivered during transitions too; only touches and keys are held back then.
    ++dispatching_;
    for (auto& l : snapshot(EventListener::Kind::Custom)) {
        if (!eligible(l.get())) continue;
        auto* cl = static_cast<CustomListener*>(l.get());
        // All matching listeners share the one event object, so a change made by one is seen by
        // the next and by the caller.
        if (cl->eventName() == event.name && cl->onEvent) cl->onEvent(event);
    }
    --dispatching_;
    if (!dispatching_ && purgePending_) purge();
}

size_t EventDispatcher::listenerCount() const {
    size_t n = 0;
    for (auto& l : listeners_)
        if (l->registered_) ++n;
    return n;
}

std::vector<EventListener*> EventDispatcher::listenersForNode(Node* node) const {
    auto it = byNode_.find(node);
    // The pointers don't own their listeners and must not be kept past their removal.
    return it == byNode_.end() ? std::vector<EventListener*>() : it->second;
}

// Must run only when no dispatch is active, apart from the loops' own snapshots nothing else keeps
// a removed listener alive.
void EventDispatcher::purge() {
    auto gone = [](const RefPtr<EventListener>& l) { return !l->registered_; };
    listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(), gone), listeners_.end());
    sorted_.erase(std::remove_if(sorted_.begin(), sorted_.end(), gone), sorted_.end());
    for (auto it = claimed_.begin(); it != claimed_.end();) {
        auto& v = it->second;
        v.erase(std::remove_if(v.begin(), v.end(), gone), v.end());
        if (v.empty()) {
            // A touch whose last claimant is gone is forgotten as well. This comes before the
            // erase below, which invalidates the key it reads.
            touches_.erase(it->first);
            it = claimed_.erase(it);
        } else {
            ++it;
        }
    }
    purgePending_ = false;
}

}  // namespace engine
