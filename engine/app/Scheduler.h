#pragma once
// Per-frame updates (ordered by priority, then registration) and timers. Safe to schedule or
// unschedule from inside a callback; changes take effect without disturbing the loop.
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace engine {

class Node;

class Scheduler {
  public:
    void scheduleUpdate(Node* target, int priority);
    void unscheduleUpdate(Node* target);
    // interval 0 = every frame; repeat -1 = forever (else that many extra runs); delay first.
    void schedule(std::function<void(float)> fn, Node* target, float interval, int repeat,
                  float delay, const std::string& key);
    void unschedule(const std::string& key, Node* target);
    void unscheduleAllForTarget(Node* target);
    bool isScheduled(const std::string& key, Node* target) const;
    void pauseTarget(Node* target);
    void resumeTarget(Node* target);
    // Timers and updates not tied to a node: target null.
    void update(float dt);
    size_t timerCount() const;
    // Drops every update and timer (Stage::reset).
    void unscheduleAll();

  private:
    struct UpdateEntry {
        Node* target;
        int priority;
        uint64_t order;
        bool removed = false;
    };
    struct Timer {
        Node* target;
        std::string key;
        std::function<void(float)> fn;
        double interval, delay;
        int repeat;  // remaining extra runs, -1 forever
        double elapsed = 0;
        bool delayDone = false;
        bool removed = false;
    };
    void addCount(Node* target, int delta);
    void compact();
    std::vector<UpdateEntry> updates_;
    std::vector<Timer> timers_;
    // Added while a frame runs; they join after it.
    std::vector<UpdateEntry> pendingUpdates_;
    std::vector<Timer> pendingTimers_;
    std::unordered_set<Node*> paused_;
    std::unordered_map<Node*, int> counts_;  // live entries per target, for quick cleanup
    uint64_t nextOrder_ = 1;
    bool updating_ = false;
    bool updatesDirty_ = false;
    bool removedAny_ = false;
};

}  // namespace engine
