// The home of the steps a scene relies on later: each runs once after its delay, whatever
// stops the owner's actions; a key again replaces or keeps the pending one as asked; only
// cancel() and the owner's cleanup end one early, and a pending scene change also ends when a
// change away from its scene starts first.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/PendingSteps.h"
#include "engine/actions/Action.h"
#include "engine/app/Stage.h"
#include "engine/app/Transition.h"
#include "engine/scene/Scene.h"
#include "engine/testing/Driver.h"

using namespace engine;

namespace {

// The layer owns the steps under test and sits in a running scene so that time reaches it. The
// fixture keeps its own reference, which lets the layer outlive its removal from that scene.
class PendingStepsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        DriverOptions o;
        o.logToStderr = false;
        driver = std::make_unique<Driver>(o);
        RefPtr<Scene> scene = Scene::create();
        layer = Layer::create();
        scene->addChild(layer);
        driver->runScene(scene);
        steps = std::make_unique<PendingSteps>(*layer);
    }
    void TearDown() override {
        // The steps were built on a reference to the layer, so they go before the driver and the
        // layer do.
        steps.reset();
        driver.reset();
    }
    // The text is captured by value, because the callback runs long after the argument is gone.
    std::function<void()> record(const std::string& what) {
        return [this, what] { ran.push_back(what); };
    }

    std::unique_ptr<Driver> driver;
    RefPtr<Layer> layer;
    std::unique_ptr<PendingSteps> steps;
    std::vector<std::string> ran;
};

TEST_F(PendingStepsTest, RunsOnceAfterItsDelayThoughTheOwnersActionsAreStopped) {
    layer->runAction(act::repeatForever(act::rotateBy(1.0f, 90)));
    steps->after("change", 0.6f, record("change"));
    driver->advance(0.3);
    layer->stopAllActions();
    EXPECT_TRUE(steps->isPending("change"));
    // This reaches 0.56 s, just short of the 0.6 s delay; the next advance reaches 0.62 s, just
    // past it.
    driver->advance(0.26);
    EXPECT_TRUE(ran.empty());
    driver->advance(0.06);
    EXPECT_EQ(ran, std::vector<std::string>{"change"});
    EXPECT_FALSE(steps->isPending("change"));
    driver->advance(2.0);
    EXPECT_EQ(ran.size(), 1u);
}

TEST_F(PendingStepsTest, AKeyAgainReplacesOrKeepsThePendingStep) {
    steps->after("check", 0.3f, record("first"));
    driver->advance(0.2);
    steps->after("check", 0.3f, record("second"));  // replaces, with its own delay
    steps->after("change", 0.4f, record("kept"), PendingSteps::IfPending::Keep);
    driver->advance(0.2);
    // The clock is at 0.4 s. "first" would have run at 0.3 s but was replaced, "second" is due at
    // 0.5 s and "kept" at 0.6 s. "dropped" would also be due at 0.5 s, so its absence shows that
    // the pending step won.
    steps->after("change", 0.1f, record("dropped"), PendingSteps::IfPending::Keep);
    driver->advance(0.5);
    EXPECT_EQ(ran, (std::vector<std::string>{"second", "kept"}));
}

TEST_F(PendingStepsTest, OnlyCancelAndTheOwnersCleanupEndAStepEarly) {
    steps->after("a", 0.2f, record("a"));
    steps->after("b", 0.2f, record("b"));
    steps->cancel("a");
    driver->advance(0.3);
    EXPECT_EQ(ran, std::vector<std::string>{"b"});
    steps->after("c", 0.2f, record("c"));
    // Passing true asks for cleanup as well as removal, and that is what ends "c" before its
    // delay.
    layer->removeFromParent(true);
    driver->advance(0.3);
    EXPECT_EQ(ran, std::vector<std::string>{"b"});
    EXPECT_FALSE(steps->isPending("c"));
}

// A way out taken while a scene change waits (a fade to another scene asked for from a
// handler, at once or inside a frame) wins: the pending change never runs, and one asked for
// during the fade is not even scheduled. The scene the fade brings in keeps its own.
TEST_F(PendingStepsTest, AChangeAwayFromTheSceneEndsItsPendingSceneChange) {
    struct Case {
        const char* what;
        float wayOutAt;  // seconds after the step was asked for
        bool fromFrame;  // the way out asked for inside a frame (it waits for the frame's end)
        bool stepLater;  // the step asked for only once the fade has begun
    };
    for (const Case& c : {Case{"before it is due", 0.3f, false, false},
                          Case{"inside the frame it is due", 0.6f, true, false},
                          Case{"asked for while fading out", 0.1f, false, true}}) {
        SCOPED_TRACE(c.what);
        ran.clear();
        RefPtr<Scene> scene = Scene::create();
        RefPtr<Layer> owner = Layer::create();
        scene->addChild(owner);
        driver->runScene(scene);
        driver->advance(0.02);
        PendingSteps own(*owner);
        RefPtr<Scene> away = Scene::create();
        RefPtr<Layer> awayLayer = Layer::create();
        away->addChild(awayLayer);
        auto wayOut = [&] { Stage::instance().replaceScene(transition::fade(1.0f, away)); };
        // Inside a frame: the way out's timer comes first in the frame the step is due.
        if (c.fromFrame) owner->scheduleOnce([&](float) { wayOut(); }, c.wayOutAt, "wayOut");
        if (!c.stepLater) own.changeSceneAfter(0.6f, record("change"));
        if (!c.fromFrame) {
            driver->advance(c.wayOutAt);
            wayOut();
        }
        driver->advance(0.1);
        if (c.stepLater) own.changeSceneAfter(0.3f, record("change"));
        // The scene being faded in may still ask for its own change.
        PendingSteps incoming(*awayLayer);
        incoming.after("check", 0.2f, record("incoming"));
        driver->advance(2.0);
        EXPECT_EQ(ran, std::vector<std::string>{"incoming"});
        EXPECT_EQ(driver->runningScene(), away.get());
    }
}

}  // namespace
