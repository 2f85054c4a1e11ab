#pragma once
// Runs the actions of every node. Safe when a callback stops or starts actions or removes
// nodes while the manager is iterating: removals are applied after the loop, and a target
// that goes away mid-frame gets no further steps.
#include <unordered_map>
#include <vector>

#include "engine/actions/Action.h"

namespace engine {

class ActionManager {
  public:
    void addAction(const RefPtr<Action>& action, Node* target, bool paused);
    void removeAllActionsFromTarget(Node* target);
    void removeAction(Action* action);
    void removeActionByTag(int tag, Node* target);
    Action* getActionByTag(int tag, Node* target) const;
    int getNumberOfRunningActionsInTarget(Node* target) const;
    void pauseTarget(Node* target);
    void resumeTarget(Node* target);
    void update(float dt);
    size_t targetCount() const;
    // Drops every action (Stage::reset).
    void removeAllActions();

  private:
    struct Entry {
        std::vector<RefPtr<Action>> actions;  // null slots are removed after the loop
        bool paused = false;
        uint64_t id = 0;
        int live = 0;
    };
    void compact();
    std::unordered_map<Node*, Entry> targets_;
    // Targets in the order they were first added; the id tells a reused address apart.
    std::vector<std::pair<Node*, uint64_t>> order_;
    uint64_t nextId_ = 1;
    bool updating_ = false;
    bool dirty_ = false;
};

}  // namespace engine
