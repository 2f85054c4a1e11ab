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

private:
    struct Entry {
        std::vector<RefPtr<Action>> actions;
        bool paused = false;
    };
    std::unordered_map<Node*, Entry> targets_;
    std::vector<Node*> order_;  // targets in the order they were first added
    bool updating_ = false;
};

}  // namespace engine
