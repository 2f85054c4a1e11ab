/*
 * Plays whole Normal puzzles by touch on a manual clock and checks the scene's layout, sounds, log
 * lines and stored flags along the way. Tests take a running scene from start(), or from boot()
 * and then run() when a listener, a navigator or a broken file has to be in place first. Time
 * moves in frames of 0.02 s, so waits are chosen to land just before or after a delay. Reading the
 * audio calls also empties them, so each check hears what was played since the last read.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "NormalFixture.h"
#include "app/SceneNavigator.h"
#include "core/GameEvents.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/storage/Preferences.h"
#include "tests/support/TempDir.h"

using namespace engine;
using normaltest::NormalFixture;

namespace {

// One frame size and the values expected for it. Positions are not listed, because the test
// derives them from the visible size.
struct ShapeCase {
    int frameW, frameH;
    float pieceScale, placedScale, lift, shelfScaleY;
    // Must be found in exactly one log line, so a layout that ran twice would fail.
    const char* shelfLog;
};

class NormalShape : public NormalFixture, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(NormalShape, LayoutFollowsTheScreenShape) {
    const ShapeCase c = GetParam();
    MainScene* s = start(c.frameW, c.frameH);
    ASSERT_NE(s, nullptr);
    const Size v = Stage::instance().getVisibleSize();
    const float W = v.width, H = v.height;
    EXPECT_TRUE(AudioManager::loadResNormal);
    ASSERT_NE(s->getPhysicsWorld(), nullptr);
    EXPECT_EQ(s->getPhysicsWorld()->getGravity(), Vec2(0, 15));
    EXPECT_FLOAT_EQ(s->getPieceScale(), c.pieceScale);
    EXPECT_FLOAT_EQ(s->getPlacedScale(), c.placedScale);
    EXPECT_FLOAT_EQ(s->getShadowLift(), c.lift);
    EXPECT_FLOAT_EQ(s->getShelf()->getScaleY(), c.shelfScaleY);
    EXPECT_EQ(logCount(c.shelfLog), 1);
    EXPECT_EQ(s->getShelf()->getLocalZOrder(), 18);

    // Panels hang from the top edge at the left, the centre and the right.
    ASSERT_EQ(s->getPanels().size(), 3u);
    // The outer panels are inset by half their own width, which puts them flush with the screen
    // edges; the middle one sits on the centre line.
    const float xs[3] = {s->getPanels()[0]->getContentSize().width / 2, W / 2,
                         W - s->getPanels()[2]->getContentSize().width / 2};
    for (int k = 0; k < 3; ++k) {
        Sprite* panel = s->getPanels()[k].get();
        EXPECT_FLOAT_EQ(panel->getPositionX(), xs[k]);
        EXPECT_FLOAT_EQ(panel->getPositionY(), H - panel->getContentSize().height / 2);
        EXPECT_FLOAT_EQ(panel->getScaleY(), 1.18f);
        Sprite* shadow = s->getShadows()[k].get();
        const Rect pb = panel->getBoundingBox();
        EXPECT_FLOAT_EQ(shadow->getPositionX(), pb.midX());
        // The shadow sits a seventh of its own unscaled height above the panel's middle, plus the
        // lift. A shadow 140 high on the widest screen is 20 + 100 = 120 points above it; on the
        // other two shapes just 20.
        EXPECT_FLOAT_EQ(shadow->getPositionY(),
                        pb.midY() + shadow->getContentSize().height / 7 + c.lift);
        EXPECT_FLOAT_EQ(shadow->getScale(), c.placedScale);
        EXPECT_EQ(shadow->getLocalZOrder(), 20);
        Sprite* piece = s->getPieces()[k].get();
        EXPECT_FLOAT_EQ(piece->getScale(), c.pieceScale);
        // The guide lifts piece 0 over its cover.
        EXPECT_EQ(piece->getLocalZOrder(), k == 0 ? 1001 : 21);
        // Pieces, panels, shadows, home dots and labels share one index, that of the chosen name.
        // Shuffling shows up only in the pieces' x positions.
        EXPECT_EQ(piece->getName(), s->getChosenNames()[k]);
        EXPECT_EQ(shadow->getTag(), piece->getTag());
        // On the shelf, under another animal's panel.
        EXPECT_FLOAT_EQ(piece->getPositionY(), s->getShelf()->getContentSize().height / 2 + 10);
        EXPECT_NE(piece->getPositionX(), panel->getPositionX());
        EXPECT_EQ(s->getHomeDots()[k]->getPosition(), piece->getPosition());
        // Names wait, hidden, over the shelf under their panel.
        AnimatedBitmapLabel* label = s->getNameLabels()[k].get();
        ASSERT_NE(label, nullptr);
        EXPECT_FALSE(label->isVisible());
        // The label's own tag is -1, so the one smaller scale has to be looked up through the
        // piece's tag.
        EXPECT_FLOAT_EQ(label->getScale(), piece->getTag() == 27 ? 0.6f : 0.7f);
        EXPECT_FLOAT_EQ(label->getPositionX(), panel->getPositionX());
        EXPECT_EQ(label->getTag(), -1);
        EXPECT_EQ(label->getString(), LanguageManager::getInstance()->getStringForKey(
                                          MainScene::upperName(piece->getName())));
    }
    MenuImageItem* home = s->getHomeItem();
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->getTag(), 100);
    EXPECT_FLOAT_EQ(home->getScale(), 1.1f);
    // Slightly less than half the width plus a margin of 8: an item 110 wide is centred 50 + 8 =
    // 58 points from the right edge.
    EXPECT_FLOAT_EQ(home->getPositionX(), W - home->getContentSize().width / 2.2f - 8);
    EXPECT_EQ(s->getEndTimer()->getPosition(), Vec2(W, 0));
    EXPECT_FALSE(s->getEndTimer()->isVisible());
    // Fresh install: the guide hand runs from piece 0 to shadow 0.
    Node* hand = s->getChildByTag(AudioManager::kHandTag);
    ASSERT_NE(hand, nullptr);
    EXPECT_EQ(s->getPieces()[0]->getLocalZOrder(), 1001);
}

// With the width fixed, the ratios are about 2.17, 1.78 and 1.33. The widest shape shrinks the
// pieces and lifts the shadows; the squarest differs from the middle one only in its stretched
// shelf and its log line.
INSTANTIATE_TEST_SUITE_P(
    Shapes, NormalShape,
    ::testing::Values(ShapeCase{1334, 616, 0.55f, 0.7f, 100, 1, "ti le Iphone5,6"},
                      ShapeCase{1334, 750, 0.75f, 0.9f, 0, 1, "ti le Iphone5,6"},
                      ShapeCase{1334, 1000, 0.75f, 0.9f, 0, 1.25f, "ti le Iphone4"}));

// Each puzzle takes the next three entries of a shuffled order, so twelve use up 12 * 3 = 36. The
// scenes are created but never run, since the draw happens on creation.
TEST_F(NormalFixture, TwelvePuzzlesShowAllAnimalsOnceThenANewPassStarts) {
    boot();
    std::set<std::string> seen;
    for (int p = 0; p < 12; ++p) {
        RefPtr<MainScene> s = MainScene::create();
        ASSERT_NE(s, nullptr);
        // insert() reports false for a name already seen, which catches a repeat inside one puzzle
        // as well as between two.
        for (const std::string& n : s->getChosenNames()) EXPECT_TRUE(seen.insert(n).second) << n;
        // Whatever arrangement came up, no piece stands under its own panel.
        for (int k = 0; k < 3; ++k)
            EXPECT_NE(s->getPieces()[k]->getPositionX(), s->getPanels()[k]->getPositionX());
        driver->platform().advance(1.0);  // the arrangement draw is seeded by the second
    }
    EXPECT_EQ(seen.size(), 36u);
    // The index points at the next entry to take, so it has wrapped from 36 to 0. The thirteenth
    // puzzle then takes entries 0 to 2 and leaves it at 3.
    EXPECT_EQ(AudioManager::current_normal_index, 0);
    std::vector<int> firstPass = AudioManager::_ranNormalAnimal;
    RefPtr<MainScene> thirteenth = MainScene::create();
    EXPECT_EQ(AudioManager::current_normal_index, 3);
    // The order was shuffled again with a fresh device value after the last draw.
    EXPECT_EQ(thirteenth->getChosenNames()[0],
              AudioManager::_listAnimal[AudioManager::_ranNormalAnimal[0]]);
}

// Where a release with the piece's centre at `offset` from its shadow lands, by the target rule.
struct DropCase {
    int panel;    // whose shadow
    Vec2 offset;  // release point relative to the shadow's centre, in units of half the piece
    Vec2 extra;   // plus these points
    bool placed;
};

class NormalDrop : public NormalFixture, public ::testing::WithParamInterface<DropCase> {};

// Only the release point matters here, measured from the shadow's centre. Reaching too far to the
// left or below misses on any panel tried, while the reach to the right depends on the panel.
TEST_P(NormalDrop, TargetRectangleStartsAtTheShadowAndGrowsToTheRightAndUp) {
    const DropCase c = GetParam();
    MainScene* s = start();
    Sprite* piece = s->getPieces()[c.panel].get();
    Sprite* shadow = s->getShadows()[c.panel].get();
    // Measured before the touch, so at the shelf scale of 0.75; picking the piece up enlarges it
    // to 0.9.
    const Vec2 half(piece->getBoundingBox().size.width / 2,
                    piece->getBoundingBox().size.height / 2);
    // For a piece 200 wide, offset 1 with 100 extra points releases it 100 + 100 = 200 points
    // right of the shadow's centre.
    const Vec2 to =
        shadow->getPosition() + Vec2(c.offset.x * half.x, c.offset.y * half.y) + c.extra;
    dragPiece(piece, to);
    frame();
    EXPECT_EQ(s->getPlacedCount(), c.placed ? 1 : 0);
    // Exact equality proves the snap: the case at (-0.9, -0.9) is let go off centre and must still
    // end precisely on the shadow.
    EXPECT_EQ(piece->getPosition() == shadow->getPosition(), c.placed);
    EXPECT_EQ(logCount("COLLISION!"), c.placed ? 1 : 0);
}

// The left shadow's target is about (shadow right edge) / 8 wide, the right one about W / 8:
// 100 points right of the edge of reach is a hit only on the right-hand panel.
INSTANTIATE_TEST_SUITE_P(Cases, NormalDrop,
                         ::testing::Values(DropCase{0, Vec2(0, 0), Vec2(0, 0), true},
                                           DropCase{2, Vec2(0, 0), Vec2(0, 0), true},
                                           DropCase{0, Vec2(1, 0), Vec2(100, 0), false},
                                           DropCase{2, Vec2(1, 0), Vec2(100, 0), true},
                                           DropCase{1, Vec2(-1, 0), Vec2(-5, 0), false},
                                           DropCase{2, Vec2(-1, 0), Vec2(-5, 0), false},
                                           DropCase{1, Vec2(0, -1), Vec2(0, -5), false},
                                           DropCase{0, Vec2(-0.9f, -0.9f), Vec2(0, 0), true}));

TEST_F(NormalFixture, DropOnAnotherAnimalsShadowNeverPlacesAndPiecesGoBack) {
    MainScene* s = start();
    Sprite* piece = s->getPieces()[0].get();
    const Vec2 home = s->getHomeDots()[0]->getPosition();
    dragPiece(piece, s->getShadows()[1]->getPosition());
    // The list also holds the name spoken on the touch, so the sounds are counted by file and not
    // by the length of the list.
    auto calls = plays();
    EXPECT_EQ(count(calls, "Music/fail.mp3"), 1);
    EXPECT_EQ(count(calls, "Music/magic1.mp3"), 0);
    EXPECT_EQ(s->getPlacedCount(), 0);
    // Either message will do; which one is logged depends on where the release point falls.
    EXPECT_GE(logCount("Not collision") + logCount("Not Touch in Shape_Off"), 1);
    // Long enough for the glide back to the shelf to finish; the tolerance below allows for its
    // last step.
    advance(0.7);
    EXPECT_NEAR(piece->getPositionX(), home.x, 0.5);
    EXPECT_NEAR(piece->getPositionY(), home.y, 0.5);
    EXPECT_FLOAT_EQ(piece->getScale(), s->getPieceScale());
}

TEST_F(NormalFixture, CorrectDropChimesSaysTheAnimalAndStillPlaysTheReturnSound) {
    MainScene* s = start();
    Sprite* piece = s->getPieces()[1].get();
    const std::string key = MainScene::upperName(piece->getName());
    // The sound and the new scale come from the touch itself, so they are checked without running
    // a frame.
    driver->touch(TouchPhase::Began, piece->getPosition());
    auto calls = plays();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].file, AudioManager::floderSound + "/" + key + ".mp3");
    EXPECT_FLOAT_EQ(piece->getScale(), s->getPlacedScale());
    driver->touch(TouchPhase::Ended, piece->getPosition());
    // A release on the shelf sends the pieces back, with the return sound.
    calls = plays();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].file, "Music/fail.mp3");
    EXPECT_FLOAT_EQ(piece->getScale(), s->getPieceScale());
    // Lets the piece settle, because dragPiece() grabs it at the position it has at that moment.
    advance(0.7);

    dragPiece(piece, s->getShadows()[1]->getPosition());
    calls = plays();
    std::vector<std::string> files;
    for (auto& c : calls) files.push_back(c.file);
    // Spoken name on the touch, then chimes, animal, and the return sound of the release.
    ASSERT_EQ(files.size(), 5u);
    EXPECT_EQ(files[1], "Music/magic1.mp3");
    EXPECT_EQ(files[2], "Music/magic6.mp3");
    EXPECT_EQ(files[3], "Music/CarSound/" + key + ".mp3");
    EXPECT_EQ(files[4], "Music/fail.mp3");
    for (auto& c : calls) {
        EXPECT_FALSE(c.loop);
        EXPECT_FLOAT_EQ(c.volume, AudioManager::volume);
    }
    // A placed piece keeps the enlarged scale, unlike one that went back, and lies at 21, just
    // above its shadow at 20.
    EXPECT_FLOAT_EQ(piece->getScale(), s->getPlacedScale());
    EXPECT_EQ(piece->getLocalZOrder(), 21);
    // A placed piece can no longer be picked up.
    driver->touch(TouchPhase::Began, piece->getPosition());
    driver->touch(TouchPhase::Ended, piece->getPosition());
    EXPECT_TRUE(plays().empty());
}

TEST_F(NormalFixture, OneBurstAtATimeWithItsSettings) {
    MainScene* s = start();
    placeNext(s);
    // Held by reference count: the scene drops this burst when the next one starts, and its parent
    // is still read after that. Holding it also keeps its address from being reused, so the
    // pointer comparison below means something.
    RefPtr<ParticleEmitter> first(s->getPlacementBurst());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getTotalParticles(), 150);
    EXPECT_FLOAT_EQ(first->getDuration(), 0.4f);
    EXPECT_FLOAT_EQ(first->getLife(), 0.4f);
    EXPECT_FLOAT_EQ(first->getEndSize(), 30);
    EXPECT_FLOAT_EQ(first->getSpeed(), 400);
    EXPECT_FLOAT_EQ(first->getStartSpin(), 1.5f);
    EXPECT_EQ(first->getStartColor().g, 1.0f);
    EXPECT_EQ(first->getStartColor().b, 0.0f);
    EXPECT_EQ(first->getLocalZOrder(), 21);
    // getShadows() loses an entry with each placement, so the shadow just filled is looked up in
    // getAllShadows(), which keeps its full list.
    EXPECT_EQ(first->getPosition(), s->getAllShadows()[0]->getPosition());
    EXPECT_EQ(first->getParent(), s);  // a finished burst stays until the next one
    placeNext(s);
    EXPECT_NE(s->getPlacementBurst(), first.get());
    EXPECT_EQ(first->getParent(), nullptr);
    int bursts = 0;
    for (auto& c : s->getChildren())
        if (dynamic_cast<ParticleEmitter*>(c.get())) ++bursts;
    EXPECT_EQ(bursts, 1);
}

// A wrong drop must leave both the hand and the GUI_NORMAL flag as they were; the first right one
// removes the hand and the cover and sets the flag.
TEST_F(NormalFixture, GuideGoesWithTheFirstCorrectDropOnly) {
    MainScene* s = start();
    ASSERT_NE(s->getChildByTag(AudioManager::kHandTag), nullptr);
    dragPiece(s->getPieces()[0].get(), s->getShadows()[1]->getPosition());  // wrong drop
    advance(0.7);
    EXPECT_NE(s->getChildByTag(AudioManager::kHandTag), nullptr);
    EXPECT_FALSE(driver->prefs().getBool("GUI_NORMAL"));
    placeNext(s);
    EXPECT_EQ(s->getChildByTag(AudioManager::kHandTag), nullptr);
    EXPECT_EQ(s->getChildByTag(AudioManager::kCoverTag), nullptr);
    EXPECT_TRUE(driver->prefs().getBool("GUI_NORMAL"));
    // Forget it was completed: the second drop must not record it again.
    driver->prefs().setBool("GUI_NORMAL", false);
    placeNext(s);
    EXPECT_FALSE(driver->prefs().getBool("GUI_NORMAL"));
}

// The lists close up after a placement, so index 0 is a different piece each time. At a width of
// 1334 the two left over rest at about 889 and 445, in that order, and the last one at 667.
TEST_F(NormalFixture, RemainingPiecesGlideToThirdsThenToTheMiddle) {
    MainScene* s = start();
    const Size v = Stage::instance().getVisibleSize();
    const float y = s->getShelf()->getContentSize().height / 2 + 10;
    placeNext(s);
    ASSERT_EQ(s->getPieces().size(), 2u);
    EXPECT_NEAR(s->getPieces()[0]->getPositionX(), 2 * v.width / 3, 0.5);
    EXPECT_NEAR(s->getPieces()[1]->getPositionX(), v.width / 3, 0.5);
    EXPECT_NEAR(s->getPieces()[1]->getPositionY(), y, 0.5);
    placeNext(s);
    ASSERT_EQ(s->getPieces().size(), 1u);
    EXPECT_NEAR(s->getPieces()[0]->getPositionX(), v.width / 2, 0.5);
    EXPECT_NEAR(s->getPieces()[0]->getPositionY(), y, 0.5);
}

TEST_F(NormalFixture, NewTouchRestartsTheSpokenName) {
    MainScene* s = start();
    Sprite* piece = s->getPieces()[2].get();
    driver->touch(TouchPhase::Began, piece->getPosition());
    driver->touch(TouchPhase::Ended, piece->getPosition());
    frame();
    auto first = plays();
    // Stays -1 if no spoken name was played, which the ASSERT_GT below turns into a failure.
    int voice = -1;
    for (auto& c : first)
        if (c.file.find(AudioManager::floderSound + "/") == 0) voice = c.id;
    ASSERT_GT(voice, 0);
    driver->touch(TouchPhase::Began, piece->getPosition());
    // Read unfiltered, because plays() would drop the stop that this test is about.
    auto calls = driver->audioCalls();
    ASSERT_GE(calls.size(), 2u);
    // The stop has to come first, so that the old voice has ended before the new one begins. The
    // same file must then play under a new id.
    EXPECT_EQ(calls[0].kind, "stop");
    EXPECT_EQ(calls[0].id, voice);
    const AudioCall& again = calls.back();
    EXPECT_EQ(again.kind, "play");
    EXPECT_EQ(again.file, first.front().file);
    EXPECT_NE(again.id, voice);
}

// The check is a delayed step started by a correct drop. Touching a remaining piece cancels it,
// and the next correct drop starts it again.
TEST_F(NormalFixture, TouchWithinTheWinCheckDelayCancelsItAndAfterTheThirdNoPieceListens) {
    MainScene* s = start();
    placeNext(s);
    dragPiece(s->getPieces()[0].get(), s->getShadows()[0]->getPosition());
    EXPECT_TRUE(s->getPendingSteps().isPending(MainScene::kWinCheckStep));
    advance(0.1);
    // The remaining piece is still gliding 0.1 s after the drop, so its position is read at the
    // moment of the touch.
    driver->touch(TouchPhase::Began, s->getPieces()[0]->getPosition());
    EXPECT_FALSE(s->getPendingSteps().isPending(MainScene::kWinCheckStep));
    driver->touch(TouchPhase::Ended, s->getPieces()[0]->getPosition());
    advance(0.7);
    placeNext(s);  // third: its check runs
    EXPECT_TRUE(s->isWon());
    driver->audioCalls();
    // Covers placed pieces too, which getPieces() leaves out while the puzzle is being solved.
    for (auto& p : s->getAllPieces()) {
        driver->touch(TouchPhase::Began, p->getPosition());
        driver->touch(TouchPhase::Ended, p->getPosition());
    }
    // A tap on a piece also lands on the shadow beneath it, and shadows may answer after a win.
    // Only the spoken names are therefore ruled out, not every sound.
    for (auto& c : plays())
        EXPECT_EQ(c.file.find(AudioManager::floderSound + "/"), std::string::npos);
}

TEST_F(NormalFixture, WinShowsNamesCelebratesThenButtonsArriveAfterWOver110Seconds) {
    MainScene* s = start();
    const Size v = Stage::instance().getVisibleSize();
    placeNext(s);
    placeNext(s);
    dragPiece(s->getPieces()[0].get(), s->getShadows()[0]->getPosition());
    // 0.26 s is 13 frames and the next 0.06 s three more, which brackets the win check between
    // 0.26 and 0.32 s after the release. placeNext() would wait 0.8 s and run past it, hence the
    // bare drag.
    advance(0.26);
    EXPECT_FALSE(s->isWon());
    EXPECT_FALSE(s->getNameLabels()[0]->isVisible());
    advance(0.06);
    ASSERT_TRUE(s->isWon());
    const double wonAt = driver->time();
    for (auto& l : s->getNameLabels()) EXPECT_TRUE(l->isVisible());
    ASSERT_NE(s->getCelebration(), nullptr);
    EXPECT_FALSE(s->getCelebration()->isEasy());
    EXPECT_EQ(s->getCelebration()->getParent(), s);
    EXPECT_EQ(s->getCelebration()->getLocalZOrder(), 1001);
    EXPECT_EQ(s->getHomeItem()->getLocalZOrder(), 100);
    // The win puts the placed pieces back on the list, so its length says nothing about progress
    // from here on; getPlacedCount() does.
    EXPECT_EQ(s->getPieces().size(), 3u);

    // Names and shadows answer taps while the celebration runs (label 0 sits far left of the
    // eggs, which start in the middle).
    driver->audioCalls();
    AnimatedBitmapLabel* label = s->getNameLabels()[0].get();
    driver->tap(label->convertToWorldSpace(
        Vec2(label->getContentSize().width / 2, label->getContentSize().height / 2)));
    auto calls = plays();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].file,
              AudioManager::floderSound + "/" + MainScene::upperName(label->getName()) + ".mp3");
    Sprite* shadow = s->getAllShadows()[0].get();
    const Vec2 before = shadow->getPosition();
    driver->tap(before);
    calls = plays();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].file, "Music/CarSound/" + MainScene::upperName(shadow->getName()) + ".mp3");
    EXPECT_EQ(logCount("++++++++++++++++++SOUNDSOUND++++++++++++++++++"), 1);
    // The tapped shadow shakes: it is to the right of its place after 0.1 s and back on it after
    // 0.3 s.
    advance(0.1);
    EXPECT_GT(shadow->getPositionX(), before.x);
    advance(0.2);
    EXPECT_NEAR(shadow->getPositionX(), before.x, 0.01);

    // The buttons come after W / 110 seconds (12.13 s at 1334).
    const double length = v.width / 110.0;
    // Takes off the time already spent on the taps and stops 0.1 s short; the 0.2 s that follow
    // cross the moment. The margin also absorbs wonAt being read up to two frames after the win
    // itself.
    advance(length - (driver->time() - wonAt) - 0.1);
    EXPECT_EQ(s->getNextButton(), nullptr);
    EXPECT_NE(s->getCelebration(), nullptr);
    advance(0.2);
    ASSERT_NE(s->getNextButton(), nullptr);
    EXPECT_EQ(s->getCelebration(), nullptr);
    // The won state lasts only as long as the celebration and ends when the buttons arrive.
    EXPECT_FALSE(s->isWon());
    EXPECT_NEAR(s->getEndTimer()->getPositionX(),
                v.width + s->getEndTimer()->getBoundingBox().size.width / 2, 0.01);
    // Gives both buttons time to slide to their resting places at one and two thirds of the width.
    advance(3.6);
    EXPECT_NEAR(s->getNextButton()->getPositionX(), 2 * v.width / 3, 0.5);
    EXPECT_NEAR(s->getNextButton()->getPositionY(), v.height / 2, 0.5);
    EXPECT_NEAR(s->getReplayButton()->getPositionX(), v.width / 3, 0.5);
    EXPECT_EQ(s->getNextButton()->getTag(), 5);
    EXPECT_EQ(s->getReplayButton()->getTag(), 6);
    EXPECT_FLOAT_EQ(s->getReplayButton()->getScale(), 0.9f);
}

TEST_F(NormalFixture, NextGoesStraightOnTwiceAndThroughAnInterstitialTheThirdTime) {
    boot();
    // Negative means the event has not been heard; the wait loop after the ad closes relies on
    // that.
    double heardAt = -1;
    Stage::instance().getEventDispatcher().addCustomListener(
        kInterstialEvent, [&](CustomEvent&) { heardAt = driver->time(); });
    MainScene* s = run();
    for (int press = 1; press <= 3; ++press) {
        solve(s);
        // Together with the end of solve() this passes the 12.13 s needed for the buttons. They
        // may still be sliding in, so the touches below go to the current position.
        advance(12.5);
        ASSERT_NE(s->getNextButton(), nullptr) << press;
        services::analytics::reset();
        driver->audioCalls();
        driver->touch(TouchPhase::Began, s->getNextButton()->getPosition());
        driver->touch(TouchPhase::Began, s->getNextButton()->getPosition(), 1);  // ignored
        // boot() sets the counter to 0, so it equals the press number. Had the second finger
        // counted, it would be ahead.
        EXPECT_EQ(GameManager::getInstance()->getNumberOfInterstitialShow(), press);
        EXPECT_EQ(count(plays(), "Music/click.mp3"), 1);
        bool placement = false;
        for (auto& e : services::analytics::events())
            if (e.name == "ads_next_btn_NormalScene") placement = true;
        EXPECT_EQ(placement, press == 3);
        if (press < 3) {
            advance(1.1);  // the fade
            MainScene* next = scene();
            ASSERT_NE(next, nullptr);
            EXPECT_NE(next, s);
            // Each press leads to a new scene, so the loop has to go on with that one and let go
            // of the old pointer.
            s = next;
            continue;
        }
        // The ad covers the screen; the puzzle waits for its outcome.
        for (int i = 0; i < 20 && !services::ads::isAdShowing(); ++i) frame();
        ASSERT_TRUE(services::ads::isAdShowing());
        // Two seconds are well beyond the fade of the earlier presses, so a scene that did not
        // wait for the ad would have changed by now.
        advance(2);
        EXPECT_EQ(scene(), s);
        ASSERT_TRUE(services::ads::closeShowingAd());
        for (int i = 0; i < 20 && heardAt < 0; ++i) frame();
        ASSERT_GE(heardAt, 0);
        while (scene() == s && driver->time() < heardAt + 1.0) frame();
        // The scene changes 0.6 s after the event, give or take a frame and a half. If it never
        // changed, the loop above gives up at 1.0 s and this check fails.
        EXPECT_NEAR(driver->time() - heardAt, 0.6, 0.03);
        EXPECT_NE(scene(), nullptr);
        // After an ad the new puzzle is simply there, without the fade used on presses one and
        // two.
        EXPECT_FALSE(Stage::instance().isInTransition());
    }
}

TEST_F(NormalFixture, ReplayKeepsTheAnimalsAndBlocksTouchesForASecond) {
    MainScene* s = start();
    const std::vector<std::string> names = s->getChosenNames();
    solve(s);
    advance(12.5);
    ASSERT_NE(s->getReplayButton(), nullptr);
    // Pressing the button takes it out of the scene, so a reference is kept to read its parent
    // afterwards.
    RefPtr<Sprite> replay(s->getReplayButton());
    driver->touch(TouchPhase::Began, replay->getPosition());
    driver->touch(TouchPhase::Ended, replay->getPosition());
    EXPECT_EQ(replay->getParent(), nullptr);
    EXPECT_FALSE(s->isTouchEnabled());
    // At 0.5 s the pieces are already home while touches are still blocked, so the silent tap
    // below is due to the block and not to a missing piece.
    advance(0.5);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(s->getPieces()[i]->getPosition(), s->getHomeDots()[i]->getPosition());
        EXPECT_FLOAT_EQ(s->getPieces()[i]->getScale(), 0.75f);
        EXPECT_FALSE(s->getNameLabels()[i]->isVisible());
    }
    driver->audioCalls();
    driver->touch(TouchPhase::Began, s->getPieces()[0]->getPosition());
    driver->touch(TouchPhase::Ended, s->getPieces()[0]->getPosition());
    EXPECT_TRUE(plays().empty());
    // Brings the total to 1.1 s, just past the one second of blocking.
    advance(0.6);
    EXPECT_TRUE(s->isTouchEnabled());
    EXPECT_EQ(s->getChosenNames(), names);
    // Play it again: the win check passes at 6 placements.
    solve(s);
    // Replay does not reset the count, so the second round goes from 3 to 6 and the win check has
    // to accept that.
    EXPECT_EQ(s->getPlacedCount(), 6);
    EXPECT_TRUE(s->isWon());
    ASSERT_NE(s->getCelebration(), nullptr);
}

TEST_F(NormalFixture, HomeGoesToTheLevelSelection) {
    boot();
    RefPtr<Scene> selection = Scene::create();
    // SetUp() installs an empty navigator, so this is the only way out of the puzzle. It must be
    // set before the tap.
    SceneNavigator::current().set(SceneKind::Selection, [&] { return selection; });
    MainScene* s = run();
    MenuImageItem* home = s->getHomeItem();
    driver->tap(home->convertToWorldSpace(
        Vec2(home->getContentSize().width / 2, home->getContentSize().height / 2)));
    EXPECT_EQ(AudioManager::_audioID, 30);
    EXPECT_EQ(count(plays(), "Music/click.mp3"), 1);
    advance(1.1);
    EXPECT_EQ(driver->runningScene(), selection.get());
    // The track is static state that the fixture's TearDown() does not restore, so the next test
    // would inherit it.
    AudioManager::setMusicTrack(-1);
}

// Uses the empty navigator from SetUp(): the tap finds no destination, and the scene must survive
// it.
TEST_F(NormalFixture, HomeWithoutALevelSelectionLogsAndStays) {
    MainScene* s = start();
    MenuImageItem* home = s->getHomeItem();
    driver->tap(home->convertToWorldSpace(
        Vec2(home->getContentSize().width / 2, home->getContentSize().height / 2)));
    advance(1.1);
    EXPECT_EQ(scene(), s);
    EXPECT_EQ(logCount("MainScene: no level selection to go to"), 1);
}

// A file path relative to the assets folder and the broken text that takes its place.
struct BadFileCase {
    const char* file;
    const char* content;
};

class NormalBadFile : public NormalFixture, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(NormalBadFile, IsLoggedAndThePuzzleStaysPlayable) {
    const BadFileCase c = GetParam();
    testsupport::TempDir shadow;
    shadow.write(c.file, c.content);
    // The temporary folder is searched before the real assets, so only the named file is replaced.
    // The callback runs before boot() loads the sheets, so they see the broken file too.
    boot(1334, 750, [&] {
        Files::instance().setSearchPaths({shadow.path(), testsupport::assetsDir()});
    });
    MainScene* s = run();
    solve(s);
    EXPECT_EQ(s->getPlacedCount(), 3);
    EXPECT_TRUE(s->isWon());
    advance(12.5);
    EXPECT_NE(s->getNextButton(), nullptr);
    // A general error is not enough: some log line has to contain the path of the bad file.
    bool named = false;
    for (const std::string& l : driver->allLogLines())
        if (l.find(c.file) != std::string::npos) named = true;
    EXPECT_TRUE(named) << c.file;
}

// Two files are cut off in the middle, one gives a negative page size, and one has a number as its
// nodefile.
INSTANTIATE_TEST_SUITE_P(
    Files, NormalBadFile,
    ::testing::Values(BadFileCase{"Praticle/particle_texture6.plist", "<plist><dict>"},
                      BadFileCase{"res/Spine/egg_cut.json", "{"},
                      BadFileCase{"res/Spine/egg_cut.atlas", "page.png\nsize: -1,-1\n"},
                      BadFileCase{"res/ballEndRoad.csb", "{\"nodefile\": 1}"}));

}  // namespace
