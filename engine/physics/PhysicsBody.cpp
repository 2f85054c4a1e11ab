/*
 * Ties one Chipmunk body to a scene node. The factories store sanitised geometry and call build
 * once, which makes the Chipmunk body and shapes; later setters write through to those objects.
 * Within a world step, syncFromNode carries the node's pose to the body, the space moves, and
 * syncToNode carries a dynamic body's pose back. Both share lastNodePosition_ and
 * lastNodeRotation_, which tell a node moved by code from one moved by the simulation. Nodes
 * measure clockwise degrees and Chipmunk counter-clockwise radians, so angles change sign and unit
 * at each crossing.
 */
#include "engine/physics/PhysicsBody.h"

#include <chipmunk/chipmunk.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Node.h"

namespace engine {

namespace {

constexpr float kPi = 3.14159265358979f;
// Chipmunk's debug build aborts on degenerate shapes and non-finite values, so every size and
// number handed to it is clamped first.
constexpr float kMinExtent = 0.01f;
// Replaces a zero, negative or non-finite mass, since a dynamic Chipmunk body needs a positive
// one.
constexpr float kMinMass = 1e-6f;
// A non-dynamic body jumping further than this in one frame is placed, not swept.
constexpr float kMaxSweep = 200.0f;

cpBody* cp(void* b) {
    return static_cast<cpBody*>(b);
}

bool finite(float v) {
    return std::isfinite(v);
}
bool finite(Vec2 v) {
    return std::isfinite(v.x) && std::isfinite(v.y);
}

// Folds a size into the accepted range: -20 becomes 20, while 0, NaN and infinity become 0.01.
float extent(float v) {
    return finite(v) ? std::max(std::fabs(v), kMinExtent) : kMinExtent;
}

// Collisions need (a.category & b.mask) and (b.category & a.mask), as cpShapeFilter does; the
// game's masks are 32-bit ints where -1 means "everything".
cpShapeFilter filterFor(int category, int mask) {
    // Going through uint32_t turns -1 into 0xFFFFFFFF, all 32 bits set. CP_NO_GROUP leaves the
    // decision to the masks alone.
    return cpShapeFilterNew(CP_NO_GROUP, static_cast<cpBitmask>(static_cast<uint32_t>(category)),
                            static_cast<cpBitmask>(static_cast<uint32_t>(mask)));
}

void noGravityVelocity(cpBody* body, cpVect, cpFloat damping, cpFloat dt) {
    // Delegating with zero gravity keeps the stock handling of damping and applied forces.
    cpBodyUpdateVelocity(body, cpvzero, damping, dt);
}

// Adds up the rotations from the node to the root, so 30 degrees under a parent at 45 gives 75.
// Scale in the chain does not enter the sum.
float worldRotation(const Node* n) {
    float r = 0;
    for (; n; n = n->getParent()) r += n->getRotation();
    return r;
}

Vec2 worldPositionOf(const Node* n) {
    const Node* p = n->getParent();
    return p ? p->convertToWorldSpace(n->getPosition()) : n->getPosition();
}

}  // namespace

void Node::setPhysicsBody(const RefPtr<PhysicsBody>& body) {
    setBody(body, body.get());
}

RefPtr<PhysicsBody> PhysicsBody::createEdgeBox(const Size& size, const PhysicsMaterial& m,
                                               float borderWidth, Vec2 offset) {
    RefPtr<PhysicsBody> b(new (std::nothrow) PhysicsBody());
    if (!b) return nullptr;
    b->shape_ = Shape::EdgeBox;
    b->size_ = Size(extent(size.width), extent(size.height));
    b->border_ = finite(borderWidth) ? std::max(borderWidth, 0.0f) : 1.0f;
    b->offset_ = finite(offset) ? offset : Vec2();
    b->material_ = m;
    // build reads dynamic_, whose default is true, so it has to be set before that call.
    b->dynamic_ = false;
    b->build();
    return b;
}

RefPtr<PhysicsBody> PhysicsBody::createBox(const Size& size, const PhysicsMaterial& m,
                                           Vec2 offset) {
    RefPtr<PhysicsBody> b(new (std::nothrow) PhysicsBody());
    if (!b) return nullptr;
    b->shape_ = Shape::Box;
    b->size_ = Size(extent(size.width), extent(size.height));
    b->offset_ = finite(offset) ? offset : Vec2();
    b->material_ = m;
    b->dynamic_ = false;
    b->build();
    return b;
}

RefPtr<PhysicsBody> PhysicsBody::createCircle(float radius, const PhysicsMaterial& m, Vec2 offset) {
    RefPtr<PhysicsBody> b(new (std::nothrow) PhysicsBody());
    if (!b) return nullptr;
    b->shape_ = Shape::Circle;
    b->radius_ = extent(radius);
    b->size_ = Size(b->radius_ * 2, b->radius_ * 2);
    b->offset_ = finite(offset) ? offset : Vec2();
    b->material_ = m;
    // Unlike the two box factories, a circle starts dynamic, so build also works out its mass.
    b->dynamic_ = true;
    b->build();
    return b;
}

void PhysicsBody::build() {
    // The mass of 1 and the infinite moment are placeholders that updateMass replaces at the end
    // of build.
    cpBody* body = dynamic_ ? cpBodyNew(1.0, INFINITY) : cpBodyNewKinematic();
    body_ = body;
    cpBodySetUserData(body, this);
    const cpVect o = cpv(offset_.x, offset_.y);
    const float hw = size_.width / 2, hh = size_.height / 2;
    switch (shape_) {
        case Shape::EdgeBox: {
            // Four segments of the border width; each segment's radius is half of it.
            const cpVect c[4] = {cpvadd(o, cpv(-hw, -hh)), cpvadd(o, cpv(hw, -hh)),
                                 cpvadd(o, cpv(hw, hh)), cpvadd(o, cpv(-hw, hh))};
            // Segment i runs from corner i to the next, wrapping from 3 to 0 to close the frame. A
            // border of 4 gives radius 2, so the wall reaches 2 units to either side of the box
            // line.
            for (int i = 0; i < 4; ++i)
                shapes_.push_back(cpSegmentShapeNew(body, c[i], c[(i + 1) % 4], border_ / 2));
            break;
        }
        case Shape::Box: {
            const cpBB bb = cpBBNew(o.x - hw, o.y - hh, o.x + hw, o.y + hh);
            shapes_.push_back(cpBoxShapeNew2(body, bb, 0));
            break;
        }
        case Shape::Circle:
            shapes_.push_back(cpCircleShapeNew(body, radius_, o));
            break;
    }
    for (void* s : shapes_) {
        cpShape* sh = static_cast<cpShape*>(s);
        cpShapeSetUserData(sh, this);
        cpShapeSetElasticity(sh, finite(material_.restitution) ? material_.restitution : 0);
        cpShapeSetFriction(sh, finite(material_.friction) ? material_.friction : 0);
        cpShapeSetFilter(sh, filterFor(categoryMask_, collisionMask_));
    }
    if (dynamic_) updateMass();
}

float PhysicsBody::area() const {
    switch (shape_) {
        case Shape::Circle:
            return kPi * radius_ * radius_;
        case Shape::Box:
        case Shape::EdgeBox:
            // An edge box counts as its full rectangle, not just its frame, when density is turned
            // into mass.
            return size_.width * size_.height;
    }
    return 0;
}

void PhysicsBody::updateMass() {
    cpBody* body = cp(body_);
    if (!body || cpBodyGetType(body) != CP_BODY_TYPE_DYNAMIC) return;
    // With density 0.1, a circle of radius 10 has an area of about 314 and a mass of about 31.4. A
    // mass given through setMass takes precedence.
    float mass = massOverride_ > 0 ? massOverride_ : material_.density * area();
    if (!finite(mass) || mass < kMinMass) mass = kMinMass;
    cpBodySetMass(body, mass);
    // An infinite moment means contacts cannot turn the body; it stays so when rotation is off or
    // the computed moment is unusable.
    float moment = INFINITY;
    if (rotationEnabled_) {
        const cpVect o = cpv(offset_.x, offset_.y);
        moment = shape_ == Shape::Circle
                     ? static_cast<float>(cpMomentForCircle(mass, 0, radius_, o))
                     : static_cast<float>(cpMomentForBox(mass, size_.width, size_.height));
        if (!finite(moment) || moment <= 0) moment = INFINITY;
    }
    cpBodySetMoment(body, moment);
}

PhysicsBody::~PhysicsBody() {
    // The world must let go first, because removeBody still hands the shapes and the body to the
    // space.
    if (world_) world_->removeBody(this);
    for (void* s : shapes_) cpShapeFree(static_cast<cpShape*>(s));
    if (body_) cpBodyFree(cp(body_));
}

void PhysicsBody::setDynamic(bool d) {
    if (d == dynamic_) return;
    dynamic_ = d;
    // The type has to change before updateMass, which returns early for a body that is not
    // dynamic.
    cpBodySetType(cp(body_), d ? CP_BODY_TYPE_DYNAMIC : CP_BODY_TYPE_KINEMATIC);
    if (d) updateMass();
    // Clears the sweep velocity syncFromNode may have left on a kinematic body, which would
    // otherwise carry on as free motion once it is dynamic.
    cpBodySetVelocity(cp(body_), cpvzero);
    cpBodySetAngularVelocity(cp(body_), 0);
}

void PhysicsBody::setRotationEnable(bool e) {
    rotationEnabled_ = e;
    updateMass();
    if (!e && dynamic_) cpBodySetAngularVelocity(cp(body_), 0);
}

void PhysicsBody::setGravityEnable(bool e) {
    gravityEnabled_ = e;
    cpBodySetVelocityUpdateFunc(cp(body_), e ? cpBodyUpdateVelocity : noGravityVelocity);
}

void PhysicsBody::setCollisionBitmask(int mask) {
    collisionMask_ = mask;
    applyFilter();
}

void PhysicsBody::setCategoryBitmask(int mask) {
    categoryMask_ = mask;
    applyFilter();
}

void PhysicsBody::applyFilter() {
    for (void* s : shapes_)
        cpShapeSetFilter(static_cast<cpShape*>(s), filterFor(categoryMask_, collisionMask_));
}

void PhysicsBody::setVelocity(const Vec2& v) {
    // A kinematic body's velocity belongs to syncFromNode, which rewrites it before each step, so
    // outside values are dropped.
    if (!dynamic_ || !finite(v)) return;
    cpBodySetVelocity(cp(body_), cpv(v.x, v.y));
}

Vec2 PhysicsBody::getVelocity() const {
    const cpVect v = cpBodyGetVelocity(cp(body_));
    return Vec2(static_cast<float>(v.x), static_cast<float>(v.y));
}

void PhysicsBody::setAngularVelocity(float w) {
    if (!dynamic_ || !rotationEnabled_ || !finite(w)) return;
    // Chipmunk turns counter-clockwise for positive values; node rotation is clockwise.
    cpBodySetAngularVelocity(cp(body_), -w * kPi / 180);
}

void PhysicsBody::setMass(float m) {
    if (!finite(m) || m <= 0) return;
    // The override is kept while the body is not dynamic and takes effect when it becomes so. Zero
    // is refused, so there is no return to the density-based mass.
    massOverride_ = m;
    updateMass();
}

float PhysicsBody::getMass() const {
    if (!dynamic_) return INFINITY;
    return static_cast<float>(cpBodyGetMass(cp(body_)));
}

void PhysicsBody::applyImpulse(const Vec2& impulse) {
    if (!dynamic_ || !finite(impulse)) return;
    // Vector and point are both in body coordinates, so the push turns with the body: after a
    // quarter turn counter-clockwise, (10, 0) pushes along world +y.
    cpBodyApplyImpulseAtLocalPoint(cp(body_), cpv(impulse.x, impulse.y), cpvzero);
}

void PhysicsBody::applyForce(const Vec2& force) {
    if (!dynamic_ || !finite(force)) return;
    cpBodyApplyForceAtLocalPoint(cp(body_), cpv(force.x, force.y), cpvzero);
}

void PhysicsBody::removeFromWorld() {
    // Set even without a world, so that a later PhysicsWorld::addBody still refuses the body.
    removed_ = true;
    if (world_) world_->removeBody(this);
}

void PhysicsBody::addToWorld(PhysicsWorld* world) {
    // The explicit way back after removeFromWorld.
    removed_ = false;
    // addBody refuses a body marked as removed, so the flag has to be cleared before this call. A
    // null world only clears the flag.
    if (world) world->addBody(this);
}

Vec2 PhysicsBody::getPosition() const {
    const cpVect p = cpBodyGetPosition(cp(body_));
    return Vec2(static_cast<float>(p.x), static_cast<float>(p.y));
}

void PhysicsBody::teleport(Vec2 worldPos, float worldRotationDegrees) {
    cpBody* body = cp(body_);
    if (finite(worldPos)) cpBodySetPosition(body, cpv(worldPos.x, worldPos.y));
    if (finite(worldRotationDegrees)) cpBodySetAngle(body, -worldRotationDegrees * kPi / 180);
    if (!dynamic_ && world_)
        cpSpaceReindexShapesForBody(static_cast<cpSpace*>(world_->space()), body);
}

void PhysicsBody::syncFromNode() {
    syncFromNode(0);
}

void PhysicsBody::syncFromNode(float dt) {
    if (!node_ || !body_) return;
    if (!dynamic_) {
        // Non-dynamic bodies are kinematic: given the velocity that carries them to their
        // node's place over the coming step, they push what lies in their way.
        const Vec2 wp = worldPositionOf(node_);
        const float wr = worldRotation(node_);
        cpBody* body = cp(body_);
        const cpVect cur = cpBodyGetPosition(body);
        const float curRot = static_cast<float>(-cpBodyGetAngle(body) * 180 / kPi);
        const Vec2 d(wp.x - static_cast<float>(cur.x), wp.y - static_cast<float>(cur.y));
        const float turn = wr - curRot;
        const bool moved = d.x != 0 || d.y != 0 || turn != 0;
        if (moved && dt > 0 && finite(d) && finite(turn) && d.length() <= kMaxSweep) {
            // A move of 5 units with a dt of 0.02 gives 250 per second. The world's sub-steps add
            // up to dt, so the body arrives as the step ends.
            cpBodySetVelocity(body, cpv(d.x / dt, d.y / dt));
            cpBodySetAngularVelocity(body, -turn * kPi / 180 / dt);
        } else {
            // Without this reset, a body whose node has stopped would drift on at its last sweep
            // velocity. A dt of 0, a long jump or a non-finite distance also lands here.
            cpBodySetVelocity(body, cpvzero);
            cpBodySetAngularVelocity(body, 0);
            if (moved) teleport(wp, wr);
        }
        lastNodePosition_ = node_->getPosition();
        lastNodeRotation_ = node_->getRotation();
        return;
    }
    // A dynamic body follows its node only where code or an action moved the node since the
    // last step; otherwise the simulation owns the position.
    const bool moved = !(node_->getPosition() == lastNodePosition_);
    // These are local values, so a moved parent goes unnoticed here; syncToNode then rewrites the
    // node's local position to keep it with the body.
    const bool turned = node_->getRotation() != lastNodeRotation_;
    if (moved || turned) {
        const cpVect cur = cpBodyGetPosition(cp(body_));
        const Vec2 wp = moved ? worldPositionOf(node_)
                              : Vec2(static_cast<float>(cur.x), static_cast<float>(cur.y));
        // Only the changed part comes from the node: a pure move keeps the simulated angle, and a
        // pure turn keeps the simulated position. With rotation disabled, the node's angle is used
        // in both cases.
        const float wr = turned || !rotationEnabled_
                             ? worldRotation(node_)
                             : static_cast<float>(-cpBodyGetAngle(cp(body_)) * 180 / kPi);
        teleport(wp, wr);
        lastNodePosition_ = node_->getPosition();
        lastNodeRotation_ = node_->getRotation();
    }
}

void PhysicsBody::syncToNode() {
    if (!node_ || !body_ || !dynamic_) return;
    const cpVect p = cpBodyGetPosition(cp(body_));
    const Vec2 wp(static_cast<float>(p.x), static_cast<float>(p.y));
    if (!finite(wp)) return;
    const Node* parent = node_->getParent();
    node_->setPosition(parent ? parent->convertToNodeSpace(wp) : wp);
    if (rotationEnabled_) {
        // The body's angle is a world angle, so the ancestors' share comes off: 75 degrees under a
        // parent at 30 leaves 45 for the node.
        const float parentRot = parent ? worldRotation(parent) : 0;
        const float deg = static_cast<float>(-cpBodyGetAngle(cp(body_)) * 180 / kPi) - parentRot;
        if (finite(deg)) node_->setRotation(deg);
    }
    // Read back from the node, so the next syncFromNode compares against what the node really
    // holds and does not mistake this write for a move by code.
    lastNodePosition_ = node_->getPosition();
    lastNodeRotation_ = node_->getRotation();
}

void PhysicsBody::placeAtNode() {
    if (!node_ || !body_) return;
    teleport(worldPositionOf(node_), worldRotation(node_));
    // Recording the pose here keeps the first syncFromNode after entering a world from seeing a
    // move.
    lastNodePosition_ = node_->getPosition();
    lastNodeRotation_ = node_->getRotation();
}

}  // namespace engine
