#pragma once
// The physics of a scene, over Chipmunk2D. Bodies are attached to nodes
// (Node::setPhysicsBody). Each step: a node moved by code or actions carries its body along
// (kinematic sync before the step), the space steps, then dynamic bodies move their nodes.
// Chipmunk multiplies the two shapes' elasticities and frictions on contact.
#include <vector>

#include "engine/base/Math.h"
#include "engine/base/Ref.h"
#include "engine/scene/NodeServices.h"

namespace engine {

class Node;
class PhysicsBody;
class Scene;

class PhysicsWorld : public SceneWorld {
  public:
    [[nodiscard]] static RefPtr<PhysicsWorld> create(Scene* scene);
    ~PhysicsWorld() override;
    void setGravity(const Vec2& g);
    Vec2 getGravity() const;
    // Steps the space by dt (fixed sub-steps inside).
    void step(float dt) override;
    // Bodies of running nodes are in the space; the stage keeps this list current. addBody
    // places the body at its node and ignores bodies taken out by removeFromWorld (their way
    // back is PhysicsBody::addToWorld); both are no-ops when repeated.
    void addBody(PhysicsBody* body);
    void removeBody(PhysicsBody* body);
    // The scene graph's calls: the bodies it holds are PhysicsBody ones.
    void addBody(NodeBody* body) override;
    void removeBody(NodeBody* body) override;
    size_t bodyCount() const { return bodies_.size(); }
    void* space() const { return space_; }  // cpSpace*

  private:
    PhysicsWorld() = default;
    void* space_ = nullptr;
    Scene* scene_ = nullptr;
    std::vector<PhysicsBody*> bodies_;
};

}  // namespace engine
