// The home of the steps a scene relies on later: each runs once after its delay, whatever
// stops the owner's actions; a key again replaces or keeps the pending one as asked; only
// cancel() and the owner's cleanup end one early.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/PendingSteps.h"
#include "engine/actions/Action.h"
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

}  // namespace
