#pragma once
// A body attached to one node. Construction parameters in PhysicsMaterial.
#include <vector>
#include "engine/base/Math.h"

#include "engine/base/Ref.h"
#include "engine/scene/NodeServices.h"

namespace engine {

class Node;
class PhysicsWorld;

struct PhysicsMaterial {
    float density = 0.1f;
    float restitution = 0.5f;
    float friction = 0.5f;
    PhysicsMaterial() = default;
    PhysicsMaterial(float d, float r, float f) : density(d), restitution(r), friction(f) {}
};

class PhysicsBody : public NodeBody {
  public:
    // A static frame of four segments around a box of the given size centred on the node.
    [[nodiscard]] static RefPtr<PhysicsBody> createEdgeBox(
        const Size& size, const PhysicsMaterial& m = PhysicsMaterial(), float borderWidth = 1.0f,
        Vec2 offset = {});
    // A solid box (static unless setDynamic(true)).
    [[nodiscard]] static RefPtr<PhysicsBody> createBox(const Size& size,
                                                       const PhysicsMaterial& m = PhysicsMaterial(),
                                                       Vec2 offset = {});
    [[nodiscard]] static RefPtr<PhysicsBody> createCircle(
        float radius, const PhysicsMaterial& m = PhysicsMaterial(), Vec2 offset = {});
    ~PhysicsBody() override;

    void setDynamic(bool d);
    bool isDynamic() const { return dynamic_; }
    void setRotationEnable(bool e);
    bool isRotationEnabled() const { return rotationEnabled_; }
    void setGravityEnable(bool e);
    bool isGravityEnabled() const { return gravityEnabled_; }
    void setCollisionBitmask(int mask);
    int getCollisionBitmask() const { return collisionMask_; }
    void setCategoryBitmask(int mask);
    int getCategoryBitmask() const { return categoryMask_; }
    void setContactTestBitmask(int mask) { contactMask_ = mask; }
    // Two bodies that both have this and come to overlap without the simulation having moved
    // them into each other (placed, carried by an action, or their collision switched on while
    // inside one another) pass through each other until they are apart, instead of being
    // shoved apart at once. Bodies the simulation brings together still collide.
    void setPassThroughOverlaps(bool pass) { passThroughOverlaps_ = pass; }
    bool getPassThroughOverlaps() const { return passThroughOverlaps_; }
    void setVelocity(const Vec2& v);
    Vec2 getVelocity() const;
    void setAngularVelocity(float w);
    void setMass(float m);
    float getMass() const;
    void applyImpulse(const Vec2& impulse);
    void applyForce(const Vec2& force);
    // Takes the body out of its world (the node keeps it).
    void removeFromWorld();
    bool isInWorld() const override { return world_ != nullptr; }
    // True once removeFromWorld was called: the world does not take the body back.
    bool isRemovedFromWorld() const { return removed_; }
    // Where the body is in world space (its node's anchor point while they are in step).
    Vec2 getPosition() const;

    Node* getNode() const { return node_; }
    // Used by Node and PhysicsWorld.
    void attachToNode(Node* node) override { node_ = node; }
    void addToWorld(PhysicsWorld* world);
    void syncFromNode();  // before the step
    // Before a step of dt: a moved non-dynamic body gets the velocity that carries it to its
    // node over the step (so it pushes dynamic bodies); dt 0 places it at once.
    void syncFromNode(float dt);
    void syncToNode();  // after the step
    // Puts the body where its node is now (used when the body enters a world).
    void placeAtNode();

  private:
    PhysicsBody() = default;
    friend class PhysicsWorld;
    void build();
    float area() const;
    void updateMass();
    void applyFilter();
    void teleport(Vec2 worldPos, float worldRotationDegrees);
    enum class Shape { EdgeBox, Box, Circle } shape_ = Shape::Box;
    Size size_;
    float radius_ = 0, border_ = 1;
    Vec2 offset_;
    PhysicsMaterial material_;
    bool dynamic_ = true;
    bool rotationEnabled_ = true;
    bool gravityEnabled_ = true;
    int collisionMask_ = -1, categoryMask_ = -1, contactMask_ = 0;
    Node* node_ = nullptr;
    PhysicsWorld* world_ = nullptr;
    void* body_ = nullptr;       // cpBody*
    std::vector<void*> shapes_;  // cpShape*
    Vec2 lastNodePosition_;
    float lastNodeRotation_ = 0;
    bool removed_ = false;
    bool passThroughOverlaps_ = false;
    float massOverride_ = 0;
};

}  // namespace engine
