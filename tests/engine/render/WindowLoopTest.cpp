// The window loop both programs run, over a real (off-screen) SDL window: window events are
// put on SDL's queue as the window system would and one step() hands them to the game.
#include "engine/host/WindowLoop.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "SdlTestEvents.h"
#include "engine/app/Application.h"
#include "engine/app/Stage.h"
#include "engine/app/View.h"
#include "engine/render/SdlRenderer.h"
#include "engine/render/WindowEvents.h"
#include "engine/scene/Scene.h"
#include "engine/testing/Driver.h"

using namespace engine;

namespace {

struct Seen {
    TouchPhase phase;
    int id;
    Vec2 at;  // design points
};

struct Moves : Application {
    int background = 0, foreground = 0;
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override { ++background; }
    void applicationWillEnterForeground() override { ++foreground; }
};

class WindowLoopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window = SdlRenderer::createWindow("test", 667, 375);
        if (!window) GTEST_SKIP() << "no window on this video driver";
        HostOptions o;
        o.logToStderr = false;
        windowSize(*window, o.frameWidth, o.frameHeight);
        host = std::make_unique<Driver>(o);
        auto app = std::make_unique<Moves>();
        moves = app.get();
        ASSERT_TRUE(host->launch(std::move(app)));
        RefPtr<Scene> scene = Scene::create();
        host->runScene(scene);
        auto l = TouchListener::create();
        l->onTouchBegan = [this](Touch& t) { return note(TouchPhase::Began, t); };
        l->onTouchMoved = [this](Touch& t) { note(TouchPhase::Moved, t); };
        l->onTouchEnded = [this](Touch& t) { note(TouchPhase::Ended, t); };
        l->onTouchCancelled = [this](Touch& t) { note(TouchPhase::Cancelled, t); };
        Stage::instance().getEventDispatcher().addListenerWithSceneGraphPriority(l, scene.get());
        auto k = KeyListener::create();
        k->onKeyPressed = [this](KeyCode c) { keys.push_back({c, true}); };
        k->onKeyReleased = [this](KeyCode c) { keys.push_back({c, false}); };
        Stage::instance().getEventDispatcher().addListenerWithSceneGraphPriority(k, scene.get());
        host->advance(0.02);  // the scene enters and its listeners start
        // What the window system said while the window opened is not this test's.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    bool note(TouchPhase phase, const Touch& t) {
        seen.push_back({phase, t.id, t.getLocation()});
        return true;
    }

    void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

    static Vec2 design(float px, float py) {
        return Stage::instance().getView()->pixelToDesign(Vec2(px, py));
    }

    std::unique_ptr<SdlRenderer> window;
    std::unique_ptr<Driver> host;
    Moves* moves = nullptr;
    std::vector<Seen> seen;
    std::vector<std::pair<KeyCode, bool>> keys;
};

}  // namespace

// Each finger is a touch of its own, numbered from 0 with the smallest number free (the mouse
// holds 0 while its button is down); a finger the game never saw touch down is left out.
TEST_F(WindowLoopTest, FingersAreTouchesOfTheirOwn) {
    WindowLoop loop(*host, *window);
    struct Case {
        SDL_Event in;
        bool reported;
        TouchPhase phase;
        int id;
        float px, py;  // window pixels
    };
    const float w = 667, h = 375;
    const Case cases[] = {
        {finger(SDL_FINGERDOWN, 101, 0.25f, 0.5f), true, TouchPhase::Began, 0, w / 4, h / 2},
        {finger(SDL_FINGERDOWN, 202, 0.75f, 0.5f), true, TouchPhase::Began, 1, w * 3 / 4, h / 2},
        {finger(SDL_FINGERMOTION, 101, 0.3f, 0.6f), true, TouchPhase::Moved, 0, w * 0.3f, h * 0.6f},
        {finger(SDL_FINGERUP, 101, 0.3f, 0.6f), true, TouchPhase::Ended, 0, w * 0.3f, h * 0.6f},
        {finger(SDL_FINGERDOWN, 303, 0.5f, 0.25f), true, TouchPhase::Began, 0, w / 2, h / 4},
        {finger(SDL_FINGERMOTION, 999, 0.5f, 0.5f), false, TouchPhase::Moved, 0, 0, 0},
        {finger(SDL_FINGERUP, 999, 0.5f, 0.5f), false, TouchPhase::Ended, 0, 0, 0},
        {finger(SDL_FINGERUP, 202, 0.75f, 0.5f), true, TouchPhase::Ended, 1, w * 3 / 4, h / 2},
        {finger(SDL_FINGERUP, 303, 0.5f, 0.25f), true, TouchPhase::Ended, 0, w / 2, h / 4},
        {mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20), true, TouchPhase::Began, 0, 10,
         20},
        {finger(SDL_FINGERDOWN, 404, 0.5f, 0.5f), true, TouchPhase::Began, 1, w / 2, h / 2},
        {mouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 10, 20), true, TouchPhase::Ended, 0, 10,
         20},
        {finger(SDL_FINGERUP, 404, 0.5f, 0.5f), true, TouchPhase::Ended, 1, w / 2, h / 2},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        seen.clear();
        push(c.in);
        ASSERT_TRUE(loop.step());
        if (!c.reported) {
            EXPECT_TRUE(seen.empty()) << "case " << i;
            continue;
        }
        ASSERT_EQ(seen.size(), 1u) << "case " << i;
        EXPECT_EQ(seen[0].phase, c.phase) << "case " << i;
        EXPECT_EQ(seen[0].id, c.id) << "case " << i;
        const Vec2 want = design(c.px, c.py);
        EXPECT_NEAR(seen[0].at.x, want.x, 0.5f) << "case " << i;
        EXPECT_NEAR(seen[0].at.y, want.y, 0.5f) << "case " << i;
    }
}

// Losing the focus cancels every touch held (the mouse's and the fingers') and sends the game
// to the background once; regaining it brings it back once.
TEST_F(WindowLoopTest, FocusLostCancelsTheTouchesHeldAndGoesToTheBackground) {
    WindowLoop loop(*host, *window);
    push(mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 100, 100));
    push(finger(SDL_FINGERDOWN, 7, 0.5f, 0.5f));
    push(finger(SDL_FINGERDOWN, 8, 0.6f, 0.5f));
    ASSERT_TRUE(loop.step());
    ASSERT_EQ(seen.size(), 3u);
    seen.clear();
    push(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    push(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    ASSERT_TRUE(loop.step());
    EXPECT_TRUE(loop.inBackground());
    EXPECT_EQ(moves->background, 1);
    std::vector<int> cancelled;
    for (const Seen& s : seen) {
        EXPECT_EQ(s.phase, TouchPhase::Cancelled);
        cancelled.push_back(s.id);
    }
    EXPECT_EQ(cancelled, (std::vector<int>{0, 1, 2}));  // the mouse, then fingers 7 and 8
    // The cancelled touches are over: their ends and moves reach nobody.
    seen.clear();
    push(mouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 100, 100));
    push(finger(SDL_FINGERUP, 7, 0.5f, 0.5f));
    push(windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
    push(windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
    ASSERT_TRUE(loop.step());
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(loop.inBackground());
    EXPECT_EQ(moves->foreground, 1);
}

// Input that comes while the program says it must wait is held and handed on in its order on
// the first frame it may (the browser's taps before the later scenes' assets); the browser's
// back button waits with it. Window events that are not input are not held.
TEST_F(WindowLoopTest, HeldInputGoesOnInOrderOnceReady) {
    bool ready = false;
    size_t released = 0;
    WindowLoop::Hooks hooks;
    hooks.inputReady = [&] { return ready; };
    hooks.inputReleased = [&](size_t n) { released = n; };
    WindowLoop loop(*host, *window, std::move(hooks));
    push(mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 100, 100));
    push(mouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 120, 100));
    push(finger(SDL_FINGERDOWN, 5, 0.5f, 0.5f));
    push(key(SDL_KEYDOWN, SDLK_ESCAPE));
    push(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    loop.pressBack();
    ASSERT_TRUE(loop.step());
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(loop.heldEvents(), 4u);
    EXPECT_EQ(moves->background, 1);  // not input: not held
    push(windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
    ready = true;
    ASSERT_TRUE(loop.step());
    EXPECT_EQ(released, 4u);
    EXPECT_EQ(loop.heldEvents(), 0u);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].phase, TouchPhase::Began);
    EXPECT_NEAR(seen[0].at.x, design(100, 100).x, 0.5f);
    EXPECT_EQ(seen[1].phase, TouchPhase::Ended);
    EXPECT_NEAR(seen[1].at.x, design(120, 100).x, 0.5f);
    EXPECT_EQ(seen[2].phase, TouchPhase::Began);
    EXPECT_NEAR(seen[2].at.x, design(333.5f, 187.5f).x, 0.5f);
    const std::vector<std::pair<KeyCode, bool>> wantKeys = {
        {KeyCode::Back, true}, {KeyCode::Back, true}, {KeyCode::Back, false}};
    EXPECT_EQ(keys, wantKeys);  // the held key, then the back button pressed and released
}

// A covering ad takes touch 0 only; a press in the bands beside the shown area takes nothing.
TEST_F(WindowLoopTest, AnAdTakesTouchZeroAndTheBandsTakeNothing) {
    std::vector<TouchPhase> adSaw;
    WindowLoop::Hooks hooks;
    hooks.adTouch = [&](TouchPhase phase, Vec2) {
        adSaw.push_back(phase);
        return true;
    };
    WindowLoop loop(*host, *window, std::move(hooks));
    // A square scene on a wide window: bands left and right.
    View* view = Stage::instance().getView();
    view->setShownSize(Size(1334, 1334));
    ASSERT_TRUE(view->isLetterboxed());
    push(mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 2, 187));
    push(mouseMotion(300, 187));
    push(mouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 300, 187));
    push(finger(SDL_FINGERDOWN, 9, 0.99f, 0.5f));
    push(finger(SDL_FINGERUP, 9, 0.5f, 0.5f));
    ASSERT_TRUE(loop.step());
    EXPECT_TRUE(adSaw.empty());
    EXPECT_TRUE(seen.empty());
    view->setShownSize(Size());

    push(mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 100, 100));
    push(mouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 100, 100));
    push(finger(SDL_FINGERDOWN, 1, 0.5f, 0.5f));  // touch 0: the ad's
    push(finger(SDL_FINGERDOWN, 2, 0.6f, 0.5f));  // touch 1: the game's
    ASSERT_TRUE(loop.step());
    EXPECT_EQ(adSaw,
              (std::vector<TouchPhase>{TouchPhase::Began, TouchPhase::Ended, TouchPhase::Began}));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].id, 1);
}

// The browser's page size is kept on the window and the frame; a frame the program ends is
// not drawn, and a stopped loop steps nothing.
TEST_F(WindowLoopTest, WantedSizeAndEnding) {
    int frames = 0;
    bool stop = false;
    WindowLoop::Hooks hooks;
    hooks.wantedSize = [](int& w, int& h) {
        w = 500;
        h = 400;
    };
    hooks.afterFrame = [&] { return ++frames < 2; };
    hooks.stopped = [&] { return stop; };
    WindowLoop loop(*host, *window, std::move(hooks));
    ASSERT_TRUE(loop.step());
    int w = 0, h = 0;
    windowSize(*window, w, h);
    EXPECT_EQ(w, host->frameWidth());
    EXPECT_EQ(h, host->frameHeight());
    EXPECT_EQ(host->frameWidth(), 500);
    EXPECT_EQ(host->frameHeight(), 400);
    EXPECT_FALSE(loop.step());
    EXPECT_EQ(frames, 2);
    stop = true;
    const uint64_t before = host->frames();
    EXPECT_FALSE(loop.step());
    loop.run();
    EXPECT_EQ(host->frames(), before);
}
