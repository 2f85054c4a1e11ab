/*
 * Checks a text label whose letters can be scaled, coloured and animated one by one, by driving it
 * through a real scene. The fixture writes a bitmap font to a temporary folder, starts a driver on
 * that folder and runs a scene; its helper then builds centred labels in that scene. Time moves
 * only when a test advances the driver, so a test starts an animation, steps to a chosen moment
 * and reads the letters' scale, colour, opacity or position. Rejected calls are checked through
 * the driver's log.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "CoreFixtures.h"
#include "engine/testing/Driver.h"
#include "widgets/AnimatedBitmapLabel.h"

using namespace engine;
using coretest::TempDir;

namespace {

// The font has to be on disk before a test creates a label, and the driver has to be running a
// scene before an animation can be stepped. Each test gets its own folder, driver and scene, so
// log lines and running actions do not carry over.
class LabelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        coretest::writeFont(assets / "fonts", "test");
        DriverOptions o;
        o.assetsDir = assets.path;
        o.logToStderr = false;
        driver = std::make_unique<Driver>(o);
        scene = Scene::create();
        driver->runScene(scene);
        driver->advance(0.02);
    }
    // Ends the driver explicitly while the scene reference and the asset folder still exist. Left
    // to member destruction, the scene reference, declared last, would be dropped before the
    // driver.
    void TearDown() override { driver.reset(); }

    // Returns null when the font cannot be loaded, and only a created label is placed and added to
    // the scene. The parent matters to the tests that check whether a label was removed after its
    // animation.
    RefPtr<AnimatedBitmapLabel> make(const std::string& text) {
        RefPtr<AnimatedBitmapLabel> l =
            AnimatedBitmapLabel::createWithBMFont("fonts/test.fnt", text, TextHAlignment::Center);
        if (l) {
            l->setPosition(600, 300);
            scene->addChild(l);
        }
        return l;
    }

    TempDir assets;
    std::unique_ptr<Driver> driver;
    RefPtr<Scene> scene;
};

TEST_F(LabelTest, CreationFailsWithoutTheFont) {
    EXPECT_EQ(AnimatedBitmapLabel::createWithBMFont("fonts/none.fnt", "CAT"), nullptr);
    EXPECT_EQ(AnimatedBitmapLabel::createWithTTF("CAT", "fonts/none.ttf", 30), nullptr);
    RefPtr<AnimatedBitmapLabel> l = make("CAT");
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->getString(), "CAT");
    EXPECT_EQ(l->typeName(), "AnimatedBitmapLabel");
}

struct CountCase {
    const char* text;
    int letters;
};

class LetterCount : public LabelTest, public ::testing::WithParamInterface<CountCase> {};

// A single gap counts as a letter when more text follows: "ab cd" gives 4 + 1 = 5 and "SEA TURTLE"
// gives 10. A leading gap counts too, so " ab" gives 3. A trailing gap does not, so "ab " gives 2,
// and two gaps in a row end the count, so "ab  cd" also gives 2.
TEST_P(LetterCount, CountsSingleGapsAndStopsAtADoubleGap) {
    RefPtr<AnimatedBitmapLabel> l = make(GetParam().text);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->numLetters(), GetParam().letters) << "'" << GetParam().text << "'";
}

INSTANTIATE_TEST_SUITE_P(Cases, LetterCount,
                         ::testing::Values(CountCase{"ab cd", 5}, CountCase{"ab ", 2},
                                           CountCase{"CAT", 3}, CountCase{"ab  cd", 2},
                                           CountCase{"", 0}, CountCase{" ab", 3}, CountCase{"A", 1},
                                           CountCase{"SEA TURTLE", 10}));

TEST_F(LabelTest, OutOfBoundsSettingsOnlyLog) {
    RefPtr<AnimatedBitmapLabel> l = make("CAT");
    // Reads and drops what was logged so far, so that the count of three below covers just the
    // three bad calls.
    driver->logLines();
    // "CAT" has indexes 0 to 2, so 3, -1 and 7 fall past the end, below zero and far outside. Each
    // must log one line and leave every letter's scale at 1.
    l->setCharScale(3, 2.0f);
    l->setCharOpacity(-1, 10.0f);
    l->runActionOnSpriteAtIndex(7, act::scaleTo(0.1f, 3.0f));
    std::vector<std::string> lines = driver->logLines();
    EXPECT_EQ(lines.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(l->getLetter(i)->getScale(), 1.0f);

    l->setCharScale(1, 2.0f);
    // The opacity is cut to a whole number, not rounded: 99.9 becomes 99.
    l->setCharOpacity(2, 99.9f);
    EXPECT_FLOAT_EQ(l->getLetter(1)->getScale(), 2.0f);
    EXPECT_EQ(l->getLetter(2)->getOpacity(), 99);
}

TEST_F(LabelTest, ColoursWorkOnLettersNotTheLabel) {
    RefPtr<AnimatedBitmapLabel> l = make("ABCDEFG");
    Color3B red(255, 0, 0), blue(0, 0, 255);
    l->setColor(red);
    // The label's own colour stays white because the colour is handed to the letters. Code that
    // wants the current colour has to ask a letter.
    EXPECT_EQ(l->getColor(), Color3B(255, 255, 255));
    for (int i = 0; i < 7; ++i) EXPECT_EQ(l->getLetter(i)->getColor(), red);

    l->setColor(Color3B(9, 9, 9));
    // The first number is how many leading letters turn red and the second is the index where blue
    // starts. With 3 and 5, letters 0 to 2 are red, 5 and 6 are blue, and 3 and 4 keep the colour
    // set just before.
    l->set2Color(red, 3, blue, 5);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(l->getLetter(i)->getColor(), red) << i;
    for (int i = 3; i < 5; ++i) EXPECT_EQ(l->getLetter(i)->getColor(), Color3B(9, 9, 9)) << i;
    for (int i = 5; i < 7; ++i) EXPECT_EQ(l->getLetter(i)->getColor(), blue) << i;
}

TEST_F(LabelTest, AnimateColorCyclesSixColours) {
    RefPtr<AnimatedBitmapLabel> l = make("ABCDEFG");
    l->animateColor();
    driver->advance(0.04);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(l->getLetter(i)->getColor(), AnimatedBitmapLabel::kColorCycle[i % 6]) << i;
    // Letter 6 wraps to entry 6 % 6 = 0. Spelling that colour out also pins the table itself,
    // which the loop above compares only with itself.
    EXPECT_EQ(l->getLetter(6)->getColor(), Color3B(129, 239, 75));
}

// The letters are spread over the duration in n - 1 steps, which gives no step for a single
// letter. Both calls then log a message, and the letter stays hidden at scale 0 even after two
// seconds.
TEST_F(LabelTest, TypewriterAndSwellNeedTwoLetters) {
    RefPtr<AnimatedBitmapLabel> one = make("A");
    one->animateInTypewriter(1.0f);
    RefPtr<AnimatedBitmapLabel> two = make("B");
    two->animateInSwell(1.0f);
    driver->advance(2.0);
    EXPECT_FLOAT_EQ(one->getLetter(0)->getScale(), 0.0f);
    EXPECT_FLOAT_EQ(two->getLetter(0)->getScale(), 0.0f);
    EXPECT_TRUE(driver->logContains("needs at least 2 letters"));
}

TEST_F(LabelTest, TypewriterRevealsLettersOneAfterAnother) {
    RefPtr<AnimatedBitmapLabel> l = make("ABCDE");
    l->animateInTypewriter(1.0f);  // a letter every 0.25 s
    for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(l->getLetter(i)->getScale(), 0.0f);
    // Letters appear at 0, 0.25, 0.5, 0.75 and 1.0 s. At 0.6 s the first three are out and letter
    // 3 is still hidden; the next step reaches 1.2 s, past the last one.
    driver->advance(0.6);
    EXPECT_FLOAT_EQ(l->getLetter(0)->getScale(), 1.0f);
    EXPECT_FLOAT_EQ(l->getLetter(2)->getScale(), 1.0f);
    EXPECT_FLOAT_EQ(l->getLetter(3)->getScale(), 0.0f);
    driver->advance(0.6);
    for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(l->getLetter(i)->getScale(), 1.0f);
}

TEST_F(LabelTest, SwellGrowsToOneAndAHalfAndBack) {
    RefPtr<AnimatedBitmapLabel> l = make("AB");
    l->animateSwell(1.0f);
    driver->advance(0.2);
    // The tolerance is wide because a frame need not land exactly on the peak. The second letter
    // must still be at rest while the first is swollen.
    EXPECT_NEAR(l->getLetter(0)->getScale(), 1.5f, 0.05f);
    EXPECT_FLOAT_EQ(l->getLetter(1)->getScale(), 1.0f);
    driver->advance(1.5);
    EXPECT_FLOAT_EQ(l->getLetter(0)->getScale(), 1.0f);
    EXPECT_FLOAT_EQ(l->getLetter(1)->getScale(), 1.0f);
}

// Unlike the typewriter and the swell-in, a jump accepts one letter and starts it at once: it is
// over half of the 40 units up at 0.26 s and home again by 0.76 s.
TEST_F(LabelTest, JumpOnOneLetterRunsWithoutDelay) {
    RefPtr<AnimatedBitmapLabel> l = make("A");
    Vec2 home = l->getLetter(0)->getPosition();
    l->animateJump(1.0f, 40.0f);
    driver->advance(0.26);
    EXPECT_GT(l->getLetter(0)->getPosition().y, home.y + 20);
    driver->advance(0.5);
    EXPECT_NEAR(l->getLetter(0)->getPosition().y, home.y, 0.01);
}

TEST_F(LabelTest, JumpStartsLettersAcrossTheDuration) {
    RefPtr<AnimatedBitmapLabel> l = make("ABC");  // starts 0, 0.5, 1.0
    Vec2 last = l->getLetter(2)->getPosition();
    l->animateJump(1.0f, 40.0f);
    // At 0.3 s only the first letter has left the ground. The later checks fall at 1.3 s, while
    // the third letter is in the air, and at 1.8 s, when it has landed.
    driver->advance(0.3);
    EXPECT_GT(l->getLetter(0)->getPosition().y, l->getLetter(1)->getPosition().y);
    EXPECT_NEAR(l->getLetter(2)->getPosition().y, last.y, 0.01);
    driver->advance(1.0);
    EXPECT_GT(l->getLetter(2)->getPosition().y, last.y + 10);
    driver->advance(0.5);
    EXPECT_NEAR(l->getLetter(2)->getPosition().y, last.y, 0.01);
}

TEST_F(LabelTest, RunnersCallCompletionAndRemoveTheLabel) {
    RefPtr<AnimatedBitmapLabel> l = make("ABC");
    int calls = 0;
    // Split like the jump, the starts are 0, 0.25 and 0.5 s, so the last 0.1 s action ends at 0.6
    // s. The checks at 0.4 and 0.8 s lie on either side of it. The callback must run once for the
    // label, not once per letter.
    l->runActionOnAllSpritesSequentially(act::scaleTo(0.1f, 2.0f), 0.5f, true, [&] { ++calls; });
    driver->advance(0.4);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(l->getParent(), scene.get());
    driver->advance(0.4);
    EXPECT_EQ(calls, 1);
    // The label has left the scene, but the local reference keeps it alive, so its letters can
    // still be read.
    EXPECT_EQ(l->getParent(), nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(l->getLetter(i)->getScale(), 2.0f);

    RefPtr<AnimatedBitmapLabel> m = make("DE");
    // With false the label stays in the scene after the callback, although its letters have faded
    // out.
    m->runActionOnAllSprites(act::fadeOut(0.2f), false, [&] { ++calls; });
    driver->advance(0.3);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(m->getParent(), scene.get());
    EXPECT_EQ(m->getLetter(0)->getOpacity(), 0);
    EXPECT_EQ(m->getLetter(1)->getOpacity(), 0);
}

TEST_F(LabelTest, StretchElasticGoesOutAndComesHome) {
    RefPtr<AnimatedBitmapLabel> l = make("ABCDEFGH");
    float quarter = l->getContentSize().width / 4;
    Vec2 home = l->getLetter(7)->getPosition();
    l->animateStretchElastic(0.3f, 0.6f, 3.0f);
    // The stretched place is the letter's x less a quarter of the label's width, times the stretch
    // factor. The check below makes sure this is a real journey, since the later tolerances are a
    // tenth of its length.
    const float out = (home.x - quarter) * 3.0f;
    ASSERT_GT(std::abs(out - home.x), 10.0f);
    // Halfway through the way out (give or take a frame), then out as far as the stretch says.
    driver->advance(0.16);
    EXPECT_NEAR(l->getLetter(7)->getPosition().x, home.x + (out - home.x) * 0.5f,
                std::abs(out - home.x) * 0.1f);
    float nearest = 1e9f;
    // Samples from 0.18 to 0.36 s, around the end of the 0.3 s way out, and keeps the closest
    // approach, so the test does not depend on which frame reaches the far point. The movement
    // must stay horizontal throughout.
    for (int i = 0; i < 10; ++i) {
        driver->advance(0.02);
        nearest = std::min(nearest, std::abs(l->getLetter(7)->getPosition().x - out));
        EXPECT_NEAR(l->getLetter(7)->getPosition().y, home.y, 0.01f);
    }
    EXPECT_LT(nearest, std::abs(out - home.x) * 0.1f);
    // This brings the total to 1.06 s, past the 0.3 + 0.6 = 0.9 s of the whole trip.
    driver->advance(0.7);
    EXPECT_NEAR(l->getLetter(7)->getPosition().x, home.x, 0.01f);
}

TEST_F(LabelTest, EmptyLabelMakesEveryOperationANoOp) {
    RefPtr<AnimatedBitmapLabel> l = make("");
    l->animateColor();
    l->animateJump(1, 10);
    l->animateStretchElastic(0.1f, 0.1f, 2);
    // Removal is requested here, yet the label must still have its parent at the end: with no
    // letters, the run does not reach the removal.
    l->runActionOnAllSprites(act::fadeOut(0.1f), true);
    l->setColor(Color3B(1, 2, 3));
    l->set2Color(Color3B(1, 2, 3), 4, Color3B(3, 2, 1), 0);
    driver->advance(0.5);
    EXPECT_EQ(l->getParent(), scene.get());
    EXPECT_TRUE(driver->logContains("needs at least 2 letters"));
}

}  // namespace
