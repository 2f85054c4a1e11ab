/*
 * Drives the Hard and Hardest puzzle through the headless driver and checks it from opening to
 * leaving. A test opens a subject, advances virtual time past the start-up lock, sends taps and
 * drags, then reads the layer's state, the log, the sound calls and the scene counters. Nearly all
 * expectations depend on exact times, so the order of advance and touch calls matters: a tap sent
 * too early lands on a lock instead of its target. Starting a new driver resets the shared play
 * state, and for that reason loops over cases call it in each round.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "HardFixture.h"
#include "app/SceneNavigator.h"
#include "celebration/BallEndGame.h"
#include "core/GameEvents.h"
#include "engine/app/Stage.h"
#include "engine/nodefile/NodeFile.h"
#include "engine/ui/ImageButton.h"
#include "engine/ui/Menu.h"
#include "menus/SelectionScene.h"
#include "widgets/AnimatedBitmapLabel.h"

using namespace engine;
using hardtest::HardFixture;
using hardtest::Mode;
using hardtest::OverlayAssets;

namespace {

// Matches the default frame width of startDriver. The win timings below are fractions of it, so a
// test that uses them must keep that width.
constexpr float kW = 1334;

// Compares each axis on its own, so the accepted area is a square: with the default eps, (0.5,
// 0.5) off still counts as near.
bool near(Vec2 a, Vec2 b, float eps = 0.5f) {
    return std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps;
}

// Gives the item's own position as the tap point, with no conversion to world space.
Vec2 homeButtonPoint(HardMode* h) {
    return h->getHomeItem()->getPosition();
}

// Returns the time of the first matching play call in list order, or -1 if the file was not
// played, which no expected win time can match.
double firstPlayTime(const std::vector<AudioCall>& calls, const std::string& file) {
    for (const auto& c : calls)
        if (c.kind == "play" && c.file == file) return c.time;
    return -1;
}

}  // namespace

// Adds nothing to the fixture; it gives these tests a suite name apart from the win tests.
class HardModeTest : public HardFixture {};

// --- subjects and the cut picture ------------------------------------------------------------

TEST_F(HardModeTest, ChildCountTable) {
    struct Case {
        int count, pieceLimit, scatterLimit;
    };
    // With n = (count - 1) / 2 pieces, the limits are the first tags past each group: 9 children
    // give n = 4, piece tags 1 to 4 with limit 5, and scatter tags 11 to 14 with limit 15. Other
    // counts, even or out of range, must give 0 for both.
    for (Case c : std::vector<Case>{{9, 5, 15},
                                    {11, 6, 16},
                                    {13, 7, 17},
                                    {15, 8, 18},
                                    {0, 0, 0},
                                    {8, 0, 0},
                                    {10, 0, 0},
                                    {16, 0, 0},
                                    {-1, 0, 0}}) {
        // Start values that no row expects, so a row of zeros passes only if the function really
        // wrote both outputs.
        int p = -7, s = -7;
        HardMode::tagLimitsForChildCount(c.count, p, s);
        EXPECT_EQ(p, c.pieceLimit) << c.count;
        EXPECT_EQ(s, c.scatterLimit) << c.count;
    }
}

TEST_F(HardModeTest, SubjectListsAndTheirExceptions) {
    struct Case {
        int index;
        const char* shadow;
        const char* asset;
        const char* display;
        const char* soundName;
    };
    startDriver();
    // The three lists share one index but may spell a subject differently. For index 7 the
    // silhouette comes from "Crab_c" and the background from "Krab_c", so a name taken from the
    // wrong list would point at another file.
    for (Case c :
         std::vector<Case>{{0, "Antelope_c", "Antelope_c", "Antelope_c", "ANTELOPE"},
                           {7, "Crab_c", "Krab_c", "Crab_c", "CRAB"},
                           {14, "Frog_c", "Frog", "Frog_c", "FROG"},
                           {22, "vet", "Parrot_c", "Parrot_c", "PARROT"},
                           {23, "Penguins_c", "Peguin_c", "Penguins_c", "PENGUINS"},
                           {26, "Rooster_c", "Rooter_c", "Rooster_c", "ROOSTER"},
                           {27, "SeaTurtle_c", "SeaTurtle_c", "SeaTurtle_c", "SEATURTLE"}}) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(HardMode::shadowNameList()[c.index], c.shadow);
        EXPECT_EQ(HardMode::assetNameList()[c.index], c.asset);
        EXPECT_EQ(HardMode::displayNameList()[c.index], c.display);

        HardMode* h = open(c.index, Mode::Hard);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->getSubject(), c.index);
        EXPECT_EQ(h->getSoundName(), c.soundName);
        ASSERT_NE(h->getBackground(), nullptr);
        EXPECT_EQ(h->getBackground()->sourceName(),
                  std::string("HardMode/BigBg/") + c.asset + "_bg.png");
        ASSERT_NE(h->getSilhouette(), nullptr);
        EXPECT_EQ(h->getSilhouette()->sourceName(),
                  std::string("Loading/HardShadow/") + c.shadow + "_sd.png");
        EXPECT_FALSE(h->getPieces().empty());
        ASSERT_NE(h->getNameLabel(), nullptr);
        // The sound name doubles as the key into the string table, so a changed sound name also
        // changes the text of the label.
        EXPECT_EQ(h->getNameLabel()->getString(),
                  LanguageManager::getInstance()->getStringForKey(c.soundName));
    }
    // The lists are indexed in parallel by subject, so their lengths must stay equal; 36 is also
    // the upper bound used for picks and for the play order below.
    EXPECT_EQ(HardMode::displayNameList().size(), 36u);
    EXPECT_EQ(HardMode::assetNameList().size(), 36u);
    EXPECT_EQ(HardMode::shadowNameList().size(), 36u);
}

TEST_F(HardModeTest, HardAndHardestDifferInSilhouetteGuideAndLog) {
    struct Case {
        Mode mode;
        const char* folder;
        const char* guideKey;
        const char* logLine;
    };
    for (Case c :
         {Case{Mode::Hard, "Loading/HardShadow/", "GUI_HARD", "WITH HARD MODE !"},
          Case{Mode::Hardest, "Loading/HardestShadow/", "GUI_HARDEST", "WITH HARDEST MODE !"}}) {
        // A fresh driver for each mode, so the guide and the log line seen in this round belong to
        // the mode under test.
        startDriver();
        HardMode* h = open(3, c.mode);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->getSilhouette()->sourceName(), std::string(c.folder) + "Bird_c_sd.png");
        EXPECT_TRUE(driver->logContains(c.logLine));
        // The hand waits 2.5 s at the first piece's scattered place.
        Node* hand = h->getChildByTag(AudioManager::kHandTag);
        ASSERT_NE(hand, nullptr);
        EXPECT_TRUE(near(hand->getPosition(), h->scatterWorldPosition(0)));
        // The start-up lock ends at 3.05 s, so at 3.2 s the first drag reaches the piece. The
        // correct drop then removes the hand and records the guide as shown under a key of its own
        // for each mode.
        driver->advance(3.2);
        placeFirst(h);
        EXPECT_EQ(h->getChildByTag(AudioManager::kHandTag), nullptr);
        EXPECT_TRUE(driver->prefs().getBool(c.guideKey));
    }
}

TEST_F(HardModeTest, NeitherModeKeepsTheFileSilhouetteAndShowsNoGuide) {
    startDriver();
    // Sets the pick and the level by hand because the fixture's open() would choose Hard or
    // Hardest.
    AudioManager::pickFromList(3);
    AudioManager::pickHardLevel(HardLevel::None);
    HardMode* h = openNext();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->getSilhouette()->sourceName(), "Loading/HardShadow/Bird_c_sd.png");
    EXPECT_EQ(h->getChildByTag(AudioManager::kHandTag), nullptr);
}

TEST_F(HardModeTest, PlayOrderWithoutRepeatsAndAPickPlayedOnce) {
    startDriver();
    setMode(Mode::Hard);
    std::set<int> seen;
    // One full round of the play order: 36 openings must show 36 different subjects, after which
    // the index has wrapped to 0.
    for (int i = 0; i < 36; ++i) {
        HardMode* h = openNext();
        ASSERT_NE(h, nullptr);
        seen.insert(h->getSubject());
    }
    EXPECT_EQ(seen.size(), 36u);
    EXPECT_EQ(AudioManager::current_hard_index, 0);

    // A pick from the animal list is shown once; the order still moves on by one.
    std::vector<int> order = AudioManager::_ranTrafic1;
    AudioManager::pickFromList(11);
    HardMode* picked = openNext();
    EXPECT_EQ(picked->getSubject(), 11);
    EXPECT_TRUE(AudioManager::checkChooseCar);
    EXPECT_EQ(AudioManager::current_hard_index, 1);
    EXPECT_EQ(openNext()->getSubject(), order[1]);
}

TEST_F(HardModeTest, AnOutOfRangePickFallsBackToThePlayOrder) {
    startDriver();
    // 36 is one past the last valid subject. The bad value is logged and the puzzle still opens
    // with a subject from 0 to 35.
    HardMode* h = open(36);
    ASSERT_NE(h, nullptr);
    EXPECT_GE(h->getSubject(), 0);
    EXPECT_LT(h->getSubject(), 36);
    EXPECT_TRUE(driver->logContains("subject 36"));
}

TEST_F(HardModeTest, SheetsAreLoadedOncePerProcess) {
    startDriver();
    open(1);
    EXPECT_TRUE(AudioManager::loadResHard);
    EXPECT_TRUE(FrameCache::instance().isSpriteFramesWithFileLoaded("HardMode/animalcut2.plist"));
    EXPECT_TRUE(FrameCache::instance().isSpriteFramesWithFileLoaded("HardMode/animalcut3.plist"));
    // Takes one sheet's frames away behind the game's back. If the second puzzle loaded the sheets
    // again they would return, so their absence afterwards proves that the load was skipped.
    FrameCache::instance().removeSpriteFramesFromFile("HardMode/animalcut2.plist");
    open(2);
    EXPECT_FALSE(FrameCache::instance().isSpriteFramesWithFileLoaded("HardMode/animalcut2.plist"));
}

// The Hard sheets hold about 17 MB: they go when the player leaves for the level selection
// (the loading scene's cut sheet stays) and come back with the next Hard puzzle.
TEST_F(HardModeTest, LeavingForTheLevelSelectionReleasesTheSheets) {
    startDriver();
    // Puts the real selection scene in place of the fixture's marker, so that the whole way out
    // runs. This has to follow startDriver, which installs the markers.
    SceneNavigator::current().set(SceneKind::Selection,
                                  [] { return SelectionScene::createScene(); });
    TextureCache& cache = TextureCache::instance();
    HardMode* h = open(19);
    // Checked before leaving, because otherwise the null checks further down would also pass if
    // the textures had never been loaded. The two sheets use different texture file types, hence
    // the different keys.
    ASSERT_NE(cache.getTextureForKey("HardMode/animalcut2.pvr.ccz"), nullptr);
    ASSERT_NE(cache.getTextureForKey("HardMode/animalcut3.png"), nullptr);
    driver->advance(3.2);
    driver->tap(homeButtonPoint(h));
    // Long enough for the scene change to finish. The textures are checked once the old layer has
    // gone from the scene tree.
    driver->advance(1.5);
    ASSERT_TRUE(driver->findAllOf<HardMode>().empty());
    EXPECT_EQ(cache.getTextureForKey("HardMode/animalcut2.pvr.ccz"), nullptr);
    EXPECT_EQ(cache.getTextureForKey("HardMode/animalcut3.png"), nullptr);
    EXPECT_FALSE(FrameCache::instance().isSpriteFramesWithFileLoaded("HardMode/animalcut2.plist"));
    EXPECT_FALSE(FrameCache::instance().isSpriteFramesWithFileLoaded("HardMode/animalcut3.plist"));
    // Two separate states: after the release the sheets are needed again, while loadResHard stays
    // true. Code that decides on a reload must ask sheetsNeeded(), since the other flag would
    // leave the next puzzle without its frames.
    EXPECT_TRUE(HardMode::sheetsNeeded());
    EXPECT_TRUE(AudioManager::loadResHard);  // the menus' meaning: loaded once this process
    EXPECT_TRUE(FrameCache::instance().isSpriteFramesWithFileLoaded("HardMode/animalcut1.plist"));
    EXPECT_NE(cache.getTextureForKey("HardMode/animalcut1.pvr.ccz"), nullptr);

    // The same subject again: opening it must bring the sheets back and still yield pieces, which
    // shows that the release can be undone.
    h = open(19);
    ASSERT_NE(h, nullptr);
    EXPECT_FALSE(HardMode::sheetsNeeded());
    EXPECT_TRUE(FrameCache::instance().isSpriteFramesWithFileLoaded("HardMode/animalcut2.plist"));
    EXPECT_NE(cache.getTextureForKey("HardMode/animalcut2.pvr.ccz"), nullptr);
    EXPECT_FALSE(h->getPieces().empty());
}

TEST_F(HardModeTest, TagTwentyIsRemovedAndTag5363BecomesThree) {
    startDriver();
    // Camel (4) carries a helper child with tag 20; Dog (9) authors its third piece as 5363.
    for (int subject : {4, 9}) {
        SCOPED_TRACE(subject);
        // Loads the untouched file separately, to have the child count from before the puzzle
        // removes or retags anything.
        RefPtr<Node> raw =
            NodeFile::load("res/Vehicle/" + HardMode::assetNameList()[subject] + ".csb");
        ASSERT_NE(raw, nullptr);
        HardMode* h = open(subject);
        Node* picture = h->getPictureNode();
        EXPECT_EQ(picture->getChildByTag(20), nullptr);
        EXPECT_EQ(picture->getChildByTag(5363), nullptr);
        ASSERT_NE(picture->getChildByTag(3), nullptr);
        // One child stands outside the pairs of piece and scatter marker, so 9 children make 4
        // pieces. The count is taken after the helper child was removed; with the helper still in,
        // it would be even and match no row of the table.
        const int n = (h->getChildCount() - 1) / 2;
        EXPECT_EQ(h->getChildCount(), raw->getChildrenCount() - (subject == 4 ? 1 : 0));
        EXPECT_EQ(h->getPieceTagLimit(), n + 1);
        EXPECT_EQ(h->getScatterTagLimit(), n + 11);
        ASSERT_EQ(static_cast<int>(h->getPieces().size()), n);
        // Pieces and markers must be ordered by tag, so that index i means the same piece in both
        // lists. The first piece lies above the others, at 1001 against 20.
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(h->getPieces()[i]->getTag(), i + 1);
            EXPECT_EQ(h->getScatterMarkers()[i]->getTag(), i + 11);
            EXPECT_FALSE(h->getScatterMarkers()[i]->isVisible());
            EXPECT_EQ(h->getPieces()[i]->getLocalZOrder(), i == 0 ? 1001 : 20);
        }
    }
}

TEST_F(HardModeTest, LayoutOfPictureLabelButtonsAndShades) {
    struct Case {
        int frameH;
        int subject;
        float pictureDy;
    };
    // The vertical offset depends on both screen and subject: at height 1000 subject 20 moves down
    // by 60 while 21 keeps the usual 20 up, and at height 750 subject 20 also has 20.
    for (Case c : {Case{750, 20, 20}, Case{1000, 20, -60}, Case{1000, 21, 20}, Case{616, 0, 20}}) {
        // Packs both values into one trace number: height 750 with subject 20 reads 75020.
        SCOPED_TRACE(c.frameH * 100 + c.subject);
        startDriver(hardtest::generatedAssets(), 1334, c.frameH);
        HardMode* h = open(c.subject);
        const Size vs = Stage::instance().getVisibleSize();
        EXPECT_TRUE(near(h->getPictureNode()->getPosition(),
                         Vec2(vs.width / 2, vs.height / 2 + c.pictureDy)));
        EXPECT_EQ(h->getPictureNode()->getLocalZOrder(), HardMode::kPictureZ);

        AnimatedBitmapLabel* label = h->getNameLabel();
        ASSERT_NE(label, nullptr);
        EXPECT_FALSE(label->isVisible());
        EXPECT_EQ(label->getTag(), HardMode::kLabelTag);
        EXPECT_EQ(label->getLocalZOrder(), 169);
        // The label shares the home button's height and is centred across the screen, so moving
        // the button moves the label too.
        EXPECT_FLOAT_EQ(label->getPositionY(), h->getHomeItem()->getPositionY());
        EXPECT_FLOAT_EQ(label->getPositionX(), vs.width / 2);

        Size hs = h->getHomeItem()->getContentSize();
        EXPECT_TRUE(near(h->getHomeItem()->getPosition(),
                         Vec2(vs.width - hs.width / 2.2f - 8, vs.height - hs.height / 2.2f - 8)));
        ImageButton* list = h->getListButton();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->getName(), "btnList");
        Size ls = list->getContentSize();
        // Unlike the home button, the list button has no side margin: its centre is half its width
        // from the left edge. The top margin follows the same formula for both.
        EXPECT_TRUE(
            near(list->getPosition(), Vec2(ls.width / 2, vs.height - ls.height / 2.2f - 8)));

        EXPECT_EQ(h->getBackground()->getTag(), HardMode::kBackgroundTag);
        EXPECT_TRUE(h->getBackground()->getBoundingBox() == Rect(0, 0, vs.width, vs.height));

        // No time has passed since opening, so the pieces still stand assembled and can be
        // compared with their home markers. After the jump this check would fail.
        for (size_t i = 0; i < h->getPieces().size(); ++i) {
            Sprite* piece = h->getPieces()[i].get();
            Sprite* shade = h->getShades()[i].get();
            EXPECT_EQ(shade->getParent(), piece);
            EXPECT_EQ(shade->getLocalZOrder(), -1);
            EXPECT_TRUE(shade->getColor() == Color3B::black());
            EXPECT_EQ(shade->getOpacity(), 0);
            // The shade is a child of its piece, so its place is given in the piece's own
            // coordinates: the centre, 10 lower. Its order of -1 draws it behind the piece, and it
            // follows each move without code of its own.
            EXPECT_TRUE(near(shade->getPosition(), Vec2(piece->getContentSize().width / 2,
                                                        piece->getContentSize().height / 2 - 10)));
            EXPECT_TRUE(near(h->getHomeMarkers()[i]->getPosition(), piece->getPosition()));
            EXPECT_FALSE(h->getHomeMarkers()[i]->isVisible());
        }
        // The covers are hidden yet must span the whole visible area, because the locks on touches
        // are tied to them.
        for (Sprite* cover : {h->getCover1(), h->getCover2()}) {
            EXPECT_EQ(cover->getLocalZOrder(), HardMode::kCoverZ);
            EXPECT_FALSE(cover->isVisible());
            EXPECT_NEAR(cover->getBoundingBox().size.width, vs.width, 0.5f);
            EXPECT_NEAR(cover->getBoundingBox().size.height, vs.height, 0.5f);
        }
    }
}

// --- start-up ----------------------------------------------------------------------------------

TEST_F(HardModeTest, PiecesStayAssembledTwoSecondsThenJumpAndShadesDarken) {
    startDriver();
    HardMode* h = open(5);
    const auto pieces = h->getPieces();
    // Kept from before the jump, since the pieces' own positions change once time advances.
    std::vector<Vec2> home;
    for (const auto& p : pieces) home.push_back(p->getPosition());

    driver->advance(1.98);
    for (size_t i = 0; i < pieces.size(); ++i) {
        EXPECT_TRUE(near(pieces[i]->getPosition(), home[i])) << i;
        EXPECT_TRUE(h->getShades()[i]->isVisible());
        EXPECT_EQ(h->getShades()[i]->getOpacity(), 0);
    }
    driver->advance(0.42);  // 2.4 s: the jump (2.05 s to 2.35 s) is over
    for (size_t i = 0; i < pieces.size(); ++i)
        EXPECT_TRUE(near(pieces[i]->getPosition(), h->getScatterMarkers()[i]->getPosition())) << i;
    driver->advance(0.6);  // 3.0 s: half way through the shades' fade
    // The fade runs from 0 to 150 over about two seconds, from 2 s to 4 s, so one second in it
    // stands at 75. At 75 steps a second the tolerance of 3 allows 0.04 s of frame rounding.
    for (const auto& shade : h->getShades()) EXPECT_NEAR(shade->getOpacity(), 75, 3);
    // Now at 4.04 s, just past the end of the fade, where the value must be exactly 150 and no
    // longer approximate.
    driver->advance(1.04);
    for (const auto& shade : h->getShades()) EXPECT_EQ(shade->getOpacity(), 150);
}

TEST_F(HardModeTest, StartUpLockBlocksEverythingFor205SecondsAndNothingFrom305) {
    struct Case {
        double at;
        bool home;  // the home button, else the bottom of the screen
        bool blocked;
    };
    // The lock shrinks in two steps. Up to 2.05 s it covers the home button and the bottom of the
    // screen; from then to 3.05 s the bottom is free while the home button stays blocked. The
    // cases sit just before and after these times.
    for (Case c : {Case{1.0, true, true}, Case{2.02, true, true}, Case{2.02, false, true},
                   Case{2.6, false, false}, Case{2.6, true, true}, Case{3.1, true, false}}) {
        SCOPED_TRACE(c.at * 10 + c.home);
        startDriver();
        HardMode* h = open(6);
        driver->advance(c.at);
        // A lock that takes a tap logs "Click helper". Counting before and after the tap ties the
        // new line to this tap and not to an earlier one.
        const int helperBefore = countLog("Click helper");
        const Vec2 at = c.home ? homeButtonPoint(h) : Vec2(kW / 2, 12);
        driver->tap(at);
        EXPECT_EQ(countLog("Click helper") > helperBefore, c.blocked);
        if (c.home) {
            // Checks the effect as well as the log: a blocked tap must not build the selection
            // scene, and a free one builds it once.
            EXPECT_EQ(homeBuilt, c.blocked ? 0 : 1);
        }
    }
}

// --- dragging and the locks after a release ------------------------------------------------

TEST_F(HardModeTest, AnyReleaseLocksTheScreenFor025AndPartOfItUntil05) {
    struct Case {
        double after;
        bool home;  // the home button, else the middle of the screen
        bool blocked;
    };
    // Two locks start with a release: the middle of the screen is free again after 0.25 s, the
    // home button after 0.5 s. At 0.3 s the same moment is therefore free in one place and blocked
    // in the other.
    for (Case c : {Case{0.2, false, true}, Case{0.2, true, true}, Case{0.3, false, false},
                   Case{0.3, true, true}, Case{0.55, true, false}}) {
        SCOPED_TRACE(c.after * 100 + c.home);
        startDriver();
        HardMode* h = open(8);
        // Waits out the start-up lock, which would otherwise take the first tap and hide the lock
        // under test.
        driver->advance(3.2);
        // A tap on a scattered piece is a release away from its place.
        driver->tap(h->scatterWorldPosition(1));
        EXPECT_TRUE(driver->logContains("Not collision !!!"));
        driver->advance(c.after);
        // Either lock listener of cover 1 may be the one that takes it.
        const int before = countLog("Click helper");
        const Size vs = Stage::instance().getVisibleSize();
        driver->tap(c.home ? homeButtonPoint(h) : Vec2(vs.width / 2, vs.height / 2));
        EXPECT_EQ(countLog("Click helper") > before, c.blocked);
        if (c.home) {
            EXPECT_EQ(homeBuilt, c.blocked ? 0 : 1);
        }
    }
}

TEST_F(HardModeTest, RepeatedReleasesKeepOneLockListenerPair) {
    startDriver();
    HardMode* h = open(8);
    driver->advance(3.2);
    // Adds up the listeners on both covers, so one that moved from the first to the second would
    // not look like a loss or a gain.
    auto coverListeners = [&] {
        EventDispatcher& d = Stage::instance().getEventDispatcher();
        return d.listenersForNode(h->getCover1()).size() +
               d.listenersForNode(h->getCover2()).size();
    };
    driver->tap(h->scatterWorldPosition(0));
    const size_t after1 = coverListeners();
    for (int i = 0; i < 5; ++i) {
        // 0.6 s is longer than the 0.5 s lock, so each of the five taps reaches the piece and
        // starts the lock anew. If the old pair stayed registered, the sum would grow with each
        // round.
        driver->advance(0.6);
        driver->tap(h->scatterWorldPosition(0));
    }
    EXPECT_EQ(coverListeners(), after1);
}

TEST_F(HardModeTest, WrongDropFailsAndEveryPieceGlidesBackWithTheWiggle) {
    startDriver();
    HardMode* h = open(10);
    driver->advance(3.2);
    // Reading the calls also empties the list, so the counts below cover the drag alone.
    driver->audioCalls();
    const Vec2 scatter0 = h->getScatterMarkers()[0]->getPosition();
    // Drops the piece 10 below where it was lying, far from its home, which counts as a wrong
    // place.
    dragPiece(h, 0, h->scatterWorldPosition(0) + Vec2(0, -10));
    auto calls = driver->audioCalls();
    EXPECT_EQ(countPlays(calls, "Music/fail.mp3"), 1);
    EXPECT_EQ(countPlays(calls, "Music/magic6.mp3"), 0);
    EXPECT_TRUE(driver->logContains("Not collision !!!"));
    // A wrong drop sends all the loose pieces back, not just the one that was dragged, so each
    // must have an action running.
    for (const auto& piece : h->getPieces()) EXPECT_GT(piece->getNumberOfRunningActions(), 0);

    float maxRotation = -999, minRotation = 999;
    Sprite* piece = h->getPieces()[0].get();
    // Samples the angle over 18 steps of 0.02 s, 0.36 s in all. The wiggle swings to 30 degrees
    // both ways and has to end upright within that time, or the piece would stay tilted.
    for (int f = 0; f < 18; ++f) {
        driver->advance(0.02);
        maxRotation = std::max(maxRotation, piece->getRotation());
        minRotation = std::min(minRotation, piece->getRotation());
    }
    EXPECT_NEAR(maxRotation, 30, 1);
    EXPECT_NEAR(minRotation, -30, 1);
    EXPECT_NEAR(piece->getRotation(), 0, 0.01);
    driver->advance(0.3);
    EXPECT_TRUE(near(piece->getPosition(), scatter0));
    // Nothing was placed, so the list of loose pieces still has its starting length.
    EXPECT_EQ(h->getPieces().size(), h->getStartPieces().size());
}

TEST_F(HardModeTest, CorrectDropSnapsHidesItsShadeAndBurstsOnce) {
    startDriver();
    HardMode* h = open(12);
    const size_t n = h->getPieces().size();
    driver->advance(3.2);
    driver->audioCalls();
    // Holds the three sprites by reference before the drop: placing a piece takes its entry out of
    // each list, and index 1 then names a different piece.
    RefPtr<Sprite> piece = h->getPieces()[1];
    RefPtr<Sprite> shade = h->getShades()[1];
    RefPtr<Sprite> home = h->getHomeMarkers()[1];
    // Released a little off its place, still over it.
    dragPiece(h, 1, h->homeWorldPosition(1) + Vec2(6, -4));

    auto calls = driver->audioCalls();
    EXPECT_EQ(countPlays(calls, "Music/magic6.mp3"), 1);
    EXPECT_EQ(countPlays(calls, "Music/fail.mp3"), 0);
    EXPECT_TRUE(driver->logContains("COLLISION"));
    // The tolerance of 0.01 is tighter than the drop's offset of (6, -4), so this passes only if
    // the piece snapped to its marker.
    EXPECT_TRUE(near(piece->getPosition(), home->getPosition(), 0.01f));
    EXPECT_EQ(piece->getRotation(), 0);
    EXPECT_FALSE(shade->isVisible());
    // All four lists must shrink together. They are matched by index, so one left longer would
    // pair the later pieces with the wrong markers and shades.
    EXPECT_EQ(h->getPieces().size(), n - 1);
    EXPECT_EQ(h->getScatterMarkers().size(), n - 1);
    EXPECT_EQ(h->getHomeMarkers().size(), n - 1);
    EXPECT_EQ(h->getShades().size(), n - 1);
    EXPECT_EQ(h->getPlacedCount(), 1);

    ASSERT_NE(h->getBurst(), nullptr);
    EXPECT_EQ(driver->findAllOf<ParticleEmitter>().size(), 1u);
    EXPECT_EQ(h->getBurst()->getLocalZOrder(), 500);
    EXPECT_EQ(h->getBurst()->getTotalParticles(), 150);
    EXPECT_FLOAT_EQ(h->getBurst()->getLife(), 0.3f);
    EXPECT_FLOAT_EQ(h->getBurst()->getDuration(), 0.4f);
    EXPECT_FLOAT_EQ(h->getBurst()->getSpeed(), 400);
    EXPECT_FLOAT_EQ(h->getBurst()->getEndSize(), 20);
    // The burst is placed in world coordinates while the piece is placed inside the picture, hence
    // the conversion.
    EXPECT_TRUE(near(h->getBurst()->getPosition(),
                     h->getPictureNode()->convertToWorldSpace(piece->getPosition())));

    // The guide went with the first correct drop, though another piece was guided.
    EXPECT_EQ(h->getChildByTag(AudioManager::kHandTag), nullptr);
    EXPECT_TRUE(driver->prefs().getBool("GUI_HARD"));

    // It stays put: the returns of the others do not move it, and it can no longer be taken.
    driver->advance(0.6);
    EXPECT_TRUE(near(piece->getPosition(), home->getPosition(), 0.01f));
    const Vec2 at = h->getPictureNode()->convertToWorldSpace(piece->getPosition());
    // Tries to drag the placed piece 200 to the right. It has left the list of loose pieces, so
    // the touch must not move it.
    driver->drag(at, at + Vec2(200, 0), 0.2);
    EXPECT_TRUE(near(piece->getPosition(), home->getPosition(), 0.01f));

    // A later scene of the mode shows no guide.
    HardMode* next = open(13);
    EXPECT_EQ(next->getChildByTag(AudioManager::kHandTag), nullptr);
}

TEST_F(HardModeTest, TappingTheBackgroundSendsFlyingPiecesBack) {
    startDriver();
    HardMode* h = open(14);
    driver->advance(3.2);
    // A wrong drop, 40 above the scattered place, starts the returns that the tap below
    // interrupts.
    dragPiece(h, 0, h->scatterWorldPosition(0) + Vec2(0, 40));
    // 0.3 s later the middle band is free while the pieces still fly: the background takes
    // the tap and starts the returns (and the lock) again.
    driver->advance(0.3);
    const float H = Stage::instance().getVisibleSize().height;
    driver->tap(Vec2(kW / 2, H / 2));
    // The low position of the cover shows that the tap started the lock again, since by this time
    // the first one had already freed the middle.
    EXPECT_LT(h->getCover1()->getPositionY(), 0.6f * H);
    for (const auto& piece : h->getPieces()) EXPECT_GT(piece->getNumberOfRunningActions(), 0);
    // Long enough for the restarted returns to finish, so interrupted pieces must still end on
    // their markers.
    driver->advance(0.6);
    for (size_t i = 0; i < h->getPieces().size(); ++i)
        EXPECT_TRUE(
            near(h->getPieces()[i]->getPosition(), h->getScatterMarkers()[i]->getPosition()));
}

// --- the win and after --------------------------------------------------------------------

class HardWinTest : public HardFixture {
  protected:
    // Places every piece; returns the time of the last release.
    double solve(HardMode* h) {
        // The first drag must come after the start-up lock ends at 3.05 s.
        driver->advance(3.2);
        // A correct drop removes the piece from the list, so the next one moves up to index 0 and
        // the loop ends when none is left. A drop that failed to place its piece would keep it
        // running.
        while (!h->getPieces().empty()) {
            placeFirst(h);
            if (h->getPieces().empty()) break;
            // Waits out the 0.5 s lock after a release, or the next drag would be swallowed. The
            // break above skips this wait after the last piece, so the returned time is that of
            // the final release.
            driver->advance(0.55);
        }
        return driver->time();
    }
};

TEST_F(HardWinTest, WinTimersButtonsAndTaps) {
    startDriver();
    HardMode* h = open(13);
    const double last = solve(h);
    // Both paths come from the sound name: the spoken word depends on the language folder, here
    // English, and the animal's sound does not.
    const std::string voice = "Music/Speaker/english/" + h->getSoundName() + ".mp3";
    const std::string animal = "Music/CarSound/" + h->getSoundName() + ".mp3";
    auto calls = driver->audioCalls();
    EXPECT_EQ(countPlays(calls, "Music/fail.mp3"), 0);

    // The win check runs 0.3 s after the last release. At 0.26 s nothing may have happened yet,
    // and at 0.32 s the win must be in place.
    driver->advance(0.26);
    EXPECT_FALSE(h->isWon());
    EXPECT_FALSE(driver->logContains("CHIEN THANG"));
    driver->advance(0.06);
    EXPECT_TRUE(h->isWon());
    EXPECT_TRUE(driver->logContains("CHIEN THANG"));
    const double win = last + 0.3;
    ASSERT_NE(h->getCelebration(), nullptr);
    EXPECT_EQ(h->getCelebration()->getLocalZOrder(), HardMode::kCelebrationZ);
    EXPECT_FALSE(h->getCelebration()->isEasy());
    EXPECT_TRUE(h->getNameLabel()->isVisible());

    // Reaches about 9.5 s after the win, past the end of the celebration at W / 150 = 8.9 s.
    driver->advance(9.5);
    calls = driver->audioCalls();
    EXPECT_NEAR(firstPlayTime(calls, "Music/magic1.mp3"), win, 0.03);
    const double name = firstPlayTime(calls, voice);
    const double sound = firstPlayTime(calls, animal);
    // The delays scale with the screen width: 1334 / 240 = 5.56 s to the name and 1334 / 190 =
    // 7.02 s to the animal's sound. On another width these times change with it.
    EXPECT_NEAR(name - win, kW / 240, 0.05);
    EXPECT_NEAR(sound - win, kW / 190, 0.05);
    EXPECT_EQ(countPlays(calls, voice), 1);
    EXPECT_EQ(countPlays(calls, animal), 1);

    // The end came at W / 150 s: buttons in, celebration gone.
    EXPECT_FALSE(h->isWon());
    EXPECT_EQ(h->getCelebration(), nullptr);
    EXPECT_TRUE(driver->findAllOf<BallEndGame>().empty());
    ASSERT_NE(h->getNextButton(), nullptr);
    ASSERT_NE(h->getReplayButton(), nullptr);
    EXPECT_EQ(h->getNextButton()->getTag(), HardMode::kNextTag);
    EXPECT_EQ(h->getReplayButton()->getTag(), HardMode::kReplayTag);
    // Gives the buttons time to come to rest at 8W / 9 = 1185.8 and W / 9 = 148.2.
    driver->advance(3.6);
    EXPECT_NEAR(h->getNextButton()->getPositionX(), 8 * kW / 9, 0.5);
    EXPECT_NEAR(h->getReplayButton()->getPositionX(), kW / 9, 0.5);
    EXPECT_FLOAT_EQ(h->getReplayButton()->getScale(), 0.7f);

    // Tapping the picture plays the animal again, tapping the name says it again.
    driver->audioCalls();
    driver->tap(h->getPictureNode()->getPosition());
    calls = driver->audioCalls();
    EXPECT_EQ(countPlays(calls, animal), 1);
    driver->tap(h->getNameLabel()->getPosition());
    calls = driver->audioCalls();
    EXPECT_EQ(countPlays(calls, voice), 1);
}

TEST_F(HardWinTest, ReplayKeepsThePictureAssembledUntilTheNextRelease) {
    startDriver();
    HardMode* h = open(16);
    const size_t n = h->getStartPieces().size();
    solve(h);
    // Covers the 0.3 s win check and the 8.9 s celebration, and leaves about 3.8 s for the buttons
    // to settle where they can be tapped.
    driver->advance(13.0);
    ASSERT_NE(h->getReplayButton(), nullptr);
    // The solved positions, noted before replay so that any jump back to the scattered places
    // shows up.
    std::vector<Vec2> placed;
    for (const auto& p : h->getStartPieces()) placed.push_back(p->getPosition());

    driver->tap(h->getReplayButton()->getPosition());
    EXPECT_EQ(h->getReplayButton(), nullptr);
    EXPECT_EQ(h->getNextButton(), nullptr);
    EXPECT_FALSE(h->isWon());
    EXPECT_FALSE(h->getNameLabel()->isVisible());
    // Replay fills the list again with all the starting pieces, although it was empty after the
    // win, and shows the shades that the correct drops had hidden.
    ASSERT_EQ(h->getPieces().size(), n);
    for (size_t i = 0; i < n; ++i) {
        EXPECT_TRUE(near(h->getPieces()[i]->getPosition(), placed[i]));
        EXPECT_TRUE(h->getShades()[i]->isVisible());
    }
    driver->advance(2.1);
    EXPECT_EQ(h->getSilhouette()->getOpacity(), 255);

    // The next release sends the others back; the released one is in its place.
    driver->audioCalls();
    // A tap presses and releases on the spot. The piece already lies at home, so this counts as a
    // correct drop and takes it out of the list, while the rest fly to their markers.
    driver->tap(h->getPictureNode()->convertToWorldSpace(placed[0]));
    auto calls = driver->audioCalls();
    EXPECT_EQ(countPlays(calls, "Music/magic6.mp3"), 1);
    EXPECT_EQ(h->getPieces().size(), n - 1);
    driver->advance(0.6);
    for (size_t i = 0; i < h->getPieces().size(); ++i)
        EXPECT_TRUE(
            near(h->getPieces()[i]->getPosition(), h->getScatterMarkers()[i]->getPosition()));
}

TEST_F(HardWinTest, FirstNextPressAtCountZeroRequestsAnInterstitialAndOneSceneFollows) {
    startDriver();
    HardMode* h = open(17);
    solve(h);
    driver->advance(13.0);
    ASSERT_NE(h->getNextButton(), nullptr);
    // This log line appears once for each puzzle built, which makes it a counter for new scenes
    // even when the old ones are gone.
    const int built = countLog("node->getChildrenCount");

    driver->tap(h->getNextButton()->getPosition());
    // With the counter at 0 the press asks for an ad and raises the counter to 1. The change of
    // scene waits for the ad's outcome, so no transition may be running yet.
    EXPECT_TRUE(h->isLeaving());
    EXPECT_EQ(GameManager::getInstance()->getNumberOfInterstitialShow(), 1);
    EXPECT_FALSE(Stage::instance().isInTransition());
    // The outcome of the ad (sent by the ad manager or, here, by hand), and a stray second one.
    Stage::instance().getEventDispatcher().dispatchCustomEvent(kInterstialEvent, "0");
    Stage::instance().getEventDispatcher().dispatchCustomEvent(kInterstialEvent, "0");
    EXPECT_TRUE(h->isInterstitialHandled());
    // A second press does nothing.
    driver->tap(Vec2(8 * kW / 9, Stage::instance().getVisibleSize().height / 2));
    EXPECT_EQ(GameManager::getInstance()->getNumberOfInterstitialShow(), 1);

    // The new puzzle follows 0.4 s after the ad's outcome and replaces the old one without a fade,
    // so at 0.5 s no transition is in progress.
    driver->advance(0.5);
    EXPECT_EQ(countLog("node->getChildrenCount"), built + 1);
    EXPECT_FALSE(Stage::instance().isInTransition());
    auto layers = driver->findAllOf<HardMode>();
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_NE(layers.front(), h);
    // One more second, in case the stray second event had queued another puzzle; the count must
    // stay at one.
    driver->advance(1.0);
    EXPECT_EQ(countLog("node->getChildrenCount"), built + 1);
}

TEST_F(HardWinTest, TheWinCheckAndTheChangeAfterAnAdOutliveEveryStopOfTheLayersActions) {
    startDriver();
    HardMode* h = open(17);
    solve(h);
    // The last drop's win check is due in 0.3 s; a stop of the layer's actions cannot reach it.
    EXPECT_TRUE(h->getPendingSteps().isPending(HardMode::kWinCheckStep));
    // Stops the actions just as a touch on a piece would. The win check is kept among the pending
    // steps, not as an action, so it still comes due.
    h->stopAllActions();
    driver->advance(0.35);
    ASSERT_TRUE(h->isWon());
    driver->advance(13.0);
    ASSERT_NE(h->getReplayButton(), nullptr);
    // Noted before next is pressed, so the later tap needs no access to the button.
    const Vec2 replayAt = h->getReplayButton()->getPosition();
    driver->tap(h->getNextButton()->getPosition());
    Stage::instance().getEventDispatcher().dispatchCustomEvent(kInterstialEvent, "0");
    // While the new puzzle is 0.4 s away the child taps replay and then grabs a piece: both
    // stop the layer's actions.
    driver->advance(0.1);
    driver->tap(replayAt);
    driver->advance(0.1);
    // The list was empty after the win, so pieces here prove that the replay tap took effect
    // during the wait.
    ASSERT_FALSE(h->getPieces().empty());
    const Vec2 piece = h->getPictureNode()->convertToWorldSpace(h->getPieces()[0]->getPosition());
    driver->touch(TouchPhase::Began, piece);
    driver->touch(TouchPhase::Ended, piece);
    EXPECT_TRUE(h->getPendingSteps().isPending(PendingSteps::kSceneChange));
    // Brings the total since the ad's outcome to 0.5 s, past the 0.4 s delay, so the change must
    // have happened despite both touches.
    driver->advance(0.3);
    auto layers = driver->findAllOf<HardMode>();
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_NE(layers.front(), h) << "the touches cancelled the change to the next puzzle";
}

TEST_F(HardModeTest, NextAtAnOddCountFadesToANewPuzzle) {
    for (Mode mode : {Mode::Hard, Mode::Hardest}) {
        startDriver();
        // Must follow startDriver, which sets this counter back to 0. An odd count takes the way
        // without an ad.
        GameManager::getInstance()->setNumberOfInterstitialShow(1);
        HardMode* h = open(18, mode);
        // Calls the handler directly, as the button itself appears only after a win.
        h->imageNextButton();
        driver->advance(0.04);
        EXPECT_TRUE(Stage::instance().isInTransition());
        EXPECT_FALSE(h->isInterstitialHandled());
        // The counter rises on this path too, from 1 to 2, so the next press meets an even count
        // again.
        EXPECT_EQ(GameManager::getInstance()->getNumberOfInterstitialShow(), 2);
        driver->advance(1.1);
        EXPECT_FALSE(Stage::instance().isInTransition());
        ASSERT_EQ(driver->findAllOf<HardMode>().size(), 1u);
    }
}

// --- leaving -----------------------------------------------------------------------------

TEST_F(HardModeTest, HomeAndListButtonsLeaveThroughTheirHooks) {
    startDriver();
    HardMode* h = open(19);
    driver->advance(3.2);
    // Sets a value other than 30, so that the 30 below must come from the press on the home
    // button.
    AudioManager::setMusicTrack(-1);
    driver->tap(homeButtonPoint(h));
    EXPECT_EQ(homeBuilt, 1);
    EXPECT_EQ(AudioManager::_audioID, 30);
    // The scene is built at once on the tap, but it takes over only after the change has run; the
    // list below gets by with 0.3 s.
    driver->advance(1.2);
    ASSERT_NE(driver->runningScene(), nullptr);
    EXPECT_EQ(driver->runningScene()->getName(), "selection");

    // Starts over with a new driver and both scene counters at 0, because the first half has
    // already left the puzzle.
    startDriver();
    h = open(19);
    driver->advance(3.2);
    driver->tap(h->getListButton()->getPosition());
    EXPECT_EQ(listBuilt, 1);
    driver->advance(0.3);
    EXPECT_EQ(driver->runningScene()->getName(), "list");
}

TEST_F(HardModeTest, WithoutHooksTheButtonsLogAndStay) {
    startDriver();
    // An empty navigator, installed after startDriver has put in the markers. TearDown restores
    // the game's own for later tests.
    SceneNavigator::install(SceneNavigator());
    HardMode* h = open(19);
    driver->advance(3.2);
    driver->tap(homeButtonPoint(h));
    driver->tap(h->getListButton()->getPosition());
    driver->advance(0.5);
    EXPECT_TRUE(driver->logContains("no level selection scene"));
    EXPECT_TRUE(driver->logContains("no animal list scene"));
    // Both presses were logged and neither changed the scene, so the puzzle is still the one on
    // show.
    EXPECT_EQ(driver->findAllOf<HardMode>().size(), 1u);
}

// --- bad cut pictures ----------------------------------------------------------------------

namespace {

// A cut picture of `extra` more children than four pieces need.
std::string nodeFileWithChildren(int children) {
    // The argument is the total number of children. The first five are sprites with a picture, the
    // others plain nodes that carry just a tag and a place.
    std::string kids;
    for (int i = 0; i < children; ++i) {
        // Tags by index: 0 stays 0, 1 to 4 are the pieces, 5 to 8 become 11 to 14 for the scatter
        // markers, and from 9 on they run 39, 40 and so forth, outside both groups. Nine children
        // thus make exactly four pieces.
        int tag = i == 0 ? 0 : (i <= 4 ? i : (i <= 8 ? i + 6 : 30 + i));
        if (!kids.empty()) kids += ",";
        kids += "{\"type\":\"" + std::string(i <= 4 ? "Sprite" : "Node") +
                "\",\"tag\":" + std::to_string(tag) + ",\"x\":" + std::to_string(40 * i) +
                ",\"y\":100" + (i <= 4 ? ",\"file\":\"Home/menu.png\"" : "") + "}";
    }
    return "{\"nodefile\":1,\"root\":{\"type\":\"Node\",\"width\":440,\"height\":440,"
           "\"children\":[" +
           kids + "]}}";
}

}  // namespace

TEST_F(HardModeTest, AnUnknownChildCountGivesAPuzzleWithoutPieces) {
    // Even counts have no row in the table, so the limits are 0 and no piece or marker is
    // collected, though the file does hold sprites with piece tags.
    for (int children : {8, 10, 12}) {
        SCOPED_TRACE(children);
        // The folder is removed when this object goes out of scope, so it has to stay alive while
        // the puzzle is opened. Antelope_c is the asset of subject 0.
        OverlayAssets assets({{"res/Vehicle/Antelope_c.csb", nodeFileWithChildren(children)}});
        startDriver(assets.path());
        HardMode* h = open(0);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->getChildCount(), children);
        EXPECT_EQ(h->getPieceTagLimit(), 0);
        EXPECT_TRUE(h->getPieces().empty());
        EXPECT_TRUE(h->getScatterMarkers().empty());
        EXPECT_EQ(h->getChildByTag(AudioManager::kHandTag), nullptr);
        driver->advance(3.2);
        // An empty piece list is also the state of a solved puzzle. Touching the picture and the
        // spot of a would-be piece must therefore not lead to a win.
        driver->tap(h->getPictureNode()->getPosition());
        driver->tap(Vec2(40, 100));
        driver->advance(1.0);
        EXPECT_FALSE(h->isWon());
        driver->tap(homeButtonPoint(h));
        EXPECT_EQ(homeBuilt, 1);
    }
    // The same file with nine children is a four-piece puzzle.
    OverlayAssets assets({{"res/Vehicle/Antelope_c.csb", nodeFileWithChildren(9)}});
    startDriver(assets.path());
    // Shows that the generated file itself is valid, so the empty puzzles above are due to the
    // child count alone.
    EXPECT_EQ(open(0)->getPieces().size(), 4u);
}

TEST_F(HardModeTest, MissingCutPictureOrBackgroundIsLoggedAndHomeAndListStillWork) {
    struct Case {
        bool noNodeFile, noBackground;
    };
    for (Case c : {Case{true, false}, Case{false, true}, Case{true, true}}) {
        SCOPED_TRACE(c.noNodeFile * 2 + c.noBackground);
        std::vector<std::pair<std::string, std::string>> replace;
        // Empty contents make the overlay leave the file out, so it is missing for the puzzle and
        // not merely blank.
        if (c.noNodeFile) replace.push_back({"res/Vehicle/Bear_c.csb", ""});
        if (c.noBackground) replace.push_back({"HardMode/BigBg/Bear_c_bg.png", ""});
        OverlayAssets assets(replace);
        startDriver(assets.path());
        HardMode* h = open(1);
        ASSERT_NE(h, nullptr);
        // The log must name the missing file and stay silent about one that is present, so each
        // case also checks the opposite.
        EXPECT_EQ(driver->logContains("res/Vehicle/Bear_c.csb"), c.noNodeFile);
        EXPECT_EQ(driver->logContains("HardMode/BigBg/Bear_c_bg.png"), c.noBackground);
        // The two losses are independent: without the cut picture there are no pieces but the
        // background still shows, and without the background the pieces are still there.
        EXPECT_EQ(h->getPieces().empty(), c.noNodeFile);
        EXPECT_EQ(h->getBackground() == nullptr, c.noBackground);
        driver->advance(3.2);
        driver->tap(h->getListButton()->getPosition());
        EXPECT_EQ(listBuilt, 1);
        // Called directly, right after the list button has asked for its own scene; the selection
        // scene must still be built.
        h->imageHomeButton();
        EXPECT_EQ(homeBuilt, 1);
    }
}
