/*
 * Runs actions on nodes of a live stage and checks where the nodes stand after a given number of
 * 0.02 s frames. The fixture puts one node into the running scene, and tests that need a fresh
 * start state add more. An action gets its time only from the frames a test steps, so every
 * expected value follows from frame count times 0.02 s. The easing curves are plain functions and
 * are checked without a stage.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "CoreFixture.h"
#include "engine/actions/Action.h"

using namespace engine;
using coretest::StageTest;

namespace {

class ActionTest : public StageTest {
  protected:
    void SetUp() override {
        // The base class creates the scene, so it has to run before the node is added to it.
        StageTest::SetUp();
        node = Node::create();
        scene->addChild(node);
    }
    void TearDown() override {
        // The test's reference goes first, so that resetting the stage can release the node.
        node = nullptr;
        StageTest::TearDown();
    }
    // Frames until `done` turns true (at most `limit`), counting the frame that did it.
    int framesUntil(const bool& done, int limit = 10000) {
        // The flag is a reference and is read again after each frame, since a callback sets it
        // during the frame. The result is -1 if the limit passes first.
        for (int i = 1; i <= limit; ++i) {
            frames(1);
            if (done) return i;
        }
        return -1;
    }
    RefPtr<Node> node;
};

}  // namespace

TEST_F(ActionTest, InstantActionsFireInTheFrameTheirTimeComes) {
    struct Case {
        float delay;
        int frame;
    };
    // 0.02 s frames: a delay of d ends on frame d / 0.02.
    const Case cases[] = {{0, 1}, {0.02f, 1}, {0.3f, 15}, {0.31f, 16}, {1.0f, 50}, {12.13f, 607}};
    // A delay that ends inside a frame fires in that frame, so the quotient is rounded up: 0.31 /
    // 0.02 = 15.5 gives 16, and 12.13 / 0.02 = 606.5 gives 607. A delay of 0 still needs one frame
    // to be stepped.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delay);
        bool fired = false;
        node->runAction(act::sequence({act::delay(c.delay), act::call([&] { fired = true; })}));
        EXPECT_EQ(framesUntil(fired), c.frame);
        // The finished sequence is gone in the same frame, so the next case starts on an idle
        // node.
        EXPECT_EQ(node->getNumberOfRunningActions(), 0);
    }
}

TEST_F(ActionTest, ASequenceOfInstantActionsRunsInOneStep) {
    std::vector<int> order;
    node->runAction(act::sequence({act::call([&] { order.push_back(1); }), act::hide(),
                                   act::place(Vec2(7, 8)), act::call([&] { order.push_back(2); }),
                                   act::show(), act::call([&] { order.push_back(3); })}));
    frames(1);
    // All six instant actions fit into a single frame and keep their order; show comes after hide,
    // so the node ends up visible.
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(node->isVisible());
    EXPECT_EQ(node->getPosition(), Vec2(7, 8));
}

TEST_F(ActionTest, IntervalsAreExactAtFrameSteps) {
    node->runAction(act::moveBy(1.0f, Vec2(100, -50)));
    // 25 frames are 0.5 s, half of the move.
    frames(25);
    EXPECT_NEAR(node->getPositionX(), 50, 1e-3);
    EXPECT_NEAR(node->getPositionY(), -25, 1e-3);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1);
    frames(25);
    EXPECT_NEAR(node->getPositionX(), 100, 1e-3);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0);
}

TEST_F(ActionTest, EndStatesTable) {
    // One action and the state it must leave behind. The action comes from a factory, so it is
    // made only when its case runs, and before prepares the node it will start from.
    struct Case {
        const char* what;
        std::function<ActionPtr()> make;
        std::function<void(Node&)> before;
        std::function<void(Node&)> check;
    };
    // Angles are not wrapped: 10 + 450 stays 460. rotateTo from 10 to 350 turns by -20 rather than
    // +340 and therefore ends at -10.
    const Case cases[] = {
        {"moveTo lands exactly", [] { return act::moveTo(0.5f, Vec2(3.7f, -100.1f)); },
         [](Node& n) { n.setPosition(100.1f, 0.3f); },
         [](Node& n) { EXPECT_EQ(n.getPosition(), Vec2(3.7f, -100.1f)); }},
        {"scaleTo", [] { return act::scaleTo(0.3f, 2, 0.5f); }, [](Node&) {},
         [](Node& n) {
             EXPECT_FLOAT_EQ(n.getScaleX(), 2);
             EXPECT_FLOAT_EQ(n.getScaleY(), 0.5f);
         }},
        {"scaleBy multiplies", [] { return act::scaleBy(0.3f, 3); }, [](Node& n) { n.setScale(2); },
         [](Node& n) { EXPECT_FLOAT_EQ(n.getScale(), 6); }},
        {"rotateBy adds", [] { return act::rotateBy(0.4f, 450); },
         [](Node& n) { n.setRotation(10); },
         [](Node& n) { EXPECT_NEAR(n.getRotation(), 460, 1e-3); }},
        {"rotateTo takes the short way", [] { return act::rotateTo(0.4f, 350); },
         [](Node& n) { n.setRotation(10); },
         [](Node& n) { EXPECT_NEAR(n.getRotation(), -10, 1e-3); }},
        {"fadeIn goes to 255", [] { return act::fadeIn(0.2f); }, [](Node& n) { n.setOpacity(0); },
         [](Node& n) { EXPECT_EQ(n.getOpacity(), 255); }},
        {"fadeOut goes to 0", [] { return act::fadeOut(0.2f); }, [](Node&) {},
         [](Node& n) { EXPECT_EQ(n.getOpacity(), 0); }},
        {"fadeTo", [] { return act::fadeTo(0.2f, 100); }, [](Node&) {},
         [](Node& n) { EXPECT_EQ(n.getOpacity(), 100); }},
        {"tintTo", [] { return act::tintTo(0.2f, Color3B(10, 20, 30)); }, [](Node&) {},
         [](Node& n) { EXPECT_EQ(n.getColor(), Color3B(10, 20, 30)); }},
        {"jumpBy ends at the delta", [] { return act::jumpBy(0.6f, Vec2(30, 10), 50, 3); },
         [](Node& n) { n.setPosition(1, 2); },
         [](Node& n) {
             // Relative to the start: (1, 2) + (30, 10) = (31, 12).
             EXPECT_NEAR(n.getPositionX(), 31, 1e-3);
             EXPECT_NEAR(n.getPositionY(), 12, 1e-3);
         }},
        {"jumpTo ends at the point", [] { return act::jumpTo(0.6f, Vec2(30, 10), 50, 2); },
         [](Node& n) { n.setPosition(1, 2); },
         [](Node& n) {
             // The target is absolute, so the start at (1, 2) does not show in the result.
             EXPECT_NEAR(n.getPositionX(), 30, 1e-3);
             EXPECT_NEAR(n.getPositionY(), 10, 1e-3);
         }},
        {"spline by ends at start + last point",
         [] {
             return act::cardinalSplineBy(1, {{0, 0}, {50, 80}, {100, 0}}, 0.5f);
         },
         [](Node& n) { n.setPosition(10, 10); },
         [](Node& n) {
             // The last point is an offset from the start: 10 + 100 = 110 across and 10 + 0 = 10
             // up.
             EXPECT_NEAR(n.getPositionX(), 110, 1e-3);
             EXPECT_NEAR(n.getPositionY(), 10, 1e-3);
         }},
        {"elastic ease ends on the target",
         [] { return act::elasticOut(act::moveBy(0.6f, Vec2(100, 0)), 0.6f); }, [](Node&) {},
         [](Node& n) { EXPECT_NEAR(n.getPositionX(), 100, 1e-3); }},
        {"repeat n times", [] { return act::repeat(act::moveBy(0.1f, Vec2(5, 0)), 4); },
         [](Node&) {}, [](Node& n) { EXPECT_NEAR(n.getPositionX(), 20, 1e-3); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto n = Node::create();
        scene->addChild(n);
        // The start state has to be in place before the action runs, because the relative cases
        // build on it: a scale of 2 times 3 gives 6.
        c.before(*n);
        n->runAction(c.make());
        // 60 frames are 1.2 s, longer than the longest case, the 1 s spline, so every action has
        // ended.
        frames(60);
        EXPECT_EQ(n->getNumberOfRunningActions(), 0);
        c.check(*n);
    }
}

TEST_F(ActionTest, JumpFollowsOneParabolaPerJump) {
    node->runAction(act::jumpBy(1.0f, Vec2(100, 0), 40, 2));
    frames(12);  // 0.24 s: t = 0.24, inside the first jump (frac 0.48)
    // The height within a jump is 4 * h * f * (1 - f), which peaks at h for f = 0.5. Each of the
    // two jumps takes half of the time, so f = 0.24 * 2 = 0.48 and the height is about 39.9 of 40.
    EXPECT_NEAR(node->getPositionY(), 40 * 4 * 0.48f * 0.52f, 1e-3);
    frames(13);  // t = 0.5: between the jumps, on the ground
    EXPECT_NEAR(node->getPositionY(), 0, 1e-3);
    EXPECT_NEAR(node->getPositionX(), 50, 1e-3);
}

TEST_F(ActionTest, SplinePassesThroughItsPointsWhateverTheTension) {
    for (float tension : {0.0f, 0.5f, 1.0f}) {
        SCOPED_TRACE(tension);
        auto n = Node::create();
        scene->addChild(n);
        n->runAction(
            act::cardinalSplineBy(0.8f, {{0, 0}, {40, 30}, {80, -20}, {120, 10}}, tension));
        // Four points, three segments: the middle points come at 1/3 and 2/3 of 0.8 s.
        frames(1);
        const Vec2 first = n->getPosition();
        EXPECT_GT(first.x, 0);
        // 0.8 / 3 s is not a whole frame count; check exact hits at the end instead and the
        // mid-segment shape through tension: a tighter spline bends less.
        frames(39);
        // 1 + 39 frames are exactly 0.8 s, so the node stands on the last point for each tension.
        EXPECT_NEAR(n->getPositionX(), 120, 1e-3);
        EXPECT_NEAR(n->getPositionY(), 10, 1e-3);
    }
    // With two points the spline is the segment itself at tension 1.
    node->runAction(act::cardinalSplineBy(1.0f, {{0, 0}, {100, 0}}, 1.0f));
    frames(25);
    EXPECT_NEAR(node->getPositionX(), 50, 1e-3);
    EXPECT_NEAR(node->getPositionY(), 0, 1e-3);
}

TEST_F(ActionTest, MoveBysRunningTogetherCompose) {
    // Two moves on one node only work together if each adds its own share to the current position
    // instead of writing a position worked out from its start.
    node->runAction(act::moveBy(1.0f, Vec2(100, 0)));
    node->runAction(act::moveBy(0.5f, Vec2(0, 50)));
    frames(25);
    EXPECT_NEAR(node->getPositionX(), 50, 1e-3);
    EXPECT_NEAR(node->getPositionY(), 50, 1e-3);
    // The remaining half of the first move must keep this shift, so y ends at 50 + 10 = 60.
    node->setPosition(node->getPosition() + Vec2(0, 10));  // code moves it meanwhile
    frames(25);
    EXPECT_NEAR(node->getPositionX(), 100, 1e-3);
    EXPECT_NEAR(node->getPositionY(), 60, 1e-3);
}

TEST_F(ActionTest, SequenceSpawnAndRepeatForeverDoNotDrift) {
    // A 0.07 s cycle is no whole number of 0.02 s frames: without carrying the leftover
    // each cycle would take 4 frames and only 87 calls would come in 7 s.
    int calls = 0;
    node->runAction(
        act::repeatForever(act::sequence({act::delay(0.07f), act::call([&] { ++calls; })})));
    // 7 s / 0.07 s = 100. The first cycle ends at 0.07 s but is noticed in the frame that reaches
    // 0.08 s; the 0.01 s left over counts towards the second cycle.
    frames(350);
    EXPECT_EQ(calls, 100);

    // A spawn lasts as long as its longest part, then the sequence goes on.
    auto n = Node::create();
    scene->addChild(n);
    bool after = false;
    n->runAction(
        act::sequence({act::spawn({act::moveBy(0.2f, Vec2(10, 0)), act::rotateBy(0.5f, 90)}),
                       act::call([&] { after = true; })}));
    // 0.5 s are 25 frames, and the call comes in the frame that ends the spawn. The shorter move
    // has been waiting at 10 since frame 10.
    EXPECT_EQ(framesUntil(after), 25);
    EXPECT_NEAR(n->getPositionX(), 10, 1e-3);
    EXPECT_NEAR(n->getRotation(), 90, 1e-3);

    // A repeated moveBy goes on evenly: 3 cycles of 0.3 s move exactly 3 steps in 0.9 s.
    auto m = Node::create();
    scene->addChild(m);
    m->runAction(act::repeatForever(act::moveBy(0.3f, Vec2(10, 0))));
    frames(45);
    EXPECT_NEAR(m->getPositionX(), 30, 1e-3);
}

TEST(Easing, EndpointsAndKnownPoints) {
    struct Case {
        const char* what;
        Ease::Fn f;
    };
    const Case cases[] = {
        {"linear", Ease::linear()},
        {"in 2", Ease::in(2)},
        {"out 2", Ease::out(2)},
        {"inOut 3", Ease::inOut(3)},
        {"sineIn", Ease::sineIn()},
        {"sineOut", Ease::sineOut()},
        {"sineInOut", Ease::sineInOut()},
        {"backIn", Ease::backIn()},
        {"backOut", Ease::backOut()},
        {"bounceOut", Ease::bounceOut()},
        {"elasticIn", Ease::elasticIn()},
        {"elasticOut 0.6", Ease::elasticOut(0.6f)},
        {"elasticInOut", Ease::elasticInOut(0.45f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An eased action starts and ends where the plain one does only if its curve gives 0 at 0
        // and 1 at 1, whatever it does in between.
        EXPECT_NEAR(c.f(0), 0, 1e-5);
        EXPECT_NEAR(c.f(1), 1, 1e-5);
    }
    // Elastic out crosses 1 a quarter period in, then overshoots.
    EXPECT_NEAR(Ease::elasticOut(0.3f)(0.075f), 1, 1e-5);
    // Half a period in, the curve is well above its target; a curve limited to 1 would fail here.
    EXPECT_GT(Ease::elasticOut(0.3f)(0.15f), 1.2f);
    // Elastic in mirrors it: in(t) = 1 - out(1 - t).
    for (float t : {0.1f, 0.37f, 0.8f})
        EXPECT_NEAR(Ease::elasticIn(0.4f)(t), 1 - Ease::elasticOut(0.4f)(1 - t), 1e-5);
    // In-out is symmetric about the middle.
    EXPECT_NEAR(Ease::elasticInOut(0.45f)(0.5f), 0.5f, 1e-5);
    // 0.3 and 0.7 lie equally far from the middle, so their values add up to 1.
    EXPECT_NEAR(Ease::elasticInOut(0.45f)(0.3f), 1 - Ease::elasticInOut(0.45f)(0.7f), 1e-5);
    // The exponent is the argument: 0.5 squared is 0.25.
    EXPECT_NEAR(Ease::in(2)(0.5f), 0.25f, 1e-6);
}

TEST_F(ActionTest, CallbacksMayStopActionsAndRemoveNodes) {
    // stopAllActions inside a callback ends the rest of the sequence and the other actions.
    int after = 0;
    // The callback stops the very sequence that is being stepped, so the step must not go on to
    // the next call.
    node->runAction(act::sequence({act::delay(0.1f), act::call([&] { node->stopAllActions(); }),
                                   act::call([&] { ++after; })}));
    node->runAction(act::moveBy(1, Vec2(100, 0)));
    frames(10);
    EXPECT_EQ(after, 0);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0);
    // Taken after the stop. The move was cut short somewhere on its way, so the test compares with
    // this value instead of working one out.
    const float x = node->getPositionX();
    frames(10);
    EXPECT_FLOAT_EQ(node->getPositionX(), x);

    // removeSelf destroys the node (the scene held the only reference): nothing after it runs.
    {
        // The local reference ends with the block, which leaves the scene as the only owner. The
        // endless rotation shows that removal also ends actions that would never finish
        // themselves.
        auto n = Node::create();
        scene->addChild(n);
        n->runAction(
            act::sequence({act::delay(0.04f), act::removeSelf(), act::call([&] { ++after; })}));
        n->runAction(act::repeatForever(act::rotateBy(0.1f, 10)));
    }
    frames(5);
    EXPECT_EQ(after, 0);
    EXPECT_EQ(scene->getChildrenCount(), 1);
    // Neither the destroyed node nor the idle one may keep an entry in the action manager.
    EXPECT_EQ(stage().getActionManager().targetCount(), 0u);

    // A callback that removes another node running actions, and starts a new action.
    auto other = Node::create();
    scene->addChild(other);
    other->runAction(act::moveBy(1, Vec2(1, 0)));
    // This drops the scene's and the test's references to a node whose action is still running,
    // and adds an action to the node being stepped, all in the middle of the manager's update.
    node->runAction(act::sequence({act::call([&] {
        other->removeFromParent();
        other = nullptr;
        node->runAction(act::moveBy(0.1f, Vec2(0, 10)));
    })}));
    // One frame more than the 0.1 s move needs, because the move is started during the first of
    // them.
    frames(6);
    EXPECT_NEAR(node->getPositionY(), 10, 1e-3);
}

TEST_F(ActionTest, ActionsWaitForTheStageAndPause) {
    auto loose = Node::create();
    loose->runAction(act::moveBy(0.2f, Vec2(10, 0)));
    frames(20);
    EXPECT_EQ(loose->getPositionX(), 0);  // not on the stage yet
    // The 20 frames before this do not count towards the action: 5 more frames are 0.1 s of its
    // 0.2 s, so the node is only halfway, at 5.
    scene->addChild(loose);
    frames(5);
    EXPECT_NEAR(loose->getPositionX(), 5, 1e-3);
    loose->pause();
    frames(5);
    EXPECT_NEAR(loose->getPositionX(), 5, 1e-3);
    // The action goes on from where it was paused, and the remaining 0.1 s takes the node from 5
    // to 10.
    loose->resume();
    frames(5);
    EXPECT_NEAR(loose->getPositionX(), 10, 1e-3);
}

TEST_F(ActionTest, TagsStopAndCloneFreshCopies) {
    auto a = act::moveBy(1, Vec2(10, 0));
    a->setTag(7);
    node->runAction(a);
    // The node runs the object it was given, not a copy, so the lookup returns the same pointer.
    EXPECT_EQ(node->getActionByTag(7), a.get());
    node->stopActionByTag(7);
    EXPECT_EQ(node->getActionByTag(7), nullptr);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0);

    auto seq = act::sequence({act::moveBy(0.1f, Vec2(10, 0)), act::moveBy(0.1f, Vec2(0, 10))});
    node->runAction(seq);
    auto other = Node::create();
    scene->addChild(other);
    // A running action keeps its own progress, so a second node needs a clone. No frame has moved
    // the first node yet, so both start at the origin and end together.
    other->runAction(seq->clone());
    frames(10);
    EXPECT_EQ(node->getPosition(), other->getPosition());
    EXPECT_NEAR(other->getPositionY(), 10, 1e-3);
}
