/*
 * Checks how the stage's event dispatcher routes touches, keys and custom events to listeners tied
 * to scene nodes, to a fixed priority or to an event name. Listeners append a line of text as they
 * are called, so one comparison of a string list proves who was called, in what order and for
 * which phase. Events are dispatched by hand, and frames are stepped only where a transition has
 * to advance. Touch id 0 is used throughout, so the phases of one test belong to the same finger
 * until it ends or is cancelled.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "CoreFixture.h"
#include "engine/app/Transition.h"
#include "engine/events/EventDispatcher.h"

using namespace engine;
using coretest::StageTest;

namespace {

// Callbacks made by addNode write to heard through this, and tests clear it between steps when
// they want only the later events. The node helpers rely on StageTest having put a scene on the
// stage first.
class TouchTest : public StageTest {
  protected:
    EventDispatcher& dispatcher() { return stage().getEventDispatcher(); }

    // A node with a listener that records its name for each phase it hears.
    RefPtr<Node> addNode(Node* parent, const std::string& name, int z, bool claim = true,
                         bool swallow = true) {
        auto n = Node::create();
        n->setName(name);
        n->setContentSize(Size(100, 100));
        parent->addChild(n, z);
        auto l = TouchListener::create();
        l->setSwallowTouches(swallow);
        // The line is recorded before the claim is returned, so a listener that refuses the touch
        // still shows up in heard. That is how the tests tell "asked and refused" from "never
        // asked".
        l->onTouchBegan = [this, name, claim](Touch&) {
            heard.push_back("began " + name);
            return claim;
        };
        l->onTouchMoved = [this, name](Touch&) { heard.push_back("moved " + name); };
        l->onTouchEnded = [this, name](Touch&) { heard.push_back("ended " + name); };
        l->onTouchCancelled = [this, name](Touch&) { heard.push_back("cancelled " + name); };
        // The parent holds the node through addChild, so callers may drop the returned pointer
        // when they don't need the node again.
        dispatcher().addListenerWithSceneGraphPriority(l, n.get());
        return n;
    }
    // One full gesture of a single finger: down at p, a move by (1, 1), then up at the same place.
    // The dispatcher's state for id 0 is finished afterwards, so taps can follow one another.
    void tap(Vec2 p = {10, 10}) {
        dispatcher().dispatchTouch(TouchPhase::Began, 0, p);
        dispatcher().dispatchTouch(TouchPhase::Moved, 0, p + Vec2(1, 1));
        dispatcher().dispatchTouch(TouchPhase::Ended, 0, p + Vec2(1, 1));
    }
    std::vector<std::string> heard;
};

using Strings = std::vector<std::string>;

}  // namespace

// The expected order is the drawing order read backwards: a, root, c, d, e, b are drawn in turn,
// so b is asked first and a last. No listener claims or swallows, which lets the touch travel
// through all six.
TEST_F(TouchTest, TopOfTheDrawingIsAskedFirst) {
    // Draw order: a(z-1 of root) < root < c(z0) < d(z0, added later) < b(z2) < b's child e(-1)?
    // e has z -1 under b, so it draws before b but after d.
    auto root = addNode(scene.get(), "root", 0, false, false);
    addNode(root.get(), "b", 2, false, false);
    addNode(root.get(), "a", -1, false, false);
    addNode(root.get(), "c", 0, false, false);
    addNode(root.get(), "d", 0, false, false);
    addNode(root->getChildByName("b"), "e", -1, false, false);
    dispatcher().dispatchTouch(TouchPhase::Began, 0, {1, 1});
    EXPECT_EQ(heard,
              (Strings{"began b", "began e", "began d", "began c", "began root", "began a"}));

    // Reordering re-sorts.
    heard.clear();
    // Raising a from -1 to 5 puts it above b at 2, so it moves from last to first while the other
    // five keep their order. A listener order kept from the previous touch would fail here.
    root->getChildByName("a")->setLocalZOrder(5);
    dispatcher().dispatchTouch(TouchPhase::Began, 0, {1, 1});
    EXPECT_EQ(heard,
              (Strings{"began a", "began b", "began e", "began d", "began c", "began root"}));
}

// The two nodes differ in z, so top is asked before low. Low claims and swallows in all cases;
// being asked last, its own swallowing affects nobody.
TEST_F(TouchTest, SwallowingClaimStopsTheOthers) {
    struct Case {
        bool topClaims, topSwallows;
        Strings expected;
    };
    const Case cases[] = {
        {true, true, {"began top", "moved top", "ended top"}},
        {true,
         false,
         {"began top", "began low", "moved top", "moved low", "ended top", "ended low"}},
        // A swallowing listener that does not claim lets the touch through.
        {false, true, {"began top", "began low", "moved low", "ended low"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.expected));
        // SetUp prepared the stage for the first case only. Rebuilding it here drops the nodes of
        // the previous case, whose listeners would otherwise add their own lines to heard.
        stage().reset();
        scene = Scene::create();
        stage().runWithScene(scene);
        heard.clear();
        addNode(scene.get(), "low", 0, true, true);
        addNode(scene.get(), "top", 1, c.topClaims, c.topSwallows);
        tap();
        EXPECT_EQ(heard, c.expected);
    }
}

// The quiet node is drawn above m but refuses the touch, so it hears began and nothing more. The
// plain node m claims it without having been given a content size.
TEST_F(TouchTest, OnlyAClaimantHearsMovedEndedAndTheTouchData) {
    auto n = addNode(scene.get(), "quiet", 1, false, false);
    auto m = Node::create();
    scene->addChild(m);
    auto l = TouchListener::create();
    std::vector<Vec2> seen;
    l->onTouchBegan = [&](Touch& t) {
        seen.push_back(t.getLocation());
        return true;
    };
    l->onTouchMoved = [&](Touch& t) {
        // With the finger going from (5, 6) to (8, 10) the delta is (3, 4), while the start
        // location stays (5, 6) for the whole touch.
        seen.push_back(t.getDelta());
        seen.push_back(t.getStartLocation());
    };
    l->onTouchEnded = [&](Touch& t) { seen.push_back(t.getLocation()); };
    dispatcher().addListenerWithSceneGraphPriority(l, m.get());
    dispatcher().dispatchTouch(TouchPhase::Began, 0, {5, 6});
    dispatcher().dispatchTouch(TouchPhase::Moved, 0, {8, 10});
    dispatcher().dispatchTouch(TouchPhase::Ended, 0, {9, 11});
    EXPECT_EQ(heard, (Strings{"began quiet"}));
    EXPECT_EQ(seen, (std::vector<Vec2>{{5, 6}, {3, 4}, {5, 6}, {9, 11}}));
    // After the end, further moves of that id go nowhere.
    dispatcher().dispatchTouch(TouchPhase::Moved, 0, {1, 1});
    // Four entries were already there: one from began, two from moved and one from ended. The
    // claim goes with the ended phase, so a late move adds none.
    EXPECT_EQ(seen.size(), 4u);
}

// Hiding a node does not silence its listener. Pausing it or taking it off the stage does, as the
// next two tests show.
TEST_F(TouchTest, InvisibleNodesStillReceive) {
    auto n = addNode(scene.get(), "hidden", 0);
    n->setVisible(false);
    tap();
    EXPECT_EQ(heard, (Strings{"began hidden", "moved hidden", "ended hidden"}));
}

TEST_F(TouchTest, PausedListenersReceiveNothing) {
    auto a = addNode(scene.get(), "a", 1);
    auto b = addNode(scene.get(), "b", 0);
    a->pause();
    tap();
    EXPECT_EQ(heard, (Strings{"began b", "moved b", "ended b"}));
    heard.clear();
    a->resume();
    // The flag true carries the pause from the scene down to its children, which own the listeners
    // here. The later resume passes true as well, to reach the same nodes.
    dispatcher().pauseListenersForNode(scene.get(), true);
    tap();
    EXPECT_TRUE(heard.empty());
    dispatcher().resumeListenersForNode(scene.get(), true);
    tap();
    // Both nodes listen again, but a is on top and swallows what it claims, so b stays silent. In
    // the first tap b was heard only because a was paused.
    EXPECT_EQ(heard, (Strings{"began a", "moved a", "ended a"}));
}

TEST_F(TouchTest, NodesOffTheStageReceiveNothing) {
    auto loose = Node::create();
    auto a = addNode(loose.get(), "never added", 0);
    auto b = addNode(scene.get(), "removed", 0);
    b->removeFromParent(false);  // keeps its listener, but is off the stage
    tap();
    EXPECT_TRUE(heard.empty());
    // No listener is registered again: the one made by addNode is still attached to b and works as
    // soon as the node is back in the running scene.
    scene->addChild(b);
    tap();
    EXPECT_EQ(heard, (Strings{"began removed", "moved removed", "ended removed"}));
}

TEST_F(TouchTest, NoTouchReachesEitherSceneDuringATransition) {
    addNode(scene.get(), "old", 0);
    auto next = Scene::create();
    addNode(next.get(), "new", 0);
    // Old claims this touch and it is left open on purpose, so that replacing the scene has
    // something to cancel.
    dispatcher().dispatchTouch(TouchPhase::Began, 0, {1, 1});
    stage().replaceScene(transition::fade(0.5f, next));
    ASSERT_TRUE(stage().isInTransition());
    // The touch in flight is cancelled; new ones are dropped.
    EXPECT_EQ(heard, (Strings{"began old", "cancelled old"}));
    dispatcher().dispatchTouch(TouchPhase::Ended, 0, {1, 1});
    tap();
    // Ten frames of 0.02 s make 0.2 s of the 0.5 s fade, so this tap still falls inside the
    // transition and must be dropped.
    frames(10);
    tap();
    EXPECT_EQ(heard, (Strings{"began old", "cancelled old"}));
    // Together with the first ten frames this is 26 x 0.02 = 0.52 s, just past the end of the
    // fade, and new becomes the scene that receives touches.
    frames(16);
    ASSERT_FALSE(stage().isInTransition());
    tap();
    EXPECT_EQ(heard,
              (Strings{"began old", "cancelled old", "began new", "moved new", "ended new"}));
}

TEST_F(TouchTest, HandlersMayRemoveNodesAndListenersDuringDispatch) {
    auto top = Node::create();
    auto mid = addNode(scene.get(), "mid", 1, false, false);
    auto low = addNode(scene.get(), "low", 0, true, true);
    scene->addChild(top, 2);
    Node* topNode = top.get();
    auto l = TouchListener::create();
    // Looked up before the touch because the handler needs the listener itself. The raw pointer
    // must not be used after removeListener, and the handler runs only once since its own node
    // goes away with it.
    EventListener* midListener = dispatcher().listenersForNode(mid.get()).front();
    l->onTouchBegan = [&](Touch&) {
        heard.push_back("began top");
        topNode->removeFromParent();               // its own node, destroyed here
        dispatcher().removeListener(midListener);  // someone else's listener
        return true;
    };
    l->onTouchEnded = [&](Touch&) { heard.push_back("ended top"); };
    dispatcher().addListenerWithSceneGraphPriority(l, top.get());
    top = nullptr;  // the scene held the only other reference
    mid = nullptr;
    tap();
    // Top claimed the touch but left the stage while doing so, so it gets no ended. Mid was
    // removed before its turn and is never asked, and low takes the touch over.
    EXPECT_EQ(heard, (Strings{"began top", "began low", "moved low", "ended low"}));

    // A handler that removes its own claimed node mid-touch: no more phases, no crash.
    heard.clear();
    auto gone = Node::create();
    scene->addChild(gone, 3);
    auto g = TouchListener::create();
    // Low is still in the scene and would claim the tap. Swallowing at began keeps it out, so the
    // list shows only what gone hears.
    g->setSwallowTouches(true);
    g->onTouchBegan = [](Touch&) { return true; };
    g->onTouchMoved = [&](Touch&) {
        heard.push_back("moved gone");
        gone->removeFromParent();
        // Drops the last reference to the node while its own callback is running. The dispatcher
        // has to cope with that and must not send the ended phase that follows in tap.
        gone = nullptr;
    };
    g->onTouchEnded = [&](Touch&) { heard.push_back("ended gone"); };
    dispatcher().addListenerWithSceneGraphPriority(g, gone.get());
    tap();
    EXPECT_EQ(heard, (Strings{"moved gone"}));
}

// A listener object belongs to one node. Registering it for a second node makes the dispatcher
// keep a clone with the same callbacks, so both copies count into began: 2 after the first tap, 3
// once b is gone.
TEST_F(TouchTest, OneCopyPerNode) {
    auto l = TouchListener::create();
    int began = 0;
    l->onTouchBegan = [&](Touch&) {
        ++began;
        return false;
    };
    auto a = Node::create();
    auto b = Node::create();
    scene->addChild(a);
    scene->addChild(b);
    dispatcher().addListenerWithSceneGraphPriority(l, a.get());
    dispatcher().addListenerWithSceneGraphPriority(l, b.get());
    auto la = dispatcher().listenersForNode(a.get());
    auto lb = dispatcher().listenersForNode(b.get());
    ASSERT_EQ(la.size(), 1u);
    ASSERT_EQ(lb.size(), 1u);
    EXPECT_EQ(la[0], l.get());
    EXPECT_NE(lb[0], l.get());
    EXPECT_EQ(lb[0]->node(), b.get());
    tap();
    EXPECT_EQ(began, 2);
    // Removing one node's copy leaves the other.
    b->removeFromParent();
    tap();
    EXPECT_EQ(began, 3);
}

TEST_F(TouchTest, FixedPrioritiesSurroundTheSceneGraph) {
    addNode(scene.get(), "graph", 0, false, false);
    // Added out of order on purpose. Negative priorities run before the scene graph and positive
    // ones after it, lowest number first on either side, and no listener claims the touch.
    for (int p : {5, -3, 1, -7}) {
        auto l = TouchListener::create();
        l->onTouchBegan = [this, p](Touch&) {
            heard.push_back("fixed " + std::to_string(p));
            return false;
        };
        dispatcher().addListenerWithFixedPriority(l, p);
    }
    dispatcher().dispatchTouch(TouchPhase::Began, 0, {1, 1});
    EXPECT_EQ(heard, (Strings{"fixed -7", "fixed -3", "began graph", "fixed 1", "fixed 5"}));
}

// Keys go to the node drawn on top first; a swallowing listener there (a popup) keeps both
// phases from everything under it, unless it is paused; one that does not swallow passes on.
TEST_F(TouchTest, ASwallowingKeyListenerOnTopKeepsKeysFromTheNodesUnderIt) {
    struct Case {
        const char* what;
        bool swallow;
        bool paused;
        Strings heard;
    };
    for (const Case& c :
         {Case{"swallowing", true, false, {"popup down", "popup up"}},
          Case{"passing on", false, false, {"popup down", "scene down", "popup up", "scene up"}},
          Case{"paused", true, true, {"scene down", "scene up"}}}) {
        SCOPED_TRACE(c.what);
        auto under = Node::create();
        auto popup = Node::create();
        scene->addChild(under, 0);
        scene->addChild(popup, 10);
        Strings keys;
        for (auto [node, name, swallow] : {std::tuple{under.get(), "scene", false},
                                           std::tuple{popup.get(), "popup", c.swallow}}) {
            auto k = KeyListener::create();
            k->setSwallowKeys(swallow);
            // Each callback needs its own copy of the name, and a structured binding cannot be
            // captured by a lambda before C++20.
            const std::string who = name;
            k->onKeyPressed = [&keys, who](KeyCode) { keys.push_back(who + " down"); };
            k->onKeyReleased = [&keys, who](KeyCode) { keys.push_back(who + " up"); };
            // The clone the dispatcher keeps for a second node keeps swallowing too.
            dispatcher().addListenerWithSceneGraphPriority(k->clone(), node);
        }
        // Pausing the popup also suspends its swallowing, so both key phases reach the node under
        // it.
        if (c.paused) dispatcher().pauseListenersForNode(popup.get());
        dispatcher().dispatchKey(KeyCode::Back, true);
        dispatcher().dispatchKey(KeyCode::Back, false);
        EXPECT_EQ(keys, c.heard);
        // The callbacks hold a reference to keys, which ends with this pass of the loop. Taking
        // both nodes off the stage keeps them from being called in the next case.
        under->removeFromParent();
        popup->removeFromParent();
    }
}

TEST_F(TouchTest, KeysAndCustomEventsReachOnlyRunningNodes) {
    auto on = Node::create();
    auto off = Node::create();
    scene->addChild(on);
    Strings got;
    // The same pair of listeners goes on both nodes, but off is never added to the scene, so a
    // line from it would mean that the dispatcher ignores whether a node is running.
    for (Node* n : {on.get(), off.get()}) {
        auto k = KeyListener::create();
        k->onKeyPressed = [&got, n, &on](KeyCode c) {
            got.push_back(std::string(n == on.get() ? "on" : "off") +
                          (c == KeyCode::Back ? " back down" : " other"));
        };
        k->onKeyReleased = [&got](KeyCode) { got.push_back("up"); };
        dispatcher().addListenerWithSceneGraphPriority(k, n);
        auto c = CustomListener::create("interstialEvent", [&got](CustomEvent& e) {
            got.push_back("custom " + e.data + (e.hasData ? " with data" : ""));
        });
        dispatcher().addListenerWithSceneGraphPriority(c, n);
    }
    dispatcher().dispatchKey(KeyCode::Back, true);
    dispatcher().dispatchKey(KeyCode::Back, false);
    dispatcher().dispatchCustomEvent("interstialEvent", "closed");
    dispatcher().dispatchCustomEvent("otherEvent", "x");
    // The event named otherEvent leaves no trace, as custom listeners are matched by name. Passing
    // a string, as with closed, sets hasData.
    EXPECT_EQ(got, (Strings{"on back down", "up", "custom closed with data"}));

    got.clear();
    int global = 0;
    // This listener is tied to no node, so it is removed through the returned pointer. The second
    // dispatch then finds nobody and the count stays at 1.
    auto g = dispatcher().addCustomListener("admobTurnOffSound", [&](CustomEvent& e) { ++global; });
    dispatcher().dispatchCustomEvent("admobTurnOffSound");
    dispatcher().removeListener(g.get());
    dispatcher().dispatchCustomEvent("admobTurnOffSound");
    EXPECT_EQ(global, 1);
    // Removal by name also takes away listeners that were registered through a node: on is still
    // running, yet hears nothing.
    dispatcher().removeCustomListeners("interstialEvent");
    dispatcher().dispatchCustomEvent("interstialEvent", "closed");
    EXPECT_TRUE(got.empty());
}
