/*
 * Plays the Easy puzzle headlessly from its first layout through failed and correct drops, the
 * celebration, replay and the ways out. A test starts a scene through the fixture, drives it with
 * touches or keys, advances virtual time and then reads the puzzle's state, the log and the sounds
 * gathered by collectAudio(). Play order, guide flag and interstitial counter are shared process
 * state that makeDriver() resets, so a test that needs another value sets it after makeDriver(),
 * and mostly before start(). Times and positions are derived from the design size, 1334 by 750
 * unless a test asks for another height.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>

#include "EasyFixture.h"
#include "ads/FirebaseAdMobManager.h"
#include "app/SceneNavigator.h"
#include "celebration/BallEndGame.h"
#include "engine/app/Transition.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/storage/Preferences.h"
#include "services/ads/AdsStandIn.h"
#include "services/analytics/Analytics.h"
#include "services/hostbridge/DesktopHost.h"
#include "services/hostbridge/StaticMethods.h"

using namespace engine;
using easytest::EasyTest;

namespace {

// One step of virtual time. Sound times are compared with this much slack, since a timer that runs
// out within a step may be noticed at the step's end.
const float kFrame = 0.02f;

// Compares the axes separately, so the tolerance is a square: with the default, a point 0.5 off in
// both x and y still counts as near.
bool near(Vec2 a, Vec2 b, float eps = 0.5f) {
    return std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps;
}

// The arrangement a puzzle logged ("...ranpos k"), or -1.
int loggedArrangement(const std::vector<std::string>& lines) {
    // The search goes on after a hit, so the last logged arrangement wins. A caller that starts
    // two puzzles in a row therefore gets the later one's.
    int found = -1;
    for (const std::string& l : lines) {
        static const std::string kLine = "----------------------------------------------ranpos ";
        size_t at = l.find(kLine);
        if (at != std::string::npos) found = std::atoi(l.c_str() + at + kLine.size());
    }
    return found;
}

}  // namespace

TEST_F(EasyTest, SceneHasUpwardGravityAndTheLayoutOfThePuzzle) {
    EasyMode* easy = start();
    ASSERT_NE(easy, nullptr);
    Scene* scene = driver->runningScene();
    ASSERT_NE(scene->getPhysicsWorld(), nullptr);
    EXPECT_EQ(scene->getPhysicsWorld()->getGravity(), Vec2(0, 15));

    const float W = 1334, H = 750;
    ASSERT_EQ(easy->getSlots().size(), 3u);
    Size slot = easy->getSlots()[0]->getContentSize();
    // Slots are numbered from the bottom up, one slot height apart around H / 2 = 375. Later tests
    // rely on this when they call slot 0 the lowest and slot 2 the top.
    EXPECT_TRUE(
        near(easy->getSlots()[0]->getPosition(), Vec2(slot.width / 2 + 10, H / 2 - slot.height)));
    EXPECT_TRUE(near(easy->getSlots()[1]->getPosition(), Vec2(slot.width / 2 + 10, H / 2)));
    EXPECT_TRUE(
        near(easy->getSlots()[2]->getPosition(), Vec2(slot.width / 2 + 10, H / 2 + slot.height)));
    EXPECT_TRUE(near(easy->getShadow()->getPosition(), Vec2(W / 1.8f, H / 2)));
    EXPECT_EQ(easy->getShadow()->getTag(), EasyMode::kShadowTag);
    // Marker 0 lies exactly under the shadow, at x = 1334 / 1.8, about 741. The decoys' markers
    // stand at x = 2668, a whole screen width past the right edge, out of reach of a drop on the
    // screen.
    EXPECT_TRUE(near(easy->getMarkers()[0]->getPosition(), Vec2(W / 1.8f, H / 2)));
    EXPECT_TRUE(near(easy->getMarkers()[1]->getPosition(), Vec2(2 * W, H / 2)));
    EXPECT_TRUE(near(easy->getMarkers()[2]->getPosition(), Vec2(2 * W, H / 2)));
    for (const auto& piece : easy->getPieces()) EXPECT_FLOAT_EQ(piece->getScale(), 0.4f);
    EXPECT_FLOAT_EQ(easy->getShadow()->getScale(), 1.0f);

    const std::string& name = EasyMode::subjectNames()[easy->getSubject()];
    EXPECT_EQ(easy->getAnswer()->sourceName(), "EasyMode/" + name + ".png");
    EXPECT_EQ(easy->getShadow()->sourceName(), "EasyMode/" + name + "_sd.png");

    // The name: hidden, at the home button's height, at 0.7, with the table's text.
    AnimatedBitmapLabel* label = easy->getNameLabel();
    ASSERT_NE(label, nullptr);
    EXPECT_FALSE(label->isVisible());
    EXPECT_EQ(label->getTag(), EasyMode::kNameLabelTag);
    EXPECT_FLOAT_EQ(label->getScale(), 0.7f);
    EXPECT_FLOAT_EQ(label->getPositionY(), easy->getHomeItem()->getPositionY());
    EXPECT_EQ(label->getString(),
              LanguageManager::getInstance()->getStringForKey(EasyMode::upperAnimalName(name)));
    EXPECT_NE(label->getString(), "KO CO");

    // The three timers wait invisible at the centre.
    for (Sprite* t : {easy->getNameTimer(), easy->getSoundTimer(), easy->getEndTimer()}) {
        EXPECT_FALSE(t->isVisible());
        EXPECT_TRUE(near(t->getPosition(), Vec2(W / 2, H / 2)));
    }
    // A fresh installation shows the guide hand at the answer.
    Node* hand = easy->getChildByTag(AudioManager::kHandTag);
    ASSERT_NE(hand, nullptr);
    EXPECT_TRUE(near(hand->getPosition(), easy->getAnswer()->getPosition()));
}

TEST_F(EasyTest, UpperAnimalNames) {
    // The part from the underscore on is dropped and the rest put in capitals; the result is the
    // key for the name in the language table.
    EXPECT_EQ(EasyMode::upperAnimalName("SeaTurtle_r"), "SEATURTLE");
    EXPECT_EQ(EasyMode::upperAnimalName("Ant_r"), "ANT");
    EXPECT_EQ(EasyMode::upperAnimalName("Dragonfly_r"), "DRAGONFLY");
    EXPECT_EQ(EasyMode::subjectNames().size(), 38u);
}

TEST_F(EasyTest, ThirtyEightPuzzlesShowEveryAnimalOnceWithTwoOtherDecoys) {
    std::set<int> seen;
    for (int i = 0; i < 38; ++i) {
        EasyMode* easy = start();
        ASSERT_NE(easy, nullptr);
        const std::vector<int>& used = easy->getUsedIndices();
        ASSERT_EQ(used.size(), 3u);
        EXPECT_EQ(used[0], easy->getSubject());
        // A set drops duplicates, so a size of 3 proves that the two decoys differ from the
        // subject and from each other.
        EXPECT_EQ(std::set<int>(used.begin(), used.end()).size(), 3u) << "puzzle " << i;
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(easy->getPieces()[k]->sourceName(),
                      "EasyMode/" + EasyMode::subjectNames()[used[k]] + ".png");
        seen.insert(easy->getSubject());
    }
    // 38 starts giving 38 distinct subjects leave no room for a repeat. The index is already back
    // at 0 after the 38th start, before a further puzzle asks for a subject.
    EXPECT_EQ(seen.size(), 38u);
    // The 39th puzzle starts a new permutation.
    EXPECT_EQ(AudioManager::current_easy_index, 0);
    ASSERT_NE(start(), nullptr);
    EXPECT_EQ(AudioManager::current_easy_index, 1);
}

TEST_F(EasyTest, ArrangementFollowsTheGeneratorOnlyAfterTheFirstPlacement) {
    // Different seeds of the random device draw differently; whatever it draws, the first
    // puzzle of a run puts the answer in the lowest slot.
    std::set<int> drawn;
    // Row: the logged arrangement; column: the piece; value: its slot. In row 1, {1, 0, 2}, the
    // answer (piece 0) stands in the middle slot, decoy 1 in the lowest and decoy 2 on top.
    static const int kSlotOf[3][3] = {{0, 1, 2}, {1, 0, 2}, {2, 1, 0}};
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        makeDriver(1334, 750, seed);
        EasyMode* first = start();
        ASSERT_NE(first, nullptr);
        // The guide flag is still on here, as makeDriver() left it, so piece k must stand in slot
        // k whatever the seed draws.
        for (int k = 0; k < 3; ++k)
            EXPECT_TRUE(
                near(first->getPieces()[k]->getPosition(), first->getSlots()[k]->getPosition()))
                << "seed " << seed << " piece " << k;

        // A correct drop also turns this flag off. Setting it by hand brings about the state after
        // a first placement without playing the puzzle through.
        AudioManager::setGuideEasy(false);
        driver->logLines();
        EasyMode* later = start();
        ASSERT_NE(later, nullptr);
        int r = loggedArrangement(driver->logLines());
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 2);
        drawn.insert(r);
        for (int k = 0; k < 3; ++k)
            EXPECT_TRUE(near(later->getPieces()[k]->getPosition(),
                             later->getSlots()[kSlotOf[r][k]]->getPosition()))
                << "arrangement " << r << " piece " << k;
    }
    EXPECT_EQ(drawn.size(), 3u) << "the seeds tried should give every arrangement";
}

TEST_F(EasyTest, BearAndCrabSitLowerOnTallScreensOnly) {
    struct Case {
        int height;
        int subject;
        float drop;
    };
    // Subjects 2 and 8 are lowered by 50 at height 1200, so their shadow sits at 600 - 50 = 550.
    // Subjects 0 and 7 show that others stay at 600, and the rows for 1000 and 750 that the same
    // two stay centred on lower screens.
    const Case cases[] = {
        {1200, 2, 50}, {1200, 8, 50}, {1200, 0, 0}, {1200, 7, 0}, {1000, 2, 0}, {750, 8, 0},
    };
    for (const Case& c : cases) {
        makeDriver(1334, c.height);
        PlayOrder& order = AudioManager::playOrder(PlayMode::Easy);
        order = {};
        // Builds a full permutation that begins with the wanted subject, so the next start shows
        // it: for subject 8 the order is 8, 9 ... 37, 0 ... 7. This has to follow makeDriver(),
        // which empties the order.
        for (int i = 0; i < 38; ++i) order.order.push_back((c.subject + i) % 38);
        EasyMode* easy = start();
        ASSERT_NE(easy, nullptr);
        ASSERT_EQ(easy->getSubject(), c.subject);
        float H = easy->getContentSize().height;
        EXPECT_FLOAT_EQ(H, float(c.height));
        EXPECT_FLOAT_EQ(easy->getShadow()->getPositionY(), H / 2 - c.drop)
            << "height " << c.height << " subject " << c.subject;
        EXPECT_FLOAT_EQ(easy->getMarkers()[0]->getPositionY(), H / 2 - c.drop);
    }
}

TEST_F(EasyTest, FailedDropsPlayTheFailSoundAndGlideBack) {
    struct Case {
        const char* what;
        int piece;
        Vec2 offset;  // from the shadow's position
    };
    // Piece 0 is the answer, 1 and 2 are the decoys. A decoy fails even exactly on the shadow,
    // while the answer fails when it is let go 150 points away on a single axis.
    const Case cases[] = {
        {"decoy on the shadow", 1, {0, 0}},
        {"other decoy on the shadow", 2, {0, 0}},
        {"answer left of the marker", 0, {-150, 0}},
        {"answer below the marker", 0, {0, -150}},
    };
    for (const Case& c : cases) {
        makeDriver(1334, 750);
        EasyMode* easy = start();
        ASSERT_NE(easy, nullptr);
        // The fixture's list keeps growing across cases, so without this the fail sound of the
        // previous case would be counted again.
        calls.clear();
        Sprite* piece = easy->getPieces()[c.piece].get();
        Vec2 home = piece->getPosition();
        dropPiece(piece, easy->getShadow()->getPosition() + c.offset);
        collectAudio();
        EXPECT_EQ(plays("Music/fail.mp3").size(), 1u) << c.what;
        EXPECT_TRUE(plays("Music/magic1.mp3").empty()) << c.what;
        EXPECT_EQ(easy->getPlacedCount(), 0) << c.what;
        EXPECT_TRUE(easy->getShadow()->isVisible()) << c.what;
        EXPECT_FLOAT_EQ(piece->getScale(), 0.4f);
        EXPECT_EQ(piece->getLocalZOrder(), 0);
        // Just after the release the piece must still be away from its slot, which tells a glide
        // from a jump. Scale and z-order, checked above, are back at once, before the glide ends.
        EXPECT_FALSE(near(piece->getPosition(), home)) << c.what;
        driver->advance(0.7);
        EXPECT_TRUE(near(piece->getPosition(), home)) << c.what;
        EXPECT_EQ(easy->getPieces().size(), 3u);
        EXPECT_TRUE(AudioManager::guideEasy);
    }
}

TEST_F(EasyTest, AfterArrangementTwoAndOneFailedDropTheAnswerStandsLowest) {
    // Look for a seed whose draws give arrangement 2 (answer on top).
    EasyMode* easy = nullptr;
    // The condition on easy ends the search at the first match, before makeDriver() could replace
    // the driver that runs the scene found.
    for (uint32_t seed = 1; seed <= 40 && !easy; ++seed) {
        makeDriver(1334, 750, seed);
        AudioManager::setGuideEasy(false);
        driver->logLines();
        EasyMode* e = start();
        ASSERT_NE(e, nullptr);
        if (loggedArrangement(driver->logLines()) == 2) easy = e;
    }
    ASSERT_NE(easy, nullptr);
    const auto& slots = easy->getSlots();
    ASSERT_TRUE(near(easy->getAnswer()->getPosition(), slots[2]->getPosition()));
    ASSERT_TRUE(near(easy->getPieces()[2]->getPosition(), slots[0]->getPosition()));

    // The shadow stands near (741, 375), so this point is about 141 left of it and 255 below: a
    // sure miss.
    dropPiece(easy->getAnswer(), Vec2(600, 120));
    driver->advance(0.7);
    // The pieces do not return to where they started but to the slot of their own index. The
    // answer moves from slot 2 to slot 0, and decoy 2 goes from slot 0 to slot 2 although nobody
    // dragged it.
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(near(easy->getPieces()[k]->getPosition(), slots[k]->getPosition())) << k;
    EXPECT_TRUE(near(easy->getAnswer()->getPosition(), slots[0]->getPosition()));
}

TEST_F(EasyTest, CorrectDropWinsAndTheTimersFireOnceEach) {
    EasyMode* easy = start();
    ASSERT_NE(easy, nullptr);
    Sprite* answer = easy->getAnswer();
    Vec2 target = easy->getShadow()->getPosition();
    // Let go 30 left and 20 below the target: close enough to count, yet far enough that the
    // position check below proves the answer was snapped onto the marker.
    dropPiece(answer, target + Vec2(-30, -20));
    const double tWin = driver->time();
    collectAudio();

    // The placement: chimes, the answer on the marker at full size, the guide completed.
    auto magic1 = plays("Music/magic1.mp3"), magic6 = plays("Music/magic6.mp3");
    ASSERT_EQ(magic1.size(), 1u);
    ASSERT_EQ(magic6.size(), 1u);
    // Sound ids serve as the playing order here: magic1 has to start before magic6.
    EXPECT_LT(magic1[0].id, magic6[0].id);
    EXPECT_TRUE(near(answer->getPosition(), target));
    EXPECT_FLOAT_EQ(answer->getScale(), 1.0f);
    EXPECT_TRUE(answer->isVisible());
    EXPECT_FALSE(easy->getShadow()->isVisible());
    EXPECT_FALSE(AudioManager::guideEasy);
    EXPECT_TRUE(driver->prefs().getBool("GUI_EASY"));
    EXPECT_EQ(easy->getChildByTag(AudioManager::kHandTag), nullptr);
    EXPECT_EQ(easy->getChildByTag(AudioManager::kCoverTag), nullptr);
    EXPECT_TRUE(driver->logContains("CHIEN THANG"));
    ASSERT_NE(easy->getBurst(), nullptr);
    EXPECT_EQ(easy->getBurst()->getTotalParticles(), 200);

    // The win: decoys gone, name shown, bubbles over the scene.
    EXPECT_TRUE(easy->isCelebrating());
    // The placed answer leaves the list of pieces, so the two left are the decoys. Use getAnswer()
    // rather than index 0 from here until a replay puts it back.
    EXPECT_EQ(easy->getPieces().size(), 2u);
    for (const auto& decoy : easy->getPieces()) EXPECT_FALSE(decoy->isVisible());
    EXPECT_TRUE(easy->getNameLabel()->isVisible());
    ASSERT_NE(easy->getCelebration(), nullptr);
    EXPECT_TRUE(easy->getCelebration()->isEasy());
    EXPECT_EQ(easy->getCelebration()->getLocalZOrder(), 1001);
    driver->advance(0.6);
    for (const auto& slot : easy->getSlots()) EXPECT_EQ(slot->getOpacity(), 0);

    // The timers: name, sound, then the buttons, each once.
    const float Lw = easy->getContentSize().width;
    const std::string upper = easy->getSoundName();
    const std::string voice = AudioManager::floderSound + "/" + upper + ".mp3";
    const std::string sound = "Music/CarSound/" + upper + ".mp3";
    // With a width of 1334 the end timer fires 1334 / 170, about 7.85 s, after the win. The 0.6 s
    // already spent plus this step reach 7.75 s, just before it; the next 0.2 s reach 7.95 s, just
    // after it.
    driver->advance(Lw / 170 - 0.6 - 0.1);
    EXPECT_EQ(easy->getNextButton(), nullptr);
    EXPECT_NE(easy->getCelebration(), nullptr);
    driver->advance(0.2);
    ASSERT_NE(easy->getNextButton(), nullptr);
    EXPECT_EQ(easy->getCelebration(), nullptr);
    EXPECT_FALSE(easy->isCelebrating());
    // Runs about 17 s more, beyond a second round of the longest timer, so a timer that repeated
    // would show up as a second sound or a second button.
    driver->advance(Lw / 110 + 5);
    collectAudio();

    auto voices = plays(voice), sounds = plays(sound);
    ASSERT_EQ(voices.size(), 1u);
    ASSERT_EQ(sounds.size(), 1u);
    // The voice is due 1334 / 220, about 6.06 s, after the win and the animal's sound 1334 / 190,
    // about 7.02 s, so both come before the buttons at 7.85 s.
    EXPECT_NEAR(voices[0].time - tWin, Lw / 220, kFrame + 1e-3);
    EXPECT_NEAR(sounds[0].time - tWin, Lw / 190, kFrame + 1e-3);
    EXPECT_TRUE(driver->logContains(sound));
    EXPECT_EQ(
        driver->findAll([](Node* n) { return n->getTag() == EasyMode::kNextButtonTag; }).size(),
        1u);
    // The buttons came to rest.
    EXPECT_NEAR(easy->getNextButton()->getPositionX(), 8 * Lw / 9, 1);
    EXPECT_NEAR(easy->getReplayButton()->getPositionX(), Lw / 9, 1);
}

TEST_F(EasyTest, TappingTheNameAndThePictureAfterTheEnd) {
    EasyMode* easy = start();
    ASSERT_NE(easy, nullptr);
    solve(easy);
    collectAudio();
    const std::string voice = AudioManager::floderSound + "/" + easy->getSoundName() + ".mp3";
    const std::string sound = "Music/CarSound/" + easy->getSoundName() + ".mp3";
    // solve() runs about 11.85 s past the drop, so both timed sounds have played once. The counts
    // of 2 below are this one plus the tap's.
    ASSERT_EQ(plays(voice).size(), 1u);
    ASSERT_EQ(plays(sound).size(), 1u);

    AnimatedBitmapLabel* label = easy->getNameLabel();
    Rect box = label->getWorldBoundingBox();
    driver->tap(box.midX(), box.midY());
    driver->advance(1.0);
    collectAudio();
    EXPECT_EQ(plays(voice).size(), 2u);
    EXPECT_FLOAT_EQ(label->getScale(), 1.0f);

    driver->tap(easy->getAnswer()->getPosition());
    driver->advance(0.1);
    collectAudio();
    EXPECT_EQ(plays(sound).size(), 2u);
    // The voice count stays at 2: a tap on the picture plays the animal's sound without saying the
    // name again.
    EXPECT_EQ(plays(voice).size(), 2u);
}

TEST_F(EasyTest, ReplayRestoresThePiecesWithTheAnswerOnTop) {
    EasyMode* easy = start();
    ASSERT_NE(easy, nullptr);
    solve(easy);
    Sprite* replay = easy->getReplayButton();
    ASSERT_NE(replay, nullptr);
    driver->tap(replay->getPosition());
    driver->advance(0.6);

    EXPECT_EQ(easy->getReplayButton(), nullptr);
    EXPECT_EQ(easy->getNextButton(), nullptr);
    EXPECT_EQ(easy->getChildByTag(EasyMode::kReplayButtonTag), nullptr);
    EXPECT_EQ(easy->getChildByTag(EasyMode::kNextButtonTag), nullptr);
    const auto& pieces = easy->getPieces();
    const auto& slots = easy->getSlots();
    ASSERT_EQ(pieces.size(), 3u);
    // The answer is back in the list at index 0, the place it had before the win took it out.
    EXPECT_EQ(pieces[0].get(), easy->getAnswer());
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(pieces[i]->isVisible());
        EXPECT_FLOAT_EQ(pieces[i]->getScale(), 0.4f);
        // The order is reversed compared with a first puzzle: the answer goes to slot 2 on top,
        // decoy 1 to the middle and decoy 2 to slot 0.
        EXPECT_TRUE(near(pieces[i]->getPosition(), slots[2 - i]->getPosition())) << i;
        EXPECT_EQ(slots[i]->getOpacity(), 255);
    }
    EXPECT_TRUE(easy->getShadow()->isVisible());
    EXPECT_FALSE(easy->getNameLabel()->isVisible());
    EXPECT_EQ(easy->getPlacedCount(), 0);
    Vec2 centre(easy->getContentSize().width / 2, easy->getContentSize().height / 2);
    for (Sprite* t : {easy->getNameTimer(), easy->getSoundTimer(), easy->getEndTimer()})
        EXPECT_TRUE(near(t->getPosition(), centre));
    // No guide the second time; the picture and the name are not tappable any more.
    EXPECT_EQ(easy->getChildByTag(AudioManager::kHandTag), nullptr);
    calls.clear();
    // The sounds of the first win have not been collected yet. Taking them from the driver and
    // dropping them keeps them out of the counts below, for the tap as well as for the second win.
    driver->audioCalls();
    driver->tap(easy->getShadow()->getPosition());
    driver->advance(0.1);
    collectAudio();
    EXPECT_TRUE(plays("Music/CarSound/" + easy->getSoundName() + ".mp3").empty());

    // The puzzle can be won again, and its timers run again from the centre.
    dropPiece(easy->getAnswer(), easy->getShadow()->getPosition());
    const double tWin = driver->time();
    EXPECT_TRUE(easy->isCelebrating());
    driver->advance(easy->getContentSize().width / 170 + 0.5);
    collectAudio();
    auto voices = plays(AudioManager::floderSound + "/" + easy->getSoundName() + ".mp3");
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_NEAR(voices[0].time - tWin, easy->getContentSize().width / 220, kFrame + 1e-3);
    EXPECT_NE(easy->getNextButton(), nullptr);
}

TEST_F(EasyTest, BackKeyOpensTheHomeScene) {
    int built = 0;
    // SetUp() installed an empty navigator, so this factory is the one way out. Counting its calls
    // shows which key opens the scene, and that it is built during the key press rather than after
    // a delay.
    SceneNavigator::current().set(SceneKind::Home, [&built] {
        ++built;
        RefPtr<Scene> s = Scene::create();
        s->setName("home");
        return s;
    });
    EasyMode* easy = start();
    ASSERT_NE(easy, nullptr);
    driver->pressKey(KeyCode::Menu);
    EXPECT_EQ(built, 0);
    driver->pressKey(KeyCode::Back);
    EXPECT_EQ(built, 1);
    EXPECT_EQ(AudioManager::_audioID, 30);
    driver->advance(1.1);
    ASSERT_NE(driver->runningScene(), nullptr);
    EXPECT_EQ(driver->runningScene()->getName(), "home");
}

TEST_F(EasyTest, WithoutTheOtherScenesTheButtonsLogAndStay) {
    EasyMode* easy = start();
    ASSERT_NE(easy, nullptr);
    Scene* scene = driver->runningScene();
    driver->pressKey(KeyCode::Back);
    driver->tap(easy->getHomeItem()->getPosition());
    driver->advance(1.2);
    // The same scene must still be running after both attempts. Since the home button still logs
    // after the failed Back key, a missing scene does not lock the puzzle's other exit.
    EXPECT_EQ(driver->runningScene(), scene);
    EXPECT_TRUE(driver->logContains("no scene for the home scene"));
    EXPECT_TRUE(driver->logContains("no scene for the level selection"));
}

TEST_F(EasyTest, HomeButtonOpensTheLevelSelection) {
    SceneNavigator::current().set(SceneKind::Selection, [] {
        RefPtr<Scene> s = Scene::create();
        s->setName("selection");
        return s;
    });
    EasyMode* easy = start();
    ASSERT_NE(easy, nullptr);
    driver->audioCalls();
    driver->tap(easy->getHomeItem()->getPosition());
    collectAudio();
    EXPECT_EQ(plays("Music/click.mp3").size(), 1u);
    EXPECT_EQ(AudioManager::_audioID, 30);
    driver->advance(0.9);
    EXPECT_EQ(driver->runningScene()->getName(), "selection");
}

// Adds analytics and a desktop host to the fixture. Both are set up before the base class creates
// the driver, and the host is unregistered after the base class has destroyed it, so it is there
// for as long as the puzzle runs.
class EasyPacingTest : public EasyTest {
  protected:
    void SetUp() override {
        services::analytics::reset();
        services::host::registerDesktopHost(false, {});
        EasyTest::SetUp();
    }
    void TearDown() override {
        EasyTest::TearDown();
        services::host::unregisterAll();
    }
    int placementEvents() {
        int n = 0;
        for (const auto& e : services::analytics::events())
            if (e.name == "ads_next_btn_EasyScene") ++n;
        return n;
    }
};

// Presses 1 to 3 go to the next puzzle through a fade; the fourth logs the placement event and
// waits for the ad's outcome first. The counter lives in GameManager, not in the scene, so it
// climbs from 0 to 4 across four different puzzles.
TEST_F(EasyPacingTest, EveryFourthNextRequestsAnInterstitial) {
    EasyMode* easy = start();
    ASSERT_NE(easy, nullptr);
    for (int press = 1; press <= 4; ++press) {
        solve(easy);
        Sprite* next = easy->getNextButton();
        ASSERT_NE(next, nullptr);
        const Vec2 pos = next->getPosition();
        Scene* before = driver->runningScene();
        // The button reacts on touch began; the release follows after the checks.
        driver->touch(TouchPhase::Began, pos);
        // No step is taken on the fourth press, because its 0.6 s wait is measured from the touch:
        // 0.58 s must leave the old scene, and 0.04 s more, 0.62 s in total, must have replaced
        // it.
        if (press < 4) driver->advance(kFrame);
        EXPECT_EQ(GameManager::getInstance()->getNumberOfInterstitialShow(), press);
        EXPECT_TRUE(easy->isLeaving());
        if (press < 4) {
            // The scene changes at once, through a fade.
            EXPECT_NE(dynamic_cast<TransitionScene*>(driver->runningScene()), nullptr) << press;
            EXPECT_EQ(placementEvents(), 0);
            // Lets the fade finish; current() looks for the puzzle among the running scene's
            // direct children and finds none while a transition is running.
            driver->advance(0.5);
        } else {
            EXPECT_EQ(driver->runningScene(), before);
            EXPECT_EQ(placementEvents(), 1);
            // The ad stand-in had nothing loaded: the outcome came at once; 0.6 s later the
            // next puzzle replaces this one without a transition.
            driver->advance(0.58);
            EXPECT_EQ(driver->runningScene(), before);
            driver->advance(0.04);
            EXPECT_NE(driver->runningScene(), before);
            EXPECT_EQ(placementEvents(), 1);
            EXPECT_EQ(dynamic_cast<TransitionScene*>(driver->runningScene()), nullptr);
        }
        // The finger lifts when the next puzzle is already up. This ends the touch, so the next
        // round can begin a new one, and the new puzzle has to cope with a release it saw no start
        // of.
        driver->touch(TouchPhase::Ended, pos);
        EasyMode* following = current();
        ASSERT_NE(following, nullptr) << press;
        ASSERT_NE(following, easy);
        easy = following;
    }
}

TEST_F(EasyPacingTest, SecondNextPressIsIgnored) {
    // Starting at 3 makes the first press the fourth. That one stays in the scene to wait for the
    // ad, which leaves a moment in which a second press could count again: 5 instead of 4, and two
    // events instead of one.
    GameManager::getInstance()->setNumberOfInterstitialShow(3);
    EasyMode* easy = start();
    ASSERT_NE(easy, nullptr);
    solve(easy);
    easy->imageNextButton();
    easy->imageNextButton();
    EXPECT_EQ(GameManager::getInstance()->getNumberOfInterstitialShow(), 4);
    EXPECT_EQ(placementEvents(), 1);
}
