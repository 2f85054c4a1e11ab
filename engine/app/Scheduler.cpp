/*
 * Runs per-node updates in priority order each frame, then the timers that have come due. While
 * updating_ is set, additions wait in the pending lists and removals only set a flag, so the loops
 * can use plain indices; the end of update() merges the former and compact() erases the latter.
 * counts_ holds the number of live updates and timers per target, and paused_ only keeps targets
 * that have a count.
 */
#include "engine/app/Scheduler.h"

#include <algorithm>

#include "engine/scene/Node.h"

namespace engine {

namespace {
// Float frame intervals never add up exactly; a timer this close to due fires now.
constexpr double kTolerance = 1e-4;
}  // namespace

void Scheduler::addCount(Node* target, int delta) {
    if (!target) return;
    int& c = counts_[target];
    c += delta;
    // With its last entry gone, a target also loses its paused state. c dangles after the erase.
    if (c <= 0) {
        counts_.erase(target);
        paused_.erase(target);
    }
}

void Scheduler::scheduleUpdate(Node* target, int priority) {
    if (!target) return;
    // A target has at most one live update. Scheduling it again only changes the priority and
    // keeps its original order number; the new priority takes effect at the next sort, which
    // happens at the start of a frame.
    for (auto* list : {&updates_, &pendingUpdates_}) {
        for (auto& e : *list) {
            if (e.target == target && !e.removed) {
                if (e.priority != priority) {
                    e.priority = priority;
                    updatesDirty_ = true;
                }
                return;
            }
        }
    }
    UpdateEntry e{target, priority, nextOrder_++};
    if (updating_) {
        pendingUpdates_.push_back(e);
    } else {
        updates_.push_back(e);
        updatesDirty_ = true;
    }
    addCount(target, 1);
}

void Scheduler::unscheduleUpdate(Node* target) {
    for (auto* list : {&updates_, &pendingUpdates_}) {
        for (auto& e : *list) {
            if (e.target == target && !e.removed) {
                e.removed = true;
                removedAny_ = true;
                addCount(target, -1);
            }
        }
    }
    if (!updating_) compact();
}

void Scheduler::schedule(std::function<void(float)> fn, Node* target, float interval, int repeat,
                         float delay, const std::string& key) {
    // Tested before unschedule(), so an empty function leaves an existing timer with this key in
    // place.
    if (!fn) return;
    unschedule(key, target);  // same key again replaces the timer
    Timer t{target,
            key,
            std::move(fn),
            std::max(0.0f, interval),
            std::max(0.0f, delay),
            repeat < 0 ? -1 : repeat};
    if (updating_)
        pendingTimers_.push_back(std::move(t));
    else
        timers_.push_back(std::move(t));
    addCount(target, 1);
}

void Scheduler::unschedule(const std::string& key, Node* target) {
    for (auto* list : {&timers_, &pendingTimers_}) {
        for (auto& t : *list) {
            // During a frame the timer is flagged, not erased, so a callback can unschedule its
            // own timer without destroying the function it is running in.
            if (!t.removed && t.target == target && t.key == key) {
                t.removed = true;
                removedAny_ = true;
                addCount(target, -1);
            }
        }
    }
    if (!updating_) compact();
}

void Scheduler::unscheduleAllForTarget(Node* target) {
    if (!target) return;
    paused_.erase(target);
    // No count means nothing live is scheduled, which saves walking the four lists.
    if (!counts_.count(target)) return;
    for (auto* list : {&updates_, &pendingUpdates_})
        for (auto& e : *list)
            if (e.target == target) e.removed = true;
    for (auto* list : {&timers_, &pendingTimers_})
        for (auto& t : *list)
            if (t.target == target) t.removed = true;
    counts_.erase(target);
    removedAny_ = true;
    if (!updating_) compact();
}

bool Scheduler::isScheduled(const std::string& key, Node* target) const {
    for (auto* list : {&timers_, &pendingTimers_})
        for (auto& t : *list)
            if (!t.removed && t.target == target && t.key == key) return true;
    return false;
}

void Scheduler::pauseTarget(Node* target) {
    // Pausing a target with nothing scheduled is ignored, so it does not affect entries added
    // later.
    if (target && counts_.count(target)) paused_.insert(target);
}

void Scheduler::resumeTarget(Node* target) {
    paused_.erase(target);
}

void Scheduler::update(float dt) {
    if (updating_) return;
    if (updatesDirty_) {
        std::stable_sort(updates_.begin(), updates_.end(),
                         [](const UpdateEntry& a, const UpdateEntry& b) {
                             // Lower priority values run first; equal ones run in the order they
                             // were scheduled.
                             if (a.priority != b.priority) return a.priority < b.priority;
                             return a.order < b.order;
                         });
        updatesDirty_ = false;
    }
    updating_ = true;
    // Nothing is appended to updates_ or timers_ during the loop, so indices stay valid.
    for (size_t i = 0; i < updates_.size(); ++i) {
        if (updates_[i].removed) continue;
        Node* target = updates_[i].target;
        if (!paused_.empty() && paused_.count(target)) continue;
        target->update(dt);
    }
    for (size_t i = 0; i < timers_.size(); ++i) {
        Timer& t = timers_[i];
        if (t.removed) continue;
        // A paused timer gathers no time, so it resumes with the wait it had left.
        if (t.target && !paused_.empty() && paused_.count(t.target)) continue;
        t.elapsed += dt;
        bool fired = false;
        // A long frame can fire a timer several times: with interval 0.1 and dt 0.25 it fires
        // twice and about 0.05 carries over to the next frame.
        while (!t.removed) {
            // The delay replaces the first interval instead of adding to it: delay 1 and interval
            // 0.5 fire at 1, 1.5 and 2 seconds.
            const double due = t.delayDone ? t.interval : (t.delay > 0 ? t.delay : t.interval);
            double arg;
            if (due <= 0) {
                // A zero interval fires at most once per frame. After a delayed first call, the
                // leftover time stays in elapsed and is passed on with the next frame.
                if (fired) break;
                arg = t.elapsed;
                t.elapsed = 0;
            } else {
                if (t.elapsed < due - kTolerance) break;
                // Firing within the tolerance leaves elapsed slightly negative, which lengthens
                // the next wait by the same amount, so the error does not build up.
                t.elapsed -= due;
                arg = due;
            }
            t.delayDone = true;
            fired = true;
            // repeat counts the calls after the first: 2 gives three calls, and -1 matches neither
            // branch and runs on. The last call is flagged before fn runs, so the callback sees
            // the key as free and can schedule it again.
            if (t.repeat == 0) {
                t.removed = true;
                removedAny_ = true;
                addCount(t.target, -1);
            } else if (t.repeat > 0) {
                --t.repeat;
            }
            t.fn(static_cast<float>(arg));
            if (due <= 0) break;
            // If the callback paused its own target, further calls due this frame wait in elapsed
            // until it is resumed.
            if (t.target && paused_.count(t.target)) break;
        }
    }
    updating_ = false;
    // Merged after both loops, so entries added during this frame first run in the next one. Those
    // unscheduled meanwhile still carry their flag and are erased by compact() below.
    if (!pendingUpdates_.empty()) {
        for (auto& e : pendingUpdates_) updates_.push_back(e);
        pendingUpdates_.clear();
        updatesDirty_ = true;
    }
    if (!pendingTimers_.empty()) {
        for (auto& t : pendingTimers_) timers_.push_back(std::move(t));
        pendingTimers_.clear();
    }
    compact();
}

// Callers must not run this during the loops in update(), since erasing shifts the indices.
void Scheduler::compact() {
    if (!removedAny_) return;
    updates_.erase(std::remove_if(updates_.begin(), updates_.end(),
                                  [](const UpdateEntry& e) { return e.removed; }),
                   updates_.end());
    timers_.erase(
        std::remove_if(timers_.begin(), timers_.end(), [](const Timer& t) { return t.removed; }),
        timers_.end());
    pendingUpdates_.erase(std::remove_if(pendingUpdates_.begin(), pendingUpdates_.end(),
                                         [](const UpdateEntry& e) { return e.removed; }),
                          pendingUpdates_.end());
    pendingTimers_.erase(std::remove_if(pendingTimers_.begin(), pendingTimers_.end(),
                                        [](const Timer& t) { return t.removed; }),
                         pendingTimers_.end());
    removedAny_ = false;
}

size_t Scheduler::timerCount() const {
    size_t n = 0;
    // Includes timers added during the current frame but not yet merged.
    for (auto* list : {&timers_, &pendingTimers_})
        for (auto& t : *list)
            if (!t.removed) ++n;
    return n;
}

void Scheduler::unscheduleAll() {
    // Flagged instead of cleared, because a callback may call this while update() is still walking
    // the lists. Timers without a target go too.
    for (auto* list : {&updates_, &pendingUpdates_})
        for (auto& e : *list) e.removed = true;
    for (auto* list : {&timers_, &pendingTimers_})
        for (auto& t : *list) t.removed = true;
    counts_.clear();
    paused_.clear();
    removedAny_ = true;
    if (!updating_) compact();
}

}  // namespace engine
