/*
 * Drives the physics world through a running scene and checks where nodes and bodies end up after
 * a known stretch of simulated time. PhysicsTest::SetUp creates the scene and starts it on the
 * stage, place brings a body in by way of a node, and run advances the main loop in steps of 0.02
 * s. Expected values follow from radii, distances and speeds, with some slack for contacts. Tables
 * of cases cover restitution, bitmasks and overlaps; the other tests take one behaviour each.
 */
#include <cmath>

#include "FxTestSupport.h"
#include "engine/actions/Action.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Scene.h"

using namespace engine;

namespace {

class PhysicsTest : public fxtest::FxTest {
  protected:
    void SetUp() override {
        // The base SetUp resets the stage, so it has to come before the scene is started or the
        // scene would be dropped again.
        FxTest::SetUp();
        scene_ = Scene::createWithPhysics();
        // A fatal failure in SetUp also keeps the test body from running with a null scene or
        // world.
        ASSERT_TRUE(scene_);
        world_ = scene_->getPhysicsWorld();
        ASSERT_NE(world_, nullptr);
        Stage::instance().runWithScene(scene_);
    }
    void run(float seconds) {
        // Rounding instead of truncating keeps a quotient just under a whole number from losing a
        // step: 0.6 s is 30 steps, 0.5 s is 25.
        for (int i = 0; i < static_cast<int>(std::lround(seconds / 0.02f)); ++i)
            Stage::instance().mainLoop(0.02f);
    }
    // A node carrying `body`, added to the running scene at p.
    RefPtr<Node> place(const RefPtr<PhysicsBody>& body, Vec2 p) {
        RefPtr<Node> n = Node::create();
        // The position is set before the node joins the scene, so the simulation starts with the
        // body at p and not at the origin.
        n->setPosition(p);
        n->setPhysicsBody(body);
        scene_->addChild(n);
        return n;
    }
    RefPtr<Scene> scene_;
    // Plain pointer obtained from scene_; it is of no use once the scene is gone, which is why the
    // teardown test clears both.
    PhysicsWorld* world_ = nullptr;
};

TEST_F(PhysicsTest, DynamicCircleRisesUnderUpwardGravityAndStaysInsideTheEdgeBox) {
    world_->setGravity(Vec2(0, 400));
    // Centred on (300, 200), the box spans x from 0 to 600 and y from 0 to 400.
    place(PhysicsBody::createEdgeBox(Size(600, 400), PhysicsMaterial(200, 200, 200), 1),
          Vec2(300, 200));
    auto ballBody = PhysicsBody::createCircle(20, PhysicsMaterial(200, 0, 0));
    ballBody->setRotationEnable(false);
    RefPtr<Node> ball = place(ballBody, Vec2(300, 60));
    ASSERT_TRUE(ballBody->isInWorld());

    run(0.5f);
    const float early = ball->getPositionY();
    EXPECT_GT(early, 60.0f);
    float highest = 0;
    // 200 single steps make 4 s, and looking after each one catches a ball that slips through the
    // wall and comes back.
    for (int i = 0; i < 200; ++i) {
        run(0.02f);
        highest = std::max(highest, ball->getPositionY());
    }
    // The top wall is at y = 400 and the wall is 1 point thick: the ball rests against it.
    EXPECT_LE(highest, 400.0f - 20.0f + 1.0f);
    // The top wall at 400 less the radius of 20 gives 380; the tolerance takes in the wall's
    // thickness.
    EXPECT_NEAR(ball->getPositionY(), 380.0f, 1.5f);
    EXPECT_NEAR(ball->getPositionX(), 300.0f, 0.5f);
    EXPECT_EQ(ball->getRotation(), 0.0f);
}

// Restitution of the floor and of the falling item, and whether the pair should bounce.
struct BounceCase {
    float wall, item;
    bool bounces;
};

class RestitutionTest : public PhysicsTest, public ::testing::WithParamInterface<BounceCase> {};

// The floor's top is at y = 20, so the circle of radius 10 touches it at 30, after 70 units at 300
// per second. With a product of 0.9 it then climbs at 270 for about 0.37 s, to roughly 130, well
// clear of both limits. With a product of 0 it stays at 30.
TEST_P(RestitutionTest, ShapesMultiplyTheirRestitution) {
    const BounceCase c = GetParam();
    world_->setGravity(Vec2(0, 0));
    place(PhysicsBody::createBox(Size(400, 20), PhysicsMaterial(1, c.wall, 0)), Vec2(200, 10));
    auto body = PhysicsBody::createCircle(10, PhysicsMaterial(1, c.item, 0));
    RefPtr<Node> item = place(body, Vec2(200, 100));
    body->setVelocity(Vec2(0, -300));
    run(0.6f);  // reaches the floor after about 0.23 s
    if (c.bounces) {
        EXPECT_GT(body->getVelocity().y, 100.0f);
        EXPECT_GT(item->getPositionY(), 60.0f);
    } else {
        EXPECT_NEAR(body->getVelocity().y, 0.0f, 5.0f);
        EXPECT_NEAR(item->getPositionY(), 30.0f, 2.0f);
    }
}

// The pairs with 200 and 0 tell a product from a sum, a maximum or an average, which would all
// bounce.
INSTANTIATE_TEST_SUITE_P(Pairs, RestitutionTest,
                         ::testing::Values(BounceCase{200, 0, false}, BounceCase{0, 200, false},
                                           BounceCase{1, 1, true}, BounceCase{0.9f, 1, true}));

struct MaskCase {
    int catA, maskA, catB, maskB;
    bool collide;
};

class BitmaskTest : public PhysicsTest, public ::testing::WithParamInterface<MaskCase> {};

// The bodies start 100 apart and close in at 200 each. Without contact each covers 160 in 0.8 s,
// leaving a at 260 and b at 40; with contact a stays on the left.
TEST_P(BitmaskTest, CategoriesAndMasksDecideContacts) {
    const MaskCase c = GetParam();
    world_->setGravity(Vec2(0, 0));
    auto a = PhysicsBody::createCircle(10, PhysicsMaterial(1, 0, 0));
    auto b = PhysicsBody::createCircle(10, PhysicsMaterial(1, 0, 0));
    a->setCategoryBitmask(c.catA);
    a->setCollisionBitmask(c.maskA);
    b->setCategoryBitmask(c.catB);
    b->setCollisionBitmask(c.maskB);
    RefPtr<Node> na = place(a, Vec2(100, 100));
    RefPtr<Node> nb = place(b, Vec2(200, 100));
    a->setVelocity(Vec2(200, 0));
    b->setVelocity(Vec2(-200, 0));
    run(0.8f);
    if (c.collide)
        EXPECT_LT(na->getPositionX(), nb->getPositionX());
    else
        EXPECT_GT(na->getPositionX(), nb->getPositionX() + 100);
}

// A contact needs both directions to match: catA & maskB and catB & maskA must each be non-zero.
// In the row 1, 1, 2, 2 both are zero; in -1, 1, 2, -1 only 2 & 1 is zero, and that is enough to
// prevent it.
INSTANTIATE_TEST_SUITE_P(Masks, BitmaskTest,
                         ::testing::Values(MaskCase{-1, -1, -1, -1, true},
                                           MaskCase{-1, 1, -1, 1, true}, MaskCase{1, 2, 2, 1, true},
                                           MaskCase{1, 1, 2, 2, false},
                                           MaskCase{-1, 1, 2, -1, false},
                                           MaskCase{-1, 0, -1, -1, false}));

struct OverlapCase {
    bool passA, passB;
    bool switchedOn;  // placed outside each other's categories, then given them
    bool passes;      // they stay where they are, overlapping
};

class OverlapTest : public PhysicsTest, public ::testing::WithParamInterface<OverlapCase> {};

TEST_P(OverlapTest, OverlapsPassThroughOnlyWhenBothBodiesAskForIt) {
    const OverlapCase c = GetParam();
    world_->setGravity(Vec2(0, 0));
    auto a = PhysicsBody::createCircle(20, PhysicsMaterial(1, 0, 0));
    auto b = PhysicsBody::createCircle(20, PhysicsMaterial(1, 0, 0));
    a->setPassThroughOverlaps(c.passA);
    b->setPassThroughOverlaps(c.passB);
    for (PhysicsBody* body : {a.get(), b.get()}) {
        body->setCollisionBitmask(1);
        // Category 2 against mask 1 shares no bit, so the two overlap at first without any
        // contact.
        if (c.switchedOn) body->setCategoryBitmask(2);
    }
    RefPtr<Node> na = place(a, Vec2(100, 100));
    RefPtr<Node> nb = place(b, Vec2(110, 100));
    run(0.2f);
    if (c.switchedOn) {
        // All category bits now match mask 1, so an overlap that already exists becomes a contact
        // without either body having moved.
        for (PhysicsBody* body : {a.get(), b.get()}) body->setCategoryBitmask(-1);
    }
    run(1.0f);
    // Two radii of 20 need 40 between centres and the bodies start 10 apart. Either nothing moves,
    // or they are pushed to at least 39, allowing 1 of slack.
    if (c.passes) {
        EXPECT_NEAR(na->getPositionX(), 100.0f, 0.01f);
        EXPECT_NEAR(nb->getPositionX(), 110.0f, 0.01f);
    } else {
        EXPECT_GE(nb->getPositionX() - na->getPositionX(), 39.0f);
    }
}

// The mixed rows show that one body asking is not enough, whichever of the two it is and whether
// the overlap was placed or switched on.
INSTANTIATE_TEST_SUITE_P(Pairs, OverlapTest,
                         ::testing::Values(OverlapCase{true, true, false, true},
                                           OverlapCase{true, true, true, true},
                                           OverlapCase{true, false, false, false},
                                           OverlapCase{false, true, true, false},
                                           OverlapCase{false, false, false, false}));

TEST_F(PhysicsTest, PassThroughBodiesCollideOnceTheSimulationBringsThemTogether) {
    world_->setGravity(Vec2(0, 0));
    auto a = PhysicsBody::createCircle(20, PhysicsMaterial(1, 0, 0));
    auto b = PhysicsBody::createCircle(20, PhysicsMaterial(1, 0, 0));
    a->setPassThroughOverlaps(true);
    b->setPassThroughOverlaps(true);
    RefPtr<Node> na = place(a, Vec2(100, 100));
    RefPtr<Node> nb = place(b, Vec2(120, 100));
    // Placed inside each other they pull apart freely, without a shove...
    a->setVelocity(Vec2(-100, 0));
    run(1.0f);
    EXPECT_NEAR(na->getPositionX(), 0.0f, 1.0f);
    EXPECT_NEAR(nb->getPositionX(), 120.0f, 0.01f);
    // ...and, apart, they meet like any two bodies: a does not pass b.
    a->setVelocity(Vec2(300, 0));
    run(1.0f);
    EXPECT_LE(na->getPositionX(), nb->getPositionX() - 39.0f);
    EXPECT_GT(nb->getPositionX(), 120.0f);
}

// Taking the body out leaves it attached to its node, but from then on neither gravity nor the
// simulation moves that node.
TEST_F(PhysicsTest, RemoveFromWorldFreesTheNodeAndStaysOut) {
    world_->setGravity(Vec2(0, -500));
    auto body = PhysicsBody::createCircle(10);
    RefPtr<Node> n = place(body, Vec2(100, 300));
    run(0.2f);
    EXPECT_LT(n->getPositionY(), 300.0f);
    EXPECT_EQ(world_->bodyCount(), 1u);

    body->removeFromWorld();
    EXPECT_FALSE(body->isInWorld());
    EXPECT_EQ(world_->bodyCount(), 0u);
    EXPECT_EQ(n->getPhysicsBody(), body.get());
    n->setPosition(100, 200);
    run(0.5f);
    EXPECT_EQ(n->getPosition(), Vec2(100, 200));

    // Leaving and entering the stage again does not bring it back; addToWorld does.
    n->removeFromParent(false);
    scene_->addChild(n);
    EXPECT_FALSE(body->isInWorld());
    body->addToWorld(world_);
    EXPECT_TRUE(body->isInWorld());
    run(0.2f);
    EXPECT_LT(n->getPositionY(), 200.0f);
}

TEST_F(PhysicsTest, StaticBodyFollowsItsNodeMovedByAnAction) {
    world_->setGravity(Vec2(0, 0));
    auto body = PhysicsBody::createBox(Size(50, 50));
    RefPtr<Node> holder = Node::create();
    holder->setPosition(10, 20);  // bodies live in world space
    scene_->addChild(holder);
    RefPtr<Node> n = Node::create();
    n->setPosition(100, 100);
    n->setPhysicsBody(body);
    holder->addChild(n);
    // The holder's (10, 20) is added to the local (100, 100), and the body is there before any
    // step has run.
    EXPECT_EQ(body->getPosition(), Vec2(110, 120));
    n->runAction(act::moveBy(1.0f, Vec2(200, 0)));
    run(0.5f);
    EXPECT_NEAR(body->getPosition().x, n->getPositionX() + 10, 0.01f);
    // Together with the first run this makes 1.1 s, past the end of the one-second action, so the
    // final position is exact.
    run(0.6f);
    EXPECT_NEAR(n->getPositionX(), 300.0f, 0.01f);
    EXPECT_NEAR(body->getPosition().x, 310.0f, 0.01f);
    EXPECT_NEAR(body->getPosition().y, 120.0f, 0.01f);
}

TEST_F(PhysicsTest, MovedStaticBodyPushesDynamicOnes) {
    world_->setGravity(Vec2(0, 0));
    RefPtr<Node> wall = place(PhysicsBody::createBox(Size(20, 200)), Vec2(50, 100));
    RefPtr<Node> ball = place(PhysicsBody::createCircle(10), Vec2(120, 100));
    wall->runAction(act::moveTo(1.0f, Vec2(200, 100)));
    run(1.2f);
    // The wall's right face ends at x = 210, so a ball of radius 10 that was pushed and not passed
    // through is beyond 200.
    EXPECT_GT(ball->getPositionX(), 200.0f);
}

TEST_F(PhysicsTest, CodeTeleportsADynamicBody) {
    world_->setGravity(Vec2(0, -100));
    auto body = PhysicsBody::createCircle(10);
    RefPtr<Node> n = place(body, Vec2(100, 100));
    run(0.2f);
    n->setPosition(500, 500);
    // One step is enough to show that the new position was taken over. The speed gathered so far,
    // about 22 per second, moves the ball less than half a unit in it.
    run(0.02f);
    EXPECT_NEAR(n->getPositionX(), 500.0f, 0.01f);
    EXPECT_NEAR(n->getPositionY(), 500.0f, 1.0f);
    EXPECT_LT(n->getPositionY(), 500.0f);  // still falling from the new place
}

TEST_F(PhysicsTest, RotationSwitchAndGravitySwitch) {
    world_->setGravity(Vec2(0, -100));
    auto spinning = PhysicsBody::createCircle(10);
    spinning->setGravityEnable(false);
    RefPtr<Node> a = place(spinning, Vec2(100, 100));
    spinning->setAngularVelocity(90);  // degrees per second, clockwise like node rotation
    auto fixed = PhysicsBody::createCircle(10);
    fixed->setRotationEnable(false);
    fixed->setGravityEnable(false);
    RefPtr<Node> b = place(fixed, Vec2(300, 100));
    // Set after place, so the switch has to hold against a spin requested while the body is
    // already in the world.
    fixed->setAngularVelocity(90);
    run(1.0f);
    EXPECT_NEAR(a->getRotation(), 90.0f, 1.0f);
    EXPECT_EQ(b->getRotation(), 0.0f);
    EXPECT_NEAR(a->getPositionY(), 100.0f, 0.01f);
    EXPECT_NEAR(b->getPositionY(), 100.0f, 0.01f);
}

TEST_F(PhysicsTest, MassFollowsDensityAndShape) {
    auto circle = PhysicsBody::createCircle(10, PhysicsMaterial(2, 0, 0));
    EXPECT_NEAR(circle->getMass(), 2 * 3.14159265f * 100, 0.1f);
    auto box = PhysicsBody::createBox(Size(10, 20), PhysicsMaterial(3, 0, 0));
    EXPECT_FALSE(box->isDynamic());
    // Boxes start out static, so the mass is read after making this one dynamic: 10 * 20 * 3 =
    // 600.
    box->setDynamic(true);
    EXPECT_NEAR(box->getMass(), 600.0f, 0.01f);
    // Degenerate input is clamped instead of reaching the library's assertions.
    auto zero = PhysicsBody::createCircle(0, PhysicsMaterial(0, NAN, INFINITY));
    EXPECT_GT(zero->getMass(), 0.0f);
    RefPtr<Node> n = place(zero, Vec2(NAN, 5));
    place(PhysicsBody::createBox(Size(100, 0)), Vec2(0, 0));
    run(0.1f);
    // NaN spreads through the arithmetic it touches, so finite coordinates after five steps show
    // that the NaN position was kept out of the simulation.
    EXPECT_TRUE(std::isfinite(zero->getPosition().x));
    EXPECT_TRUE(std::isfinite(zero->getPosition().y));
}

// The local references keep body and node alive beyond the stage's scene and the fixture's. The
// body must then report that it is in no world instead of holding on to the old one.
TEST_F(PhysicsTest, SceneTeardownWithBodiesAlive) {
    auto body = PhysicsBody::createCircle(10);
    RefPtr<Node> n = place(body, Vec2(1, 1));
    Stage::instance().reset();
    scene_ = nullptr;
    world_ = nullptr;
    EXPECT_FALSE(body->isInWorld());
}

}  // namespace
