#include "engine/actions/ActionManager.h"

#include <algorithm>

namespace engine {

void ActionManager::addAction(const RefPtr<Action>& action, Node* target, bool paused) {
    if (!action || !target) return;
    auto it = targets_.find(target);
    if (it == targets_.end()) {
        if (dirty_ && !updating_) compact();
        Entry e;
        e.paused = paused;
        e.id = nextId_++;
        it = targets_.emplace(target, std::move(e)).first;
        order_.emplace_back(target, it->second.id);
    }
    it->second.actions.push_back(action);
    ++it->second.live;
    action->startWithTarget(target);
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    auto it = targets_.find(target);
    if (it == targets_.end()) return;
    // Take them out first: stop() of one may call back into the manager.
    std::vector<RefPtr<Action>> stopped;
    stopped.swap(it->second.actions);
    if (updating_) {
        it->second.actions.clear();
        it->second.live = 0;
    } else {
        targets_.erase(it);
    }
    dirty_ = true;
    for (auto& a : stopped)
        if (a) a->stop();
}

void ActionManager::removeAction(Action* action) {
    if (!action) return;
    Node* target = action->getTarget();
    auto it = targets_.find(target);
    if (it == targets_.end()) return;
    for (auto& slot : it->second.actions) {
        if (slot.get() == action) {
            RefPtr<Action> keep = slot;
            slot = nullptr;
            --it->second.live;
            dirty_ = true;
            keep->stop();
            break;
        }
    }
    if (!updating_) compact();
}

void ActionManager::removeActionByTag(int tag, Node* target) {
    auto it = targets_.find(target);
    if (it == targets_.end()) return;
    for (auto& slot : it->second.actions) {
        if (slot && slot->getTag() == tag) {
            removeAction(slot.get());
            return;
        }
    }
}

Action* ActionManager::getActionByTag(int tag, Node* target) const {
    auto it = targets_.find(target);
    if (it == targets_.end()) return nullptr;
    for (auto& slot : it->second.actions)
        if (slot && slot->getTag() == tag) return slot.get();
    return nullptr;
}

int ActionManager::getNumberOfRunningActionsInTarget(Node* target) const {
    auto it = targets_.find(target);
    return it == targets_.end() ? 0 : it->second.live;
}

void ActionManager::pauseTarget(Node* target) {
    auto it = targets_.find(target);
    if (it != targets_.end()) it->second.paused = true;
}

void ActionManager::resumeTarget(Node* target) {
    auto it = targets_.find(target);
    if (it != targets_.end()) it->second.paused = false;
}

void ActionManager::update(float dt) {
    if (updating_) return;  // no re-entrant frames
    if (dirty_) compact();
    updating_ = true;
    const size_t n = order_.size();
    for (size_t i = 0; i < n; ++i) {
        const auto [target, id] = order_[i];
        auto it = targets_.find(target);
        if (it == targets_.end() || it->second.id != id || it->second.paused) continue;
        // Actions added during this frame start stepping next frame.
        const size_t count = it->second.actions.size();
        for (size_t k = 0; k < count; ++k) {
            auto cur = targets_.find(target);
            if (cur == targets_.end() || cur->second.id != id || cur->second.paused) break;
            if (k >= cur->second.actions.size()) break;
            RefPtr<Action> a = cur->second.actions[k];
            if (!a) continue;
            a->step(dt);
            if (!a->isDone()) continue;
            // The step may have removed it (or the whole target) already.
            cur = targets_.find(target);
            if (cur == targets_.end() || cur->second.id != id) break;
            if (k < cur->second.actions.size() && cur->second.actions[k] == a) {
                cur->second.actions[k] = nullptr;
                --cur->second.live;
                dirty_ = true;
                a->stop();
            }
        }
    }
    updating_ = false;
    if (dirty_) compact();
}

void ActionManager::compact() {
    for (auto it = targets_.begin(); it != targets_.end();) {
        auto& acts = it->second.actions;
        acts.erase(
            std::remove_if(acts.begin(), acts.end(), [](const RefPtr<Action>& a) { return !a; }),
            acts.end());
        if (acts.empty())
            it = targets_.erase(it);
        else
            ++it;
    }
    order_.erase(std::remove_if(order_.begin(), order_.end(),
                                [this](const std::pair<Node*, uint64_t>& o) {
                                    auto it = targets_.find(o.first);
                                    return it == targets_.end() || it->second.id != o.second;
                                }),
                 order_.end());
    dirty_ = false;
}

size_t ActionManager::targetCount() const {
    size_t n = 0;
    for (auto& [t, e] : targets_)
        if (e.live > 0) ++n;
    return n;
}

void ActionManager::removeAllActions() {
    std::vector<Node*> all;
    for (auto& [t, e] : targets_) all.push_back(t);
    for (Node* t : all) removeAllActionsFromTarget(t);
    if (!updating_) compact();
}

}  // namespace engine
