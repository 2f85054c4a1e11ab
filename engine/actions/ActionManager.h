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
        Node* target = nullptr;               // null once the entry is dropped
        std::vector<RefPtr<Action>> actions;  // null slots are removed after the loop
        bool paused = false;
        int live = 0;
    };
    Entry* find(Node* target);
    const Entry* find(Node* target) const;
    void compact();
    // Entries in the order their targets were first added; the frame walks this vector
    // without hashing. index_ finds a target's entry.
    std::vector<Entry> entries_;
    std::unordered_map<Node*, size_t> index_;
    bool updating_ = false;
    bool dirty_ = false;
};

}  // namespace engine
