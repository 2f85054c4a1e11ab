// The animal list: its pages and pictures, the wrapping arrows, the stored page, and the
// pacing of picks against interstitials.
#include "MenusFixture.h"

namespace menustest {
namespace {

using engine::AudioCall;

// Shared steps for the list tests: build the scene, tap it at the world-space centre of a node,
// then read back what happened from the audio log, the analytics events, the preferences or the
// running marker scene.
class ListAnimalSceneTest : public MenusFixture {
  protected:
    // Starts a new list scene on each call, so what a test needs in the preferences, the ad
    // counter or the hard level is set before it.
    ListAnimalScene* enter() {
        ListAnimalScene* list = startList();
        // The opening scroll to the stored page takes 0.3 s.
        driver->advance(0.5);
        // Reading the log here discards the sounds of the scene's start, so a later countPlays
        // sees only those caused by the test's own taps.
        driver->audioCalls();
        return list;
    }
    void tapArrow(const char* name) { driver->tap(centreOf(driver->find(name))); }
    // The index runs over the whole list, not over one page. The tap lands on a screen position,
    // so the button's page has to be in view first: index 17 sits on page 17 / 8 = 2.
    void tapAnimal(ListAnimalScene* list, int index) {
        driver->tap(centreOf(list->animalButtons()[size_t(index)]));
    }
    bool inTransition() const { return engine::Stage::instance().isInTransition(); }
    std::vector<std::string> eventNames() const {
        std::vector<std::string> out;
        for (const auto& e : services::analytics::events()) out.push_back(e.name);
        return out;
    }
};

// The picture a button carries: its only sprite child.
engine::Sprite* pictureOf(engine::RadioButton* button) {
    // Returns the first sprite found, or null when the button has none, which is why callers
    // assert on the result before using it.
    for (const auto& child : button->getChildren())
        if (auto* s = dynamic_cast<engine::Sprite*>(child.get())) return s;
    return nullptr;
}

// With eight slots a page, 36 animals need five pages and so 40 buttons; slots 36 to 39 are the
// fillers. The size checks are ASSERTs because the loops below index into these vectors.
TEST_F(ListAnimalSceneTest, FivePagesTheLastWithFourPicturesAndFourComingSoon) {
    ListAnimalScene* list = enter();
    ASSERT_EQ(AudioManager::_listAnimal.size(), 36u);
    ASSERT_EQ(list->pages().size(), 5u);
    ASSERT_EQ(list->pageView()->getPageCount(), 5);
    ASSERT_EQ(list->animalButtons().size(), 40u);
    for (size_t i = 0; i < 40; ++i) {
        engine::RadioButton* b = list->animalButtons()[i];
        EXPECT_EQ(b->getName(), "btnVehicle");
        // Buttons are stored page after page, so integer division gives the page: 7 / 8 = 0, 8 / 8
        // = 1, 39 / 8 = 4.
        EXPECT_EQ(b->getParent(), list->pages()[i / 8]);
        engine::Sprite* picture = pictureOf(b);
        ASSERT_NE(picture, nullptr) << i;
        if (i < 36) {
            EXPECT_EQ(b->getTag(), int(i));
            EXPECT_EQ(picture->getName(), "");
            EXPECT_GT(picture->getContentSize().width, 0) << AudioManager::_listAnimal[i];
        } else {
            EXPECT_EQ(picture->getName(), "commingSoon") << i;
        }
    }
    struct Scale {
        int index;
        float scale;
    };
    // The samples sit on both sides of the change in scale: 31 is the last slot of the fourth
    // page, 32 the first of the fifth, and 35 the last animal.
    for (Scale s : {Scale{0, 0.6f}, Scale{31, 0.6f}, Scale{32, 0.5f}, Scale{35, 0.5f}}) {
        engine::Sprite* picture = pictureOf(list->animalButtons()[size_t(s.index)]);
        ASSERT_NE(picture, nullptr) << s.index;
        EXPECT_FLOAT_EQ(picture->getScale(), s.scale) << s.index;
        EXPECT_FLOAT_EQ(ListAnimalScene::pictureScale(s.index), s.scale);
    }
    // 36 is the first index past the animals, where the scale is neither 0.6 nor 0.5.
    EXPECT_FLOAT_EQ(ListAnimalScene::pictureScale(36), 1.0f);
}

TEST_F(ListAnimalSceneTest, SlotsFormTwoRowsOfFour) {
    ListAnimalScene* list = enter();
    engine::Size v = engine::Stage::instance().getVisibleSize();
    float bh = list->animalButtons()[0]->getContentSize().height;
    for (int k = 0; k < 8; ++k) {
        engine::RadioButton* b = list->animalButtons()[size_t(k)];
        // Columns stand at fifths of the width, leaving a fifth free at either side. Slots 0 and 4
        // both give 1/5, slots 3 and 7 both give 4/5.
        float x = k < 4 ? v.width * float(k + 1) / 5 : v.width * float(k - 3) / 5;
        // The rows lie 0.55 button heights either side of the middle, so their centres are 1.1
        // heights apart and a tenth of a height stays free between them.
        float y = k < 4 ? v.height / 2 + 0.55f * bh : v.height / 2 - 0.55f * bh;
        EXPECT_FLOAT_EQ(b->getPositionX(), x) << k;
        EXPECT_FLOAT_EQ(b->getPositionY(), y) << k;
    }
}

TEST_F(ListAnimalSceneTest, ArrowsWrapAroundTheEnds) {
    ListAnimalScene* list = enter();
    ASSERT_EQ(list->currentPage(), 0);
    // Back on the first page jumps to the last one at once.
    tapArrow("spBack");
    EXPECT_TRUE(driver->logContains("BACK"));
    // No advance() comes between the tap and these checks, which tells a jump from a scroll; the
    // one-page steps further down get 0.5 s first.
    EXPECT_EQ(list->currentPage(), 4);
    EXPECT_EQ(list->pageView()->getCurrentPageIndex(), 4);
    EXPECT_EQ(countPlays(driver->audioCalls(), "Music/click.mp3"), 1);
    // Next on the last page jumps back to the first.
    driver->advance(0.7);
    tapArrow("spNext");
    EXPECT_TRUE(driver->logContains("NEXT"));
    EXPECT_EQ(list->currentPage(), 0);
    EXPECT_EQ(list->pageView()->getCurrentPageIndex(), 0);
    // In between, the arrows scroll one page.
    driver->advance(0.7);
    tapArrow("spNext");
    driver->advance(0.5);
    EXPECT_EQ(list->currentPage(), 1);
    EXPECT_EQ(list->pageView()->getCurrentPageIndex(), 1);
    EXPECT_TRUE(driver->logContains("page = 1"));
    tapArrow("spBack");
    driver->advance(0.5);
    EXPECT_EQ(list->pageView()->getCurrentPageIndex(), 0);
}

TEST_F(ListAnimalSceneTest, ThePageOfAPickIsStoredAndTheListReopensThere) {
    AudioManager::clearListPick();
    ListAnimalScene* list = enter();
    tapArrow("spNext");
    driver->advance(0.7);
    tapArrow("spNext");
    driver->advance(0.7);
    ASSERT_EQ(list->currentPage(), 2);
    tapAnimal(list, 17);
    // The stored value is the page of the picked animal, 17 / 8 = 2, while the pick itself keeps
    // the full index.
    EXPECT_EQ(driver->prefs().getInt("LEVEL"), 2);
    EXPECT_EQ(AudioManager::choosedCarHard, 17);
    EXPECT_FALSE(AudioManager::checkChooseCar);
    // Flushed: the store on disk says so too.
    engine::Preferences onDisk(driver->prefs().path());
    EXPECT_EQ(onDisk.getInt("LEVEL"), 2);

    // Lets the change to the puzzle scene finish before the list is started again.
    driver->advance(1.5);
    ListAnimalScene* again = enter();
    EXPECT_TRUE(driver->logContains("XXX _CURR LEVEL PAGE 2"));
    EXPECT_EQ(again->currentPage(), 2);
    EXPECT_EQ(again->pageView()->getCurrentPageIndex(), 2);
}

// A stored 9 is brought down to 4, the last valid page index. The tap on the next arrow then wraps
// to 0, so the arrows work from the corrected page too.
TEST_F(ListAnimalSceneTest, AStoredPageBeyondTheLastOpensTheLastPage) {
    driver->prefs().setInt("LEVEL", 9);
    ListAnimalScene* list = enter();
    EXPECT_EQ(list->currentPage(), 4);
    EXPECT_EQ(list->pageView()->getCurrentPageIndex(), 4);
    tapArrow("spNext");
    EXPECT_EQ(list->currentPage(), 0);
}

// The fixture sets the counter to 0, so this pick makes it 1. Picks show an ad on even counts,
// hence no event and a transition within a frame or so.
TEST_F(ListAnimalSceneTest, TheFirstPickGoesStraightToThePuzzle) {
    ListAnimalScene* list = enter();
    tapAnimal(list, 3);
    EXPECT_EQ(gm->getNumberOfInterstitialShow(), 1);
    EXPECT_TRUE(eventNames().empty());
    driver->advance(0.02);
    EXPECT_TRUE(inTransition());
    driver->advance(1.0);
    EXPECT_EQ(runningMarker(), "HARD");
}

// The hard level chosen beforehand and the event name the pick has to report for it.
struct PickCase {
    bool hardest;
    const char* placement;
};

class TheSecondPick : public ListAnimalSceneTest, public ::testing::WithParamInterface<PickCase> {};

TEST_P(TheSecondPick, AsksForAnInterstitialWithItsPlacement) {
    AudioManager::pickHardLevel(GetParam().hardest ? HardLevel::Hardest : HardLevel::Hard);
    // Starting from 1 makes the next pick count 2, the first one that shows an ad.
    gm->setNumberOfInterstitialShow(1);
    ListAnimalScene* list = enter();
    tapAnimal(list, 5);
    EXPECT_EQ(gm->getNumberOfInterstitialShow(), 2);
    std::vector<std::string> events = eventNames();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], GetParam().placement);
    // The puzzle follows the interstitial's event, whenever the ad is over.
    bool opened = false;
    // Closes the ad whenever one is up and steps the game by 0.02 s, for at most 300 rounds or 6
    // s, so a puzzle that never opens fails the test instead of hanging it.
    for (int i = 0; i < 300 && !opened; ++i) {
        if (services::ads::isAdShowing()) services::ads::closeShowingAd();
        services::ads::advanceClock(0);
        driver->advance(0.02);
        opened = runningMarker() == "HARD";
    }
    EXPECT_TRUE(opened);
}

INSTANTIATE_TEST_SUITE_P(Modes, TheSecondPick,
                         ::testing::Values(PickCase{false, "ads_menu_btn_HardScene"},
                                           PickCase{true, "ads_menu_btn_HardestScene"}),
                         [](const ::testing::TestParamInfo<PickCase>& c) {
                             return std::string(c.param.hardest ? "Hardest" : "Hard");
                         });

TEST_F(ListAnimalSceneTest, AfterTheInterstitialThePuzzleComes04SecondsLater) {
    // Offline, the interstitial's event comes at once.
    setOnline(false);
    gm->setNumberOfInterstitialShow(1);
    ListAnimalScene* list = enter();
    tapAnimal(list, 0);
    // Nothing that stops the layer's actions holds the puzzle back.
    list->stopAllActions();
    // The two steps bracket the 0.4 s: after 0.34 s nothing has started, after 0.44 s the
    // transition is under way.
    driver->advance(0.34);
    EXPECT_FALSE(inTransition());
    EXPECT_EQ(layerOf<ListAnimalScene>(), list);
    driver->advance(0.1);
    EXPECT_TRUE(inTransition());
    driver->advance(1.0);
    EXPECT_EQ(runningMarker(), "HARD");
}

TEST_F(ListAnimalSceneTest, ASecondTapAfterAPickCountsNoInterstitial) {
    setOnline(false);
    gm->setNumberOfInterstitialShow(1);
    ListAnimalScene* list = enter();
    tapAnimal(list, 2);
    // Overwrites the page stored by the first tap, so the 0 found later can only come from the
    // second tap storing 4 / 8 = 0.
    driver->prefs().setInt("LEVEL", 3);
    tapAnimal(list, 4);
    // The first tap took the counter from 1 to 2 and the second leaves it there, although it still
    // clicks and replaces the chosen animal.
    EXPECT_EQ(gm->getNumberOfInterstitialShow(), 2);
    EXPECT_EQ(countPlays(driver->audioCalls(), "Music/click.mp3"), 2);
    // The page is stored again, and the animal is the one tapped last.
    EXPECT_EQ(driver->prefs().getInt("LEVEL"), 0);
    EXPECT_EQ(AudioManager::choosedCarHard, 4);
    // The menu button no longer leaves.
    driver->tap(centreOf(driver->find("btnPlay")));
    driver->advance(1.5);
    EXPECT_EQ(runningMarker(), "HARD");
}

TEST_F(ListAnimalSceneTest, AnInterstitialEventWhileBrowsingOpensNothing) {
    ListAnimalScene* list = enter();
    engine::Stage::instance().getEventDispatcher().dispatchCustomEvent("interstialEvent", "0");
    // Well over the 0.4 s that follow an interstitial after a pick, so a delayed opening would
    // show up here as well.
    driver->advance(1.0);
    EXPECT_FALSE(inTransition());
    EXPECT_EQ(layerOf<ListAnimalScene>(), list);
}

TEST_F(ListAnimalSceneTest, StopsTheMusicAndPlaysItsOwnTrack) {
    AudioManager::setVolumeBgMusic(0.1f);
    driver->audioCalls();
    // Calls startList() directly because enter() would throw away the very calls checked here.
    startList();
    std::vector<AudioCall> calls = driver->audioCalls();
    ASSERT_GE(calls.size(), 2u);
    // The order matters: a stopAll after the play would silence the scene's own track. Further
    // calls may follow, so only the first two are checked.
    EXPECT_EQ(calls[0].kind, "stopAll");
    EXPECT_EQ(calls[1].kind, "play");
    EXPECT_EQ(calls[1].file, "Music/BgMusic/musicHome.mp3");
    EXPECT_TRUE(calls[1].loop);
    EXPECT_NEAR(calls[1].volume, 0.07f, 1e-6);
}

TEST_F(ListAnimalSceneTest, TheMenuButtonGoesBackToTheLevelSelection) {
    enter();
    driver->tap(centreOf(driver->find("btnPlay")));
    EXPECT_EQ(countPlays(driver->audioCalls(), "Music/click.mp3"), 1);
    driver->advance(0.5);
    // The level selection has no marker in the fixture, so the real scene is looked up by its
    // type.
    EXPECT_NE(layerOf<SelectionScene>(), nullptr);
}

}  // namespace
}  // namespace menustest
