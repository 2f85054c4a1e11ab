#include "engine/physics/PhysicsWorld.h"

#include <chipmunk/chipmunk.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/physics/PhysicsBody.h"
#include "engine/scene/Scene.h"

namespace engine {

namespace {

// Fixed sub-step length: a 0.02 s frame is two steps, so fast items cannot pass through the
// thin walls and the result does not depend on how the frame time is cut.
constexpr float kSubStep = 0.01f;
// Beyond 0.1 s the sub-steps grow longer instead of more numerous: 0.5 s runs as 10 steps of 0.05.
constexpr int kMaxSubSteps = 10;

cpSpace* cs(void* s) {
    return static_cast<cpSpace*>(s);
}

// How much deeper than their closing speed over the step two shapes may meet and still count
// as having touched: the solver's own pushes move bodies a little too.
constexpr cpFloat kTouchSlop = 2.0;

// A new contact between two pass-through bodies is kept only when the simulation can have made
// it: the overlap is no deeper than their closing speed carried them in one step. Returning
// false makes Chipmunk ignore the pair until the shapes separate.
cpBool beginContact(cpArbiter* arb, cpSpace* space, cpDataPointer) {
    CP_ARBITER_GET_SHAPES(arb, sa, sb);
    const auto* a = static_cast<const PhysicsBody*>(cpShapeGetUserData(sa));
    const auto* b = static_cast<const PhysicsBody*>(cpShapeGetUserData(sb));
    if (!a || !b || !a->getPassThroughOverlaps() || !b->getPassThroughOverlaps()) return cpTrue;
    const cpContactPointSet set = cpArbiterGetContactPointSet(arb);
    cpFloat depth = 0;
    for (int i = 0; i < set.count; ++i) depth = std::max(depth, -set.points[i].distance);
    const cpVect closing =
        cpvsub(cpBodyGetVelocity(cpShapeGetBody(sa)), cpBodyGetVelocity(cpShapeGetBody(sb)));
    return depth <= cpvlength(closing) * cpSpaceGetCurrentTimeStep(space) + kTouchSlop;
}

}  // namespace

RefPtr<Scene> Scene::createWithPhysics() {
    RefPtr<Scene> s(new (std::nothrow) Scene());
    if (!s || !s->init()) return nullptr;
    RefPtr<PhysicsWorld> world = PhysicsWorld::create(s.get());
    if (!world) return nullptr;
    world->setGravity(Vec2(0, -98));
    s->setWorld(world, world.get());
    return s;
}

RefPtr<PhysicsWorld> PhysicsWorld::create(Scene* scene) {
    RefPtr<PhysicsWorld> w(new (std::nothrow) PhysicsWorld());
    if (!w) return nullptr;
    w->scene_ = scene;
    w->space_ = cpSpaceNew();
    if (!w->space_) return nullptr;
    cpSpaceSetGravity(cs(w->space_), cpv(0, -98));
    cpSpaceSetIterations(cs(w->space_), 10);
    cpSpaceAddDefaultCollisionHandler(cs(w->space_))->beginFunc = beginContact;
    return w;
}

PhysicsWorld::~PhysicsWorld() {
    // Bodies outlive the world when their nodes still hold them; take them all out first.
    while (!bodies_.empty()) removeBody(bodies_.back());
    if (space_) cpSpaceFree(cs(space_));
}

void PhysicsWorld::setGravity(const Vec2& g) {
    if (!std::isfinite(g.x) || !std::isfinite(g.y)) return;
    cpSpaceSetGravity(cs(space_), cpv(g.x, g.y));
}

Vec2 PhysicsWorld::getGravity() const {
    const cpVect g = cpSpaceGetGravity(cs(space_));
    return Vec2(static_cast<float>(g.x), static_cast<float>(g.y));
}

void PhysicsWorld::addBody(NodeBody* body) {
    if (auto* b = dynamic_cast<PhysicsBody*>(body)) addBody(b);
}

void PhysicsWorld::removeBody(NodeBody* body) {
    if (auto* b = dynamic_cast<PhysicsBody*>(body)) removeBody(b);
}

void PhysicsWorld::addBody(PhysicsBody* body) {
    if (!body || body->world_ == this || body->removed_ || !body->body_) return;
    // A Chipmunk body can be in one space at a time, so it leaves the old world first.
    if (body->world_) body->world_->removeBody(body);
    cpBody* b = static_cast<cpBody*>(body->body_);
    cpSpaceAddBody(cs(space_), b);
    for (void* s : body->shapes_) cpSpaceAddShape(cs(space_), static_cast<cpShape*>(s));
    // Set before placeAtNode, whose teleport reindexes a non-dynamic body's shapes through world_.
    body->world_ = this;
    body->placeAtNode();
    bodies_.push_back(body);
}

void PhysicsWorld::removeBody(PhysicsBody* body) {
    if (!body || body->world_ != this) return;
    for (void* s : body->shapes_) cpSpaceRemoveShape(cs(space_), static_cast<cpShape*>(s));
    cpSpaceRemoveBody(cs(space_), static_cast<cpBody*>(body->body_));
    body->world_ = nullptr;
    bodies_.erase(std::remove(bodies_.begin(), bodies_.end(), body), bodies_.end());
}

void PhysicsWorld::step(float dt) {
    // Written as a negated comparison so that NaN is rejected along with zero and negative values.
    if (!(dt > 0) || !std::isfinite(dt)) return;
    for (PhysicsBody* b : bodies_) b->syncFromNode(dt);
    // The small subtraction absorbs float error, so 0.02 / 0.01 landing just above 2 still gives 2
    // steps, not 3.
    const int n = std::clamp(static_cast<int>(std::ceil(dt / kSubStep - 1e-4f)), 1, kMaxSubSteps);
    const cpFloat sub = dt / n;
    for (int i = 0; i < n; ++i) cpSpaceStep(cs(space_), sub);
    for (PhysicsBody* b : bodies_) b->syncToNode();
}

}  // namespace engine
