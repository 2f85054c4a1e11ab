/*
 * Tests nodes in two settings: on their own, for transforms, boxes, child order and opacity, and
 * on a running stage, for enter and exit hooks, actions, timers, listeners, drawing and physics
 * bodies. The geometry tests compare against tables worked out by hand, within a small tolerance.
 * The stage tests add nodes to a scene that already runs, step frames and then read the stage's
 * managers. Local references often keep a removed node alive, so that the effect of removal can be
 * told apart from that of destruction.
 */
#include <gtest/gtest.h>

#include "CoreFixture.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Sprite.h"

using namespace engine;

namespace {

// Gives typeName() a class that lives in an unnamed namespace rather than in engine; the expected
// name shows neither.
class MyGameLayer : public Layer {
  public:
    AP_CREATE_FUNC(MyGameLayer)
};

// Writes its entry before calling the base hook. The base hook passes the event on to the
// children, so a parent's entry comes before those of its children, and leaving out the base call
// would cut the subtree off.
struct Recorder : Node {
    // Must be set before the node enters a running scene, since the hooks use it unchecked. The
    // vector has to outlive the node's last hook.
    std::vector<std::string>* log = nullptr;
    std::string id;
    void onEnter() override {
        log->push_back("enter " + id);
        Node::onEnter();
    }
    void onEnterTransitionDidFinish() override {
        log->push_back("finish " + id);
        Node::onEnterTransitionDidFinish();
    }
    void onExit() override {
        log->push_back("exit " + id);
        Node::onExit();
    }
};

// The tolerance is absolute. Rotation goes through sines and cosines in floating point, so an
// exact comparison would fail on results such as a zero after a quarter turn.
void expectVec(Vec2 a, Vec2 b, float eps = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
}

void expectRect(const Rect& a, const Rect& b, float eps = 1e-3f) {
    EXPECT_NEAR(a.origin.x, b.origin.x, eps);
    EXPECT_NEAR(a.origin.y, b.origin.y, eps);
    EXPECT_NEAR(a.size.width, b.size.width, eps);
    EXPECT_NEAR(a.size.height, b.size.height, eps);
}

}  // namespace

using coretest::StageTest;

// The expected point is pos + rotate(scale * (local - anchor * size)). For "rotate 90 about
// centre" the anchor is at (10, 5), so local (20, 5) becomes (10, 0), turns clockwise to (0, -10)
// and lands at (50, 40). For "scale about anchor", (-20, -10) grows to (-40, -30) and lands at
// (60, 20).
TEST(NodeGeometry, WorldPositionOfContentPointsTable) {
    struct Case {
        const char* what;
        Vec2 pos, anchor;
        Size size;
        float sx, sy, rot;
        Vec2 local, world;
    };
    const Case cases[] = {
        {"identity", {0, 0}, {0, 0}, {10, 10}, 1, 1, 0, {3, 4}, {3, 4}},
        {"anchor centre", {100, 50}, {0.5f, 0.5f}, {40, 20}, 1, 1, 0, {0, 0}, {80, 40}},
        {"anchor top right", {100, 50}, {1, 1}, {40, 20}, 1, 1, 0, {40, 20}, {100, 50}},
        {"scale about anchor", {100, 50}, {0.5f, 0.5f}, {40, 20}, 2, 3, 0, {0, 0}, {60, 20}},
        {"negative scale flips", {0, 0}, {0, 0}, {10, 10}, -1, 1, 0, {10, 0}, {-10, 0}},
        // Clockwise: +x turns towards -y.
        {"rotate 90 clockwise", {0, 0}, {0, 0}, {10, 10}, 1, 1, 90, {10, 0}, {0, -10}},
        {"rotate 90 about centre", {50, 50}, {0.5f, 0.5f}, {20, 10}, 1, 1, 90, {20, 5}, {50, 40}},
        {"rotate 180 + scale", {10, 10}, {0, 0}, {4, 4}, 2, 2, 180, {1, 1}, {8, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto n = Node::create();
        n->setContentSize(c.size);
        n->setAnchorPoint(c.anchor);
        n->setPosition(c.pos);
        n->setScale(c.sx, c.sy);
        n->setRotation(c.rot);
        expectVec(n->convertToWorldSpace(c.local), c.world);
        // The way back needs an invertible transform, so a row with a zero scale could not be used
        // here.
        expectVec(n->convertToNodeSpace(c.world), c.local);
    }
}

// Mid has unequal scales and a turned child, which shears the leaf's axes. Adding up angles and
// multiplying scales would not give the right result here; the transforms have to be composed as
// matrices.
TEST(NodeGeometry, NestedScaleRotationRoundTripsAndBoxes) {
    auto root = Node::create();
    root->setPosition(200, 100);
    root->setScale(2);
    root->setRotation(30);
    auto mid = Node::create();
    mid->setContentSize(Size(50, 30));
    mid->setAnchorPoint(Vec2(0.5f, 0.5f));
    mid->setPosition(10, 20);
    mid->setScale(0.5f, 1.5f);
    mid->setRotation(-75);
    auto leaf = Node::create();
    leaf->setContentSize(Size(8, 6));
    leaf->setAnchorPoint(Vec2(0.25f, 1));
    leaf->setPosition(25, 15);
    leaf->setRotation(45);
    root->addChild(mid);
    mid->addChild(leaf);

    // The last two points lie outside the leaf's 8 x 6 content, as conversion is not limited to
    // it.
    const Vec2 pts[] = {{0, 0}, {8, 6}, {-3, 2.5f}, {100, -40}};
    for (Vec2 p : pts) {
        expectVec(leaf->convertToNodeSpace(leaf->convertToWorldSpace(p)), p);
        expectVec(leaf->convertToWorldSpace(leaf->convertToNodeSpace(p)), p);
    }
    // The anchor of the leaf sits at its position in mid's space.
    expectVec(leaf->convertToWorldSpaceAR(Vec2()), mid->convertToWorldSpace(Vec2(25, 15)));
    // The AR variants measure from the anchor instead of the bottom left corner. The leaf's anchor
    // is at (2, 6) in its own space, and that point must come back as zero.
    expectVec(leaf->convertToNodeSpaceAR(mid->convertToWorldSpace(Vec2(25, 15))), Vec2());

    // A world box holds all four transformed corners and touches each side.
    const Rect box = leaf->getWorldBoundingBox();
    const Vec2 corners[] = {{0, 0}, {8, 0}, {0, 6}, {8, 6}};
    // The limits start beyond any corner in this test, so the first corner replaces all four.
    float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
    for (Vec2 c : corners) {
        Vec2 w = leaf->convertToWorldSpace(c);
        x0 = std::min(x0, w.x), x1 = std::max(x1, w.x), y0 = std::min(y0, w.y),
        y1 = std::max(y1, w.y);
    }
    expectRect(box, Rect(x0, y0, x1 - x0, y1 - y0));

    // Moving the root invalidates the cached world transform of the grandchild.
    const Vec2 before = leaf->convertToWorldSpace(Vec2());
    // The conversion just above has already computed the transform, so a stale cache would show up
    // here. The root's own scale and rotation do not act on its position, so moving x from 200 to
    // 260 shifts the leaf by exactly 60.
    root->setPosition(260, 100);
    expectVec(leaf->convertToWorldSpace(Vec2()), before + Vec2(60, 0));
}

// The box is the upright rectangle around the four turned corners. For "turned 45" the corners of
// the 40 x 20 content are (0, 0), (28.28, -28.28), (14.14, 14.14) and (42.43, -14.14), so it spans
// 0 to 42.43 in x and -28.28 to 14.14 in y. A mirrored node still gets a positive width, with the
// origin moved to -40.
TEST(NodeGeometry, BoundingBoxInParentSpaceTable) {
    struct Case {
        const char* what;
        Vec2 pos, anchor;
        float sx, sy, rot;
        Rect box;
    };
    const Case cases[] = {
        {"plain", {10, 20}, {0, 0}, 1, 1, 0, {10, 20, 40, 20}},
        {"centred", {10, 20}, {0.5f, 0.5f}, 1, 1, 0, {-10, 10, 40, 20}},
        {"scaled", {0, 0}, {0.5f, 0.5f}, 2, 0.5f, 0, {-40, -5, 80, 10}},
        {"turned 90", {0, 0}, {0.5f, 0.5f}, 1, 1, 90, {-10, -20, 20, 40}},
        {"turned 45", {0, 0}, {0, 0}, 1, 1, 45, {0, -28.2843f, 42.4264f, 42.4264f}},
        {"mirrored", {0, 0}, {0, 0}, -1, 1, 0, {-40, 0, 40, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto n = Node::create();
        n->setContentSize(Size(40, 20));
        n->setAnchorPoint(c.anchor);
        n->setPosition(c.pos);
        n->setScale(c.sx, c.sy);
        n->setRotation(c.rot);
        expectRect(n->getBoundingBox(), c.box);
    }
}

TEST(NodeGeometry, IgnoreAnchorPlacesBottomLeftCorner) {
    auto layer = Layer::create();
    layer->setContentSize(Size(100, 50));
    layer->setPosition(10, 20);
    expectRect(layer->getBoundingBox(), Rect(10, 20, 100, 50));
    layer->setScale(2);  // scales about the anchor, the centre
    // The centre stays at (60, 45) while the size doubles to 200 x 100, which puts the corner at
    // (60 - 100, 45 - 50).
    expectRect(layer->getBoundingBox(), Rect(-40, -5, 200, 100));
}

TEST(NodeHierarchy, ChildrenSortByZThenInsertion) {
    auto p = Node::create();
    std::vector<RefPtr<Node>> kids;
    const int zs[] = {3, -1, 3, 0, -1, 0};
    for (int i = 0; i < 6; ++i) {
        kids.push_back(Node::create());
        // The tag is the insertion index, so the order read back shows how equal z values were
        // settled.
        kids.back()->setTag(i);
        p->addChild(kids.back(), zs[i]);
    }
    std::vector<int> order;
    for (auto& c : p->getChildren()) order.push_back(c->getTag());
    EXPECT_EQ(order, (std::vector<int>{1, 4, 3, 5, 0, 2}));
    kids[1]->setLocalZOrder(5);  // reordering puts it after the others of its z
    order.clear();
    for (auto& c : p->getChildren()) order.push_back(c->getTag());
    // The other five keep their relative order; 5 is now the highest z, so tag 1 moves from the
    // front to the end.
    EXPECT_EQ(order, (std::vector<int>{4, 3, 5, 0, 2, 1}));
}

TEST(NodeHierarchy, TypeNameIsTheClassWithoutNamespace) {
    EXPECT_EQ(Node::create()->typeName(), "Node");
    EXPECT_EQ(Sprite::create()->typeName(), "Sprite");
    EXPECT_EQ(MyGameLayer::create()->typeName(), "MyGameLayer");
}

// A layer cascades without being told to, so mid shows 255 * 128 / 255 = 128. Once mid cascades
// too, the leaf shows 200 * 128 / 255 = 100 in integer arithmetic, and switching the flag is
// enough to refresh it without setting an opacity again.
TEST(NodeHierarchy, OpacityCascadesOnlyWhenParentCascades) {
    auto layer = Layer::create();
    auto mid = Node::create();
    auto leaf = Node::create();
    layer->addChild(mid);
    mid->addChild(leaf);
    layer->setOpacity(128);
    mid->setOpacity(255);
    leaf->setOpacity(200);
    EXPECT_EQ(mid->getDisplayedOpacity(), 128);
    EXPECT_EQ(leaf->getDisplayedOpacity(), 200);  // plain nodes do not cascade
    mid->setCascadeOpacityEnabled(true);
    EXPECT_EQ(leaf->getDisplayedOpacity(), 200 * 128 / 255);
}

TEST_F(StageTest, EnterAndExitFollowTheStage) {
    std::vector<std::string> log;
    auto a = makeRef<Recorder>();
    a->log = &log;
    a->id = "a";
    auto b = makeRef<Recorder>();
    b->log = &log;
    b->id = "b";
    // Joining a parent that is off the stage calls no hooks. They come when the top of the subtree
    // is added to the running scene, and both nodes have entered before either one is told that
    // the transition has finished.
    a->addChild(b);
    EXPECT_TRUE(log.empty());
    scene->addChild(a);
    EXPECT_TRUE(a->isRunning());
    EXPECT_TRUE(b->isRunning());
    EXPECT_EQ(log, (std::vector<std::string>{"enter a", "enter b", "finish a", "finish b"}));
    log.clear();
    a->removeFromParent();
    EXPECT_FALSE(b->isRunning());
    EXPECT_EQ(log, (std::vector<std::string>{"exit a", "exit b"}));
}

// The action, timer and listener all belong to b while a is the node removed, so cleanup has to
// reach down the subtree. Both nodes are still held here, so the empty results cannot come from
// their destruction.
TEST_F(StageTest, RemovalWithCleanupStopsActionsTimersListenersOfSubtree) {
    auto a = Node::create();
    auto b = Node::create();
    a->addChild(b);
    scene->addChild(a);
    b->runAction(act::moveBy(1, Vec2(10, 0)));
    int ticks = 0;
    b->schedule([&](float) { ++ticks; }, 0, "tick");
    stage().getEventDispatcher().addListenerWithSceneGraphPriority(TouchListener::create(),
                                                                   b.get());
    frames(1);
    EXPECT_EQ(ticks, 1);
    a->removeFromParent(true);
    EXPECT_EQ(b->getNumberOfRunningActions(), 0);
    EXPECT_FALSE(b->isScheduled("tick"));
    EXPECT_TRUE(stage().getEventDispatcher().listenersForNode(b.get()).empty());
    // A timer with interval 0 would fire in each of these frames if it were still registered.
    frames(2);
    EXPECT_EQ(ticks, 1);
}

TEST_F(StageTest, RemovalWithoutCleanupPausesAndReaddingResumes) {
    auto a = Node::create();
    scene->addChild(a);
    a->runAction(act::moveBy(1, Vec2(50, 0)));
    frames(10);
    // Without cleanup the action stays with the node but stands still. A frame lasts 0.02 s, so 10
    // frames before the removal and 40 after the return make up the full second of the move.
    a->removeFromParent(false);
    const float x = a->getPositionX();
    frames(10);
    EXPECT_FLOAT_EQ(a->getPositionX(), x);
    scene->addChild(a);
    frames(40);
    EXPECT_NEAR(a->getPositionX(), 50, 1e-3);
}

// Removal drops the scene's reference and the end of the block drops the last one. The counts
// cover the whole stage, so they also rely on the fixture's scene registering nothing itself.
TEST_F(StageTest, DestroyedNodeLeavesNoActionsTimersOrListeners) {
    {
        auto a = Node::create();
        scene->addChild(a);
        a->runAction(act::repeatForever(act::rotateBy(1, 90)));
        a->schedule([](float) {}, 0.1f, "t");
        a->scheduleUpdate();
        stage().getEventDispatcher().addListenerWithSceneGraphPriority(KeyListener::create(),
                                                                       a.get());
        a->removeFromParent();
    }
    EXPECT_EQ(stage().getActionManager().targetCount(), 0u);
    EXPECT_EQ(stage().getScheduler().timerCount(), 0u);
    EXPECT_EQ(stage().getEventDispatcher().listenerCount(), 0u);
    frames(3);  // nothing dangling is stepped
}

TEST_F(StageTest, InvisibleNodesAreSkippedWhenDrawing) {
    // 2 x 2 pixels of four bytes each make the 16 bytes.
    auto tex = Texture::createFromPixels(2, 2, std::vector<uint8_t>(16, 255), "t");
    auto s1 = Sprite::createWithTexture(tex);
    auto s2 = Sprite::createWithTexture(tex);
    scene->addChild(s1);
    s1->addChild(s2);
    DrawList list;
    stage().buildDrawList(list);
    EXPECT_EQ(list.quadCount(), 2u);
    // Hiding the parent hides its child as well. The count falls from 2 to 0, so a build starts
    // the list afresh rather than adding to it.
    s1->setVisible(false);
    stage().buildDrawList(list);
    EXPECT_EQ(list.quadCount(), 0u);
}

TEST(NodePhysics, BodiesJoinTheWorldWhileTheirNodeRuns) {
    Stage::instance().reset();
    auto scene = Scene::createWithPhysics();
    ASSERT_TRUE(scene && scene->getPhysicsWorld());
    EXPECT_EQ(scene->getPhysicsWorld()->getGravity(), Vec2(0, -98));
    Stage::instance().runWithScene(scene);
    PhysicsWorld* world = scene->getPhysicsWorld();

    auto a = Node::create();
    // The node is not running yet, so the body is tied to it but stays out of the world until
    // addChild.
    a->setPhysicsBody(PhysicsBody::createBox(Size(10, 10)));
    EXPECT_EQ(a->getPhysicsBody()->getNode(), a.get());
    EXPECT_EQ(world->bodyCount(), 0u);
    scene->addChild(a);
    EXPECT_EQ(world->bodyCount(), 1u);
    EXPECT_TRUE(a->getPhysicsBody()->isInWorld());

    // A body set on a running node joins at once; replacing it takes the old one out.
    auto b = Node::create();
    scene->addChild(b);
    b->setPhysicsBody(PhysicsBody::createCircle(5));
    EXPECT_EQ(world->bodyCount(), 2u);
    b->setPhysicsBody(PhysicsBody::createCircle(3));
    EXPECT_EQ(world->bodyCount(), 2u);

    // The node keeps its body after leaving; only the body's place in the world is given up.
    a->removeFromParent();
    EXPECT_EQ(world->bodyCount(), 1u);
    EXPECT_FALSE(a->getPhysicsBody()->isInWorld());
    // Leaves the scene with the last reference, so removeAllChildren also destroys the node and
    // its body.
    b = nullptr;
    scene->removeAllChildren();
    EXPECT_EQ(world->bodyCount(), 0u);
    Stage::instance().reset();
}
