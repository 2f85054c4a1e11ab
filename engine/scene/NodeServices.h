#pragma once
// What a node needs from the stage it is on: its timers, its actions, its event listeners,
// and the visible size a new scene or layer fills. The stage (engine/app) implements it, and
// physics (engine/physics) implements the body and world a node and a scene hold, so the
// scene graph depends on none of those modules.
//
// A node takes the services of the scene it enters; until it enters one, it uses the
// services of the stage that was installed (there is one stage per process).
#include <functional>
#include <string>

#include "engine/base/Math.h"
#include "engine/base/Ref.h"

namespace engine {

class Action;
class Node;

class NodeServices {
  public:
    virtual ~NodeServices() = default;

    // The services a node uses before it enters a scene; the stage installs itself.
    static NodeServices* installed() { return installed_; }
    static void install(NodeServices* services) { installed_ = services; }

    // --- timers ----------------------------------------------------------------------------
    virtual void scheduleUpdate(Node* target, int priority) = 0;
    virtual void unscheduleUpdate(Node* target) = 0;
    virtual void schedule(std::function<void(float)> fn, Node* target, float interval, int repeat,
                          float delay, const std::string& key) = 0;
    virtual void unschedule(const std::string& key, Node* target) = 0;
    virtual void unscheduleAllForTarget(Node* target) = 0;
    virtual bool isScheduled(const std::string& key, Node* target) const = 0;

    // --- actions ---------------------------------------------------------------------------
    virtual void addAction(const RefPtr<Action>& action, Node* target, bool paused) = 0;
    virtual void removeAllActionsFromTarget(Node* target) = 0;
    virtual void removeAction(Action* action) = 0;
    virtual void removeActionByTag(int tag, Node* target) = 0;
    virtual Action* getActionByTag(int tag, Node* target) const = 0;
    virtual int getNumberOfRunningActionsInTarget(Node* target) const = 0;

    // Actions and timers of one node stop and go together.
    virtual void pauseTarget(Node* target) = 0;
    virtual void resumeTarget(Node* target) = 0;

    // --- event listeners -------------------------------------------------------------------
    virtual void pauseListenersForNode(Node* node) = 0;
    virtual void resumeListenersForNode(Node* node) = 0;
    virtual void removeListenersForNode(Node* node) = 0;

    // --- screen ----------------------------------------------------------------------------
    virtual Size getVisibleSize() const = 0;

  private:
    static inline NodeServices* installed_ = nullptr;
};

// A node's physics body as the scene graph sees it (engine/physics's PhysicsBody).
class NodeBody : public Ref {
  public:
    virtual void attachToNode(Node* node) = 0;
    virtual bool isInWorld() const = 0;
};

// A scene's physics world as the scene graph sees it (engine/physics's PhysicsWorld).
class SceneWorld : public Ref {
  public:
    virtual void addBody(NodeBody* body) = 0;
    virtual void removeBody(NodeBody* body) = 0;
    virtual void step(float dt) = 0;
};

}  // namespace engine
