// The parental gate against a child, measured per opening (three tries): a child who types one
// fixed number every time (the likeliest answer of the gate's own questions), a child tapping
// at random where every tap lands on a key of the pad or the close key, and taps anywhere on
// the screen. At most one opening in a thousand may let the child through; nothing under the
// gate is ever reached. After each opening the clock jumps past any wait the gate imposed, so
// every opening has its three tries.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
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

// Past any wait after three wrong answers.
constexpr double kPastAnyWait = 31;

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
    // The centres of the ten digit keys, then the close key's.
    std::vector<Vec2> keyCentres() {
        std::vector<Vec2> keys;
        ParentGate::show([] {});
        for (int d = 0; d < 10; ++d) {
            Node* key = driver->find(ParentGate::keyName(d));
            EXPECT_NE(key, nullptr);
            if (key) keys.push_back(centreOf(key));
        }
        if (Node* close = driver->find("gateClose")) keys.push_back(centreOf(close));
        ParentGate::current()->close();
        return keys;
    }
    // Gates opened one after another, each tapped by `nextTap` until it is gone (or `maxTaps`),
    // then closed; the clock then jumps past any wait.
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
            driver->frame(kPastAnyWait);
        }
        return passes;
    }

    std::unique_ptr<Driver> driver;
    int reachedUnder = 0;
};

TEST_F(GateRate, TypingTheLikeliestAnswerEveryTimePassesAtMostOnceInAThousand) {
    const std::vector<Vec2> keys = keyCentres();
    ASSERT_EQ(keys.size(), 11u);
    // The likeliest answer of the gate's own questions.
    std::map<int, int> seen;
    const int samples = 20000;
    for (int i = 0; i < samples; ++i) {
        ParentGate* gate = ParentGate::show([] {});
        ASSERT_NE(gate, nullptr);
        ++seen[gate->answer()];
        gate->close();
    }
    int likeliest = 0, most = 0;
    for (auto [answer, count] : seen)
        if (count > most) likeliest = answer, most = count;

    const int tries = triesFromEnvironment(100000) * 3 / 10;
    const std::string typed = std::to_string(likeliest);
    size_t next = 0;
    const int passes = passesOver(
        tries,
        [&] {
            const Vec2 key = keys[size_t(typed[next] - '0')];
            next = (next + 1) % typed.size();
            return key;
        },
        int(typed.size()) * ParentGate::kMaxWrongAnswers);
    std::printf(
        "parental gate, \"%s\" every time: %d passes in %d openings (%.3f %%); seen %d "
        "times in %d questions\n",
        typed.c_str(), passes, tries, 100.0 * passes / tries, most, samples);
    EXPECT_LE(double(passes) / tries, 0.001);
    EXPECT_EQ(reachedUnder, 0);
}

TEST_F(GateRate, TappingOnlyTheKeysPassesAtMostOnceInAThousand) {
    const std::vector<Vec2> keys = keyCentres();
    ASSERT_EQ(keys.size(), 11u);
    const int tries = triesFromEnvironment(100000);
    std::mt19937 child(11);
    std::uniform_int_distribution<size_t> pick(0, keys.size() - 1);
    const int passes = passesOver(
        tries, [&] { return keys[pick(child)]; }, 200);
    const double rate = double(passes) / tries;
    std::printf("parental gate, keys only: %d passes in %d tries (%.3f %%)\n", passes, tries,
                100 * rate);
    EXPECT_LE(rate, 0.001);
    // About one in 3,000: some openings must pass, so the taps really reached the pad.
    EXPECT_GT(passes, 0) << "no pass at all: the taps did not reach the keys";
    EXPECT_EQ(reachedUnder, 0);
}

TEST_F(GateRate, TappingAnywherePassesAtMostOnceInAThousand) {
    const Size v = Stage::instance().getVisibleSize();
    const int tries = triesFromEnvironment(100000) / 10;
    std::mt19937 child(12);
    std::uniform_real_distribution<float> x(0, v.width), y(0, v.height);
    const int passes = passesOver(
        tries, [&] { return Vec2(x(child), y(child)); }, 2000);
    std::printf("parental gate, anywhere: %d passes in %d tries\n", passes, tries);
    EXPECT_LE(double(passes) / tries, 0.001);
    EXPECT_EQ(reachedUnder, 0);
}

}  // namespace
