/*
 * Steps the actions of unpaused targets once per update(), walking entries_ in order, while index_
 * maps a target to its position there. Removing an action only empties its slot and removing a
 * target only nulls its entry; both set dirty_. compact() later closes the gaps and rewrites the
 * positions. It does nothing while updating_ is set, so positions held by the running loop stay
 * valid.
 */
#include "engine/actions/ActionManager.h"

#include <algorithm>

namespace engine {

ActionManager::Entry* ActionManager::find(Node* target) {
    auto it = index_.find(target);
    if (it == index_.end()) return nullptr;
    Entry& e = entries_[it->second];
    return e.target == target ? &e : nullptr;
}

const ActionManager::Entry* ActionManager::find(Node* target) const {
    auto it = index_.find(target);
    if (it == index_.end()) return nullptr;
    const Entry& e = entries_[it->second];
    return e.target == target ? &e : nullptr;
}

void ActionManager::addAction(const RefPtr<Action>& action, Node* target, bool paused) {
    if (!action || !target) return;
    Entry* e = find(target);
    if (!e) {
        Entry fresh;
        fresh.target = target;
        // The paused argument counts only for a new entry; a target that already has one keeps its
        // current state.
        fresh.paused = paused;
        index_[target] = entries_.size();
        entries_.push_back(std::move(fresh));
        e = &entries_.back();
    }
    e->actions.push_back(action);
    ++e->live;
    // Comes last because startWithTarget is virtual and could add targets, which may grow entries_
    // and leave e dangling.
    action->startWithTarget(target);
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    Entry* e = find(target);
    if (!e) return;
    // Take them out first: stop() of one may call back into the manager.
    std::vector<RefPtr<Action>> stopped;
    stopped.swap(e->actions);
    e->live = 0;
    e->target = nullptr;
    // With the index cleared now, an action added to this target later in the frame gets a new
    // entry at the end, which the running loop does not reach.
    index_.erase(target);
    dirty_ = true;
    for (auto& a : stopped)
        if (a) a->stop();
}

void ActionManager::removeAction(Action* action) {
    if (!action) return;
    // Action::stop() clears the target, and find() has no entry for null, so removing a stopped
    // action again does nothing.
    Entry* e = find(action->getTarget());
    if (!e) return;
    for (auto& slot : e->actions) {
        if (slot.get() == action) {
            RefPtr<Action> keep = std::move(slot);
            slot = nullptr;
            --e->live;
            dirty_ = true;
            keep->stop();
            break;
        }
    }
}

void ActionManager::removeActionByTag(int tag, Node* target) {
    Entry* e = find(target);
    if (!e) return;
    for (auto& slot : e->actions) {
        if (slot && slot->getTag() == tag) {
            removeAction(slot.get());
            return;
        }
    }
}

Action* ActionManager::getActionByTag(int tag, Node* target) const {
    const Entry* e = find(target);
    if (!e) return nullptr;
    for (auto& slot : e->actions)
        if (slot && slot->getTag() == tag) return slot.get();
    return nullptr;
}

int ActionManager::getNumberOfRunningActionsInTarget(Node* target) const {
    // live leaves out emptied slots still waiting for compact() but includes paused actions.
    const Entry* e = find(target);
    return e ? e->live : 0;
}

void ActionManager::pauseTarget(Node* target) {
    if (Entry* e = find(target)) e->paused = true;
}

void ActionManager::resumeTarget(Node* target) {
    if (Entry* e = find(target)) e->paused = false;
}

void ActionManager::update(float dt) {
    if (updating_) return;  // no re-entrant frames
    if (dirty_) compact();
    updating_ = true;
    // Targets and actions added during this frame start stepping next frame. Callbacks may
    // grow entries_, so it is indexed afresh after every step.
    const size_t n = entries_.size();
    for (size_t i = 0; i < n; ++i) {
        Node* target = entries_[i].target;
        if (!target || entries_[i].paused) continue;
        const size_t count = entries_[i].actions.size();
        for (size_t k = 0; k < count; ++k) {
            Entry& e = entries_[i];
            // An earlier callback may have dropped or paused the target; its remaining actions
            // then get no step this frame.
            if (e.target != target || e.paused) break;
            Action* a = e.actions[k].get();
            if (!a) continue;
            RefPtr<Action> keep(a);  // a callback may remove it
            a->step(dt);
            if (!a->isDone()) continue;
            Entry& after = entries_[i];
            if (after.target != target) break;
            // If the callback already removed this action, its slot is null and live was reduced
            // then, so it must not be reduced twice.
            if (after.actions[k].get() == a) {
                after.actions[k] = nullptr;
                --after.live;
                dirty_ = true;
                a->stop();
            }
        }
    }
    updating_ = false;
    if (dirty_) compact();
}

void ActionManager::compact() {
    if (updating_) return;
    size_t out = 0;
    for (size_t i = 0; i < entries_.size(); ++i) {
        Entry& e = entries_[i];
        if (!e.target) continue;
        e.actions.erase(std::remove_if(e.actions.begin(), e.actions.end(),
                                       [](const RefPtr<Action>& a) { return !a; }),
                        e.actions.end());
        // Dropping an empty entry also forgets its paused state.
        if (e.actions.empty()) {
            index_.erase(e.target);
            continue;
        }
        // Survivors slide down in order: with A, a dropped entry and C, C moves from 2 to 1 and
        // index_ follows.
        if (out != i) {
            entries_[out] = std::move(e);
            index_[entries_[out].target] = out;
        }
        ++out;
    }
    entries_.resize(out);
    dirty_ = false;
}

size_t ActionManager::targetCount() const {
    size_t n = 0;
    for (auto& e : entries_)
        if (e.target && e.live > 0) ++n;
    return n;
}

void ActionManager::removeAllActions() {
    // Collected first because stop() may change entries_ while targets are being removed.
    std::vector<Node*> all;
    for (auto& e : entries_)
        if (e.target) all.push_back(e.target);
    for (Node* t : all) removeAllActionsFromTarget(t);
    compact();
}

}  // namespace engine
