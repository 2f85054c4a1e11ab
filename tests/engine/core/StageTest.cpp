/*
 * Steps the engine's stage frame by frame and checks what happens in which order: timers, updates,
 * actions, scene changes and the quads a transition draws. It also covers the View's mapping
 * between pixels and design units and the lifetime of the Application instance. The stage tests
 * hang nodes under the fixture's running scene, advance with frames(n) and compare a log or a
 * counter with the expected sequence. One such frame lasts 0.02 s, and the expected frame numbers
 * rest on that. Logging scenes write to a log owned by the test body, so the stage is reset before
 * that log goes.
 */
#include <gtest/gtest.h>

#include "CoreFixture.h"
#include "engine/app/Application.h"
#include "engine/app/Transition.h"
#include "engine/base/MainThread.h"

using namespace engine;
using coretest::StageTest;

namespace {

// Writes its id to a shared log at each update, so the log shows the order in which nodes ran. The
// log is borrowed and must be set before the first update.
struct Ticker : Node {
    std::vector<std::string>* log = nullptr;
    std::string id;
    void update(float dt) override { log->push_back(id); }
};

// A scene that reports its hooks and its destruction.
struct LoggedScene : Scene {
    // Borrowed, not owned. The destructor writes through it as well, so the log must outlive the
    // scene itself and not just its time on the stage.
    std::vector<std::string>* log = nullptr;
    std::string id;
    // Sets the log before the scene is handed out, so that the hooks and the destructor find it in
    // place.
    static RefPtr<LoggedScene> make(std::vector<std::string>* log, const std::string& id) {
        auto s = makeRef<LoggedScene>();
        s->init();
        s->log = log;
        s->id = id;
        return s;
    }
    // Runs when the last reference goes, so the place of this line in a log tells when the stage
    // let go of the scene, as opposed to when it took it off.
    ~LoggedScene() override { log->push_back("gone " + id); }
    void onEnter() override {
        // The base hook comes first in these overrides, so a line is logged once Scene has done
        // its own part.
        Scene::onEnter();
        log->push_back("enter " + id);
    }
    void onEnterTransitionDidFinish() override {
        Scene::onEnterTransitionDidFinish();
        log->push_back("finish " + id);
    }
    void onExitTransitionDidStart() override {
        Scene::onExitTransitionDidStart();
        log->push_back("exitStart " + id);
    }
    void onExit() override {
        Scene::onExit();
        log->push_back("exit " + id);
    }
};

using Strings = std::vector<std::string>;

}  // namespace

TEST_F(StageTest, TimersFireOnTheirFrames) {
    struct Case {
        const char* what;
        float interval;
        int repeat;
        float delay;
        std::vector<int> expected;  // frames on which it fires, within 30 frames
    };
    // At 0.02 s a frame, 0.1 s is 5 frames, and a delay of 0.3 s puts the first run on frame 15. A
    // repeat of 2 means two runs after the first; -1 means no end. For 0.07 s the due times fall
    // at 3.5, 7 and 10.5 frames, so it fires on 4, 7 and 11. Counting each interval from the frame
    // that fired would give 4, 8 and 12 instead.
    const Case cases[] = {
        {"every frame", 0, -1, 0, {}},
        {"every 0.1 s", 0.1f, -1, 0, {5, 10, 15, 20, 25, 30}},
        {"0.1 s, 2 extra runs", 0.1f, 2, 0, {5, 10, 15}},
        {"after 0.3 s, then every 0.1 s", 0.1f, -1, 0.3f, {15, 20, 25, 30}},
        {"once after 0.5 s", 0, 0, 0.5f, {25}},
        {"0.07 s does not drift", 0.07f, -1, 0, {4, 7, 11, 14, 18, 21, 25, 28}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto n = Node::create();
        scene->addChild(n);
        std::vector<int> fired;
        int frame = 0;
        // The callback reads frame by reference. The loop below sets it before each step, so fired
        // collects the number of the frame being run.
        n->schedule([&](float) { fired.push_back(frame); }, c.interval, c.repeat, c.delay, "k");
        for (frame = 1; frame <= 30; ++frame) frames(1);
        // The every-frame row lists no frames; its runs are only counted.
        if (c.interval == 0 && c.repeat == -1) {
            EXPECT_EQ(fired.size(), 30u);
        } else {
            EXPECT_EQ(fired, c.expected);
        }
        // Ends the timer before fired and frame, which its callback refers to, go out of scope.
        n->removeFromParent();
    }
}

TEST_F(StageTest, UnscheduleAndRescheduleFromInsideACallback) {
    auto n = Node::create();
    scene->addChild(n);
    int a = 0, b = 0;
    n->schedule(
        [&](float) {
            // The third run removes the very timer that is running and adds another, so the
            // scheduler must take both changes while it is calling out.
            if (++a == 3) {
                n->unschedule("a");
                n->scheduleOnce([&](float) { ++b; }, 0.1f, "b");
            }
        },
        0, "a");
    // "a" needs 3 frames and "b" about 5 more, so 20 frames leave room for an extra run of either
    // to show.
    frames(20);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 1);
    EXPECT_FALSE(n->isScheduled("a"));
    EXPECT_FALSE(n->isScheduled("b"));
    n->scheduleOnce([](float) {}, 1, "c");
    EXPECT_TRUE(n->isScheduled("c"));
    n->unscheduleAllCallbacks();
    EXPECT_FALSE(n->isScheduled("c"));
}

TEST_F(StageTest, UpdatesRunByPriorityThenRegistrationAndOnlyOnStage) {
    Strings log;
    std::vector<RefPtr<Ticker>> ts;
    // Lower numbers run first and equal ones keep their order, hence b, a, c, d below.
    const std::pair<const char*, int> timers[] = {{"a", 0}, {"b", -5}, {"c", 0}, {"d", 3}};
    for (auto [id, prio] : timers) {
        auto t = makeRef<Ticker>();
        t->log = &log;
        t->id = id;
        // A node may register before it is on the stage: the registration is kept and takes effect
        // once the node is added.
        t->scheduleUpdate(prio);
        ts.push_back(t);
    }
    frames(1);
    EXPECT_TRUE(log.empty());  // none of them is on the stage
    for (auto& t : ts) scene->addChild(t);
    frames(1);
    EXPECT_EQ(log, (Strings{"b", "a", "c", "d"}));
    log.clear();
    // ts[1] is b and ts[2] is c, so one is held back by a pause and the other by losing its
    // registration.
    ts[1]->pause();
    ts[2]->unscheduleUpdate();
    frames(1);
    EXPECT_EQ(log, (Strings{"a", "d"}));
}

TEST_F(StageTest, FrameRunsQueueHooksSchedulerActionsInOrder) {
    Strings log;
    postToMainThread([&] { log.push_back("queue"); });
    const int hook = stage().addFrameHook([&](float) { log.push_back("hook"); });
    auto n = Node::create();
    scene->addChild(n);
    // Interval 0 with repeat 0 is a single run on the next frame, so the timer stays silent when
    // the loop runs again below.
    n->schedule([&](float) { log.push_back("timer"); }, 0, 0, 0, "t");
    n->runAction(act::call([&] { log.push_back("action"); }));
    EXPECT_TRUE(stage().mainLoop(0.02f));
    EXPECT_EQ(log, (Strings{"queue", "hook", "timer", "action"}));
    stage().removeFrameHook(hook);
    // While stopped, mainLoop() returns false and counts neither the frame nor its time. Three
    // calls of 0.02 s therefore add up to 0.04 s.
    stage().stopAnimation();
    EXPECT_FALSE(stage().mainLoop(0.02f));
    EXPECT_EQ(stage().totalFrames(), 1u);
    stage().startAnimation();
    EXPECT_TRUE(stage().mainLoop(0.02f));
    EXPECT_EQ(log.size(), 4u);
    EXPECT_NEAR(stage().elapsedTime(), 0.04, 1e-6);
}

TEST_F(StageTest, PlainReplaceExitsTheOldSceneFirstAndReleasesIt) {
    Strings log;
    // Outside a frame the change is carried out within the call, so the hooks have already logged
    // when the next check reads them.
    stage().replaceScene(LoggedScene::make(&log, "one"));
    scene = nullptr;
    EXPECT_EQ(log, (Strings{"enter one", "finish one"}));
    log.clear();
    // From inside a frame the replacement waits for the frame's end.
    auto n = Node::create();
    stage().getRunningScene()->addChild(n);
    n->runAction(act::call([&] {
        stage().replaceScene(LoggedScene::make(&log, "two"));
        // Comes first in the log because replaceScene() has only noted the request. Scene one owns
        // the node whose action is running here, so it has to last until the frame is over.
        log.push_back("still in frame");
    }));
    frames(1);
    EXPECT_EQ(log, (Strings{"still in frame", "exitStart one", "exit one", "gone one", "enter two",
                            "finish two"}));
    // The test still holds n, so the node outlives scene one, but it no longer runs.
    EXPECT_FALSE(n->isRunning());
    stage().reset();  // before the log goes
}

TEST_F(StageTest, TransitionsEnterNewFirstAndExitOldAtTheEnd) {
    using Kind = TransitionScene::Kind;
    struct Case {
        const char* what;
        RefPtr<Scene> (*make)(float, const RefPtr<Scene>&);
        Kind kind;
    };
    const Case cases[] = {{"fade", transition::fade, Kind::Fade},
                          {"fadeWhite", transition::fadeWhite, Kind::FadeWhite},
                          {"progressInOut", transition::progressInOut, Kind::ProgressInOut}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Strings log;
        stage().reset();
        stage().runWithScene(LoggedScene::make(&log, "old"));
        log.clear();
        auto next = LoggedScene::make(&log, "new");
        auto t = c.make(0.5f, next);
        // Gives up the test's own reference, as is done for t below, so that the stage and its
        // transition decide how long the scenes live.
        next = nullptr;
        stage().replaceScene(t);
        ASSERT_TRUE(stage().isInTransition());
        // The factories return a plain Scene, so the kind is reached through a cast, and the
        // assert stops the test before a null result is used.
        const auto* shown = dynamic_cast<const TransitionScene*>(t.get());
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->kind(), c.kind);
        t = nullptr;
        EXPECT_EQ(log, (Strings{"exitStart old", "enter new"}));
        EXPECT_FALSE(stage().getEventDispatcher().isEnabled());
        // 0.5 s is 25 frames: after 24 the transition is still on and nothing more has been
        // logged, and the 25th ends it.
        frames(24);
        EXPECT_TRUE(stage().isInTransition());
        EXPECT_EQ(log.size(), 2u);
        frames(1);
        EXPECT_FALSE(stage().isInTransition());
        EXPECT_EQ(log,
                  (Strings{"exitStart old", "enter new", "exit old", "gone old", "finish new"}));
        EXPECT_TRUE(stage().getEventDispatcher().isEnabled());
        stage().reset();  // before the log goes
    }
}

TEST_F(StageTest, TransitionsDrawTheirEffect) {
    // The old scene is blue and the next one green, so the first quad's colour tells which scene
    // is being drawn.
    auto bg = ColorLayer::create(Color4B(0, 0, 255, 255));
    scene->addChild(bg);
    auto next = Scene::create();
    next->addChild(ColorLayer::create(Color4B(0, 255, 0, 255)));
    // White covers the old scene during the first second and uncovers the new one during the
    // second. At 0.5 s it is half way up, alpha 128, and at 1.5 s it is back at 128 on the way
    // down.
    stage().replaceScene(transition::fadeWhite(2.0f, next));
    DrawList list;
    frames(25);  // a quarter of the way: the old scene half covered in white
    stage().buildDrawList(list);
    ASSERT_EQ(list.quadCount(), 2u);
    const auto& v = list.vertices();
    EXPECT_EQ(v[0].b, 255);  // the old scene first
    // A quad has four vertices, so v[4] is the first corner of the second quad, the white cover.
    EXPECT_EQ(v[4].r, 255);
    EXPECT_EQ(v[4].g, 255);
    EXPECT_NEAR(v[4].a, 128, 1);
    frames(50);  // three quarters: the new scene under a fading white
    // Building starts the list afresh, so two quads are expected again and not four.
    stage().buildDrawList(list);
    ASSERT_EQ(list.quadCount(), 2u);
    EXPECT_EQ(list.vertices()[0].g, 255);
    EXPECT_EQ(list.vertices()[0].b, 0);
    EXPECT_NEAR(list.vertices()[4].a, 128, 1);

    // Progress in-out: a black frame around a hole that shrinks, then grows.
    stage().replaceScene(transition::progressInOut(2.0f, Scene::create()));
    // The white fade still had 0.5 s to go and gave way to this change, so these 25 frames belong
    // to the new transition alone.
    frames(25);
    stage().buildDrawList(list);
    const Size vs = stage().getVisibleSize();
    float covered = 0;
    // Quad 0 is the green layer of the scene being left; the pieces of the black frame follow it.
    for (size_t q = 1; q < list.quadCount(); ++q) {
        const auto* c = &list.vertices()[q * 4];
        EXPECT_EQ(c[0].r, 0);
        // Corners 0 and 3 lie opposite each other, so their difference gives width and height. The
        // sum is the covered area as long as the pieces do not overlap.
        covered += (c[3].x - c[0].x) * (c[3].y - c[0].y);
    }
    // Half way to the middle the hole is half the size on each side: 3/4 of the area is black.
    EXPECT_NEAR(covered / (vs.width * vs.height), 0.75f, 1e-3);
}

TEST(View, FixedWidthVisibleSizeTable) {
    struct Case {
        float fw, fh;
        Size visible;
    };
    // The width stays 1334 and the height follows the frame's shape, 1334 * fh / fw: 2668 x 1232
    // gives 616, and 1024 x 768 gives 1000.5.
    const Case cases[] = {{1334, 750, {1334, 750}},
                          {2668, 1232, {1334, 616}},
                          {1024, 768, {1334, 1000.5f}},
                          {2436, 1125, {1334, 1334 * 1125 / 2436.0f}}};
    for (const Case& c : cases) {
        View v;
        v.setFrameSize(c.fw, c.fh);
        v.setDesignResolutionSize(1334, 750, ResolutionPolicy::FixedWidth);
        EXPECT_NEAR(v.getVisibleSize().width, c.visible.width, 1e-2);
        EXPECT_NEAR(v.getVisibleSize().height, c.visible.height, 1e-2);
        // Pixel (0, 0) is the top-left corner; design y grows upwards.
        const Vec2 tl = v.pixelToDesign(Vec2(0, 0));
        EXPECT_NEAR(tl.x, 0, 1e-3);
        EXPECT_NEAR(tl.y, c.visible.height, 1e-2);
        // The round trip uses a point off the centre, so a flip or scale applied in only one of
        // the two directions would show.
        const Vec2 p = v.designToPixel(v.pixelToDesign(Vec2(c.fw / 3, c.fh / 5)));
        EXPECT_NEAR(p.x, c.fw / 3, 1e-2);
        EXPECT_NEAR(p.y, c.fh / 5, 1e-2);
    }
}

TEST(ApplicationHooks, InstanceAndSurfaceAttributes) {
    struct App : Application {
        bool applicationDidFinishLaunching() override { return true; }
        void applicationDidEnterBackground() override {}
        void applicationWillEnterForeground() override {}
    };
    EXPECT_EQ(Application::instance(), nullptr);
    {
        // The instance is registered for as long as app lives; the inner block ends its life
        // before the last check. The check above needs every other Application to be gone by now.
        App app;
        EXPECT_EQ(Application::instance(), &app);
        SurfaceAttributes a;
        a.depthBits = 16;
        Application::setSurfaceAttributes(a);
        EXPECT_EQ(Application::surfaceAttributes().depthBits, 16);
    }
    EXPECT_EQ(Application::instance(), nullptr);
}

TEST_F(StageTest, ReplacingTheRunningSceneWithItselfIsIgnored) {
    auto n = Node::create();
    scene->addChild(n);
    int ticks = 0;
    n->schedule([&](float) { ++ticks; }, 0, "t");
    coretest::LogLines logs;
    // The same request is made in three ways: from inside a frame here, and below directly and
    // wrapped in a fade.
    n->runAction(act::call([&] {
        stage().replaceScene(scene);
        EXPECT_FALSE(stage().isLeaving(scene.get())) << "a scene that stays is not leaving";
    }));
    stage().replaceScene(scene);
    stage().replaceScene(transition::fade(0.2f, scene));
    EXPECT_TRUE(logs.contains("cannot replace itself"));
    EXPECT_FALSE(stage().isInTransition());
    frames(2);
    EXPECT_TRUE(n->isRunning());
    // Two ticks in two frames: the scene missed no frame over the refused requests.
    EXPECT_EQ(ticks, 2);
}

// A scene is being left from the request on (a request inside a frame waits for the frame's
// end), through the fade that takes it away, until it is gone; the scene a fade brings in is
// not, unless a new change cuts that fade short.
TEST_F(StageTest, ASceneIsLeavingFromTheRequestUntilItIsGone) {
    auto n = Node::create();
    scene->addChild(n);
    RefPtr<Scene> b = Scene::create();
    n->runAction(act::call([&] {
        stage().replaceScene(transition::fade(0.2f, b));
        EXPECT_TRUE(stage().isLeaving(scene.get())) << "asked for inside a frame";
        EXPECT_FALSE(stage().isLeaving(b.get()));
    }));
    EXPECT_FALSE(stage().isLeaving(scene.get()));
    // Runs the action, and the fade starts at the end of this frame. It lasts 10 frames, so the
    // single frame stepped further down falls well inside it.
    frames(1);
    ASSERT_TRUE(stage().isInTransition());
    EXPECT_TRUE(stage().isLeaving(scene.get())) << "fading out";
    EXPECT_FALSE(stage().isLeaving(b.get())) << "fading in";
    EXPECT_FALSE(stage().isLeaving(nullptr));

    RefPtr<Scene> c = Scene::create();
    b->addChild(Node::create());
    // A scene being faded in is already on the stage, so its child's action runs in the next
    // frame.
    b->getChildren().front()->runAction(act::call([&] {
        stage().replaceScene(c);
        EXPECT_TRUE(stage().isLeaving(b.get())) << "its fade about to be cut short";
        EXPECT_TRUE(stage().isLeaving(scene.get()));
    }));
    frames(1);
    EXPECT_FALSE(stage().isInTransition()) << "the new change cut the fade short";
    EXPECT_EQ(stage().getRunningScene(), c.get());
    EXPECT_FALSE(stage().isLeaving(scene.get()));
    EXPECT_FALSE(stage().isLeaving(b.get()));
    EXPECT_FALSE(stage().isLeaving(c.get()));
}
