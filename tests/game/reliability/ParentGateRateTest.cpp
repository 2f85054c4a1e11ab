// The parental gate against a child tapping at random, measured over 100,000 gates: the worst
// case where every tap lands on a key of the pad or the close key, and taps anywhere on the
// screen. At most one gate in a hundred may let the child through; nothing under the gate is
// ever reached.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/app/Stage.h"
#include "engine/scene/Scene.h"
#include "engine/testing/Driver.h"
#include "localization/LanguageManager.h"
#include "publisher/ParentGate.h"

using namespace engine;

namespace {

int triesFromEnvironment(int fallback) {
    const char* v = std::getenv("AP_GATE_TRIES");
    return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

class GateRate : public ::testing::Test {
  protected:
    void SetUp() override {
        DriverOptions o;
        o.assetsDir = std::string(AP_BINARY_DIR) + "/assets";
        o.logToStderr = false;
        driver = std::make_unique<Driver>(o);
        LanguageManager::useLatinFonts();
        RefPtr<Scene> scene = Scene::create();
        // Anything under the gate that a tap reaches counts here.
        RefPtr<TouchListener> under = TouchListener::create();
        under->onTouchBegan = [this](Touch&) {
            ++reachedUnder;
            return true;
        };
        Stage::instance().getEventDispatcher().addListenerWithSceneGraphPriority(under,
                                                                                 scene.get());
        driver->runScene(scene);
        driver->advance(0.04);
    }
    void TearDown() override { driver.reset(); }

    static Vec2 centreOf(const Node* n) {
        const Rect b = n->getWorldBoundingBox();
        return Vec2(b.midX(), b.midY());
    }
    // One tap without waiting for frames (the keys act on the touch's end).
    void tap(Vec2 p) {
        driver->touch(TouchPhase::Began, p);
        driver->touch(TouchPhase::Ended, p);
    }
    // Gates opened one after another, each tapped by `nextTap` until it is gone.
    int passesOver(int tries, const std::function<Vec2()>& nextTap, int maxTaps) {
        int passes = 0;
        for (int t = 0; t < tries; ++t) {
            if (!ParentGate::show([&] { ++passes; })) {
                ADD_FAILURE() << "the gate did not open, try " << t;
                return tries;
            }
            for (int taps = 0; ParentGate::current() && taps < maxTaps; ++taps) {
                tap(nextTap());
                // A frame now and then lets the wrong-answer shake run as it would.
                if (taps % 8 == 7) driver->advance(0.02);
            }
            if (ParentGate::current()) ParentGate::current()->close();
        }
        return passes;
    }

    std::unique_ptr<Driver> driver;
    int reachedUnder = 0;
};

TEST_F(GateRate, TappingOnlyTheKeysPassesAtMostOnePercent) {
    ParentGate::show([] {});
    std::vector<Vec2> keys;
    for (int d = 0; d < 10; ++d) {
        Node* key = driver->find(ParentGate::keyName(d));
        ASSERT_NE(key, nullptr);
        keys.push_back(centreOf(key));
    }
    keys.push_back(centreOf(driver->find("gateClose")));
    ParentGate::current()->close();

    const int tries = triesFromEnvironment(100000);
    std::mt19937 child(11);
    std::uniform_int_distribution<size_t> pick(0, keys.size() - 1);
    const int passes = passesOver(
        tries, [&] { return keys[pick(child)]; }, 200);
    const double rate = double(passes) / tries;
    std::printf("parental gate, keys only: %d passes in %d tries (%.3f %%)\n", passes, tries,
                100 * rate);
    EXPECT_LE(rate, 0.01);
    // Three wrong answers close a gate: some gates must have been closed that way, so the
    // taps really reached the pad.
    EXPECT_GT(passes, 0) << "no pass at all: the taps did not reach the keys";
    EXPECT_EQ(reachedUnder, 0);
}

TEST_F(GateRate, TappingAnywherePassesAtMostOnePercent) {
    const Size v = Stage::instance().getVisibleSize();
    const int tries = triesFromEnvironment(100000) / 10;
    std::mt19937 child(12);
    std::uniform_real_distribution<float> x(0, v.width), y(0, v.height);
    const int passes = passesOver(
        tries, [&] { return Vec2(x(child), y(child)); }, 2000);
    std::printf("parental gate, anywhere: %d passes in %d tries\n", passes, tries);
    EXPECT_LE(double(passes) / tries, 0.01);
    EXPECT_EQ(reachedUnder, 0);
}

}  // namespace
