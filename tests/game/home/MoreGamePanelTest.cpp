/*
 * Tests the more-games panel alone in an otherwise empty scene, fed with lists written on the
 * spot. Entry values become plist text, writeList() stores it and registers it as a download, and
 * open() then builds the panel from it, so the list has to be written first. Weights live in the
 * preferences under the entry's name, and the tests follow them down: 2 for a page shown, 20 for a
 * store visit, stopping at 0. The last test needs no stage and checks only which names are
 * accepted.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "HomeFixtures.h"
#include "core/GameEvents.h"
#include "engine/events/EventDispatcher.h"
#include "engine/files/Files.h"
#include "engine/skeleton/Skeleton.h"
#include "engine/storage/Preferences.h"
#include "engine/ui/PageView.h"
#include "engine/ui/RadioButton.h"
#include "publisher/MoreGamePanel.h"

using namespace engine;

namespace {

struct Entry {
    std::string name;
    // The starting weight; a value already stored under the entry's name takes its place until
    // that is used up.
    int weigh;
    // Picks the page's animation; a value that leads out of the animation folder gives a page
    // without a skeleton.
    std::string url = "farm_fun";
    // Ends up as the id in the market address that a passed gate opens.
    std::string link = "com.example.kids.game";
};

// The list as the asset update leaves it in the writable folder's "Mivorra/".
std::string listFile(const std::vector<Entry>& entries) {
    // Texts go in unescaped, so a test that needs a special character writes the entity itself:
    // "&amp;" in a link is read back as "&".
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>";
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        s += "<key>" + std::to_string(i) + "</key><dict><key>NAME</key><string>" + e.name +
             "</string><key>WEIGH</key><integer>" + std::to_string(e.weigh) +
             "</integer><key>URL</key><string>" + e.url +
             "</string><key>LINK_ANDROID</key><string>" + e.link +
             "</string><key>LINK_IOS</key><string>1000000009</string></dict>";
    }
    return s + "</dict></plist>\n";
}

class MoreGamePanelTest : public hometest::StageTest {
  protected:
    void writeList(const std::string& text) {
        std::filesystem::create_directories(driver->dataDir() + "/Mivorra");
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the download is registered. Opening it also truncates, so a later list replaces an
        // earlier one.
        std::ofstream(driver->dataDir() + "/Mivorra/moreGame720.plist") << text;
        // As an update leaves it: the list is a download in force.
        Files::instance().setDownloads(driver->dataDir() + "Mivorra/",
                                       driver->dataDir() + "Mivorra/", {"moreGame720.plist"});
    }
    // A panel in the middle of an empty scene, with a catcher behind it that counts the
    // touches nothing else took.
    MoreGamePanel* open() {
        RefPtr<Scene> scene = Scene::create();
        RefPtr<Node> back = Node::create();
        back->setContentSize(Size(1334, 750));
        scene->addChild(back, -10);
        RefPtr<TouchListener> l = TouchListener::create();
        // Counts and claims in one step: the incremented value is above 0, so the result is true.
        l->onTouchBegan = [this](Touch&) { return ++behind > 0; };
        Stage::instance().getEventDispatcher().addListenerWithSceneGraphPriority(l, back.get());
        RefPtr<MoreGamePanel> panel = MoreGamePanel::create();
        panel->setPosition(667, 375);
        scene->addChild(panel, 1);
        driver->runScene(scene);
        driver->advance(0.5);  // the first page has shown
        // The local references end here and the running scene keeps the panel alive, so the
        // pointer is good only until another scene replaces it.
        return panel.get();
    }
    // The name must exist, since centre() uses the node unchecked. The half second lets a page
    // turn finish and also counts towards the panel's timer.
    void tapNamed(const std::string& name) {
        driver->tap(centre(driver->find(name)));
        driver->advance(0.5);
    }
    int weight(const std::string& name) { return driver->prefs().getInt(name); }

    // Taps made while setting up may count too, so a test sets this to 0 just before the taps it
    // wants to measure.
    int behind = 0;
};

// The list is out of order on purpose of the check: sorted by falling weight it gives 50, 40, 30,
// 30, 20, and the entries with 10, 5 and 1 stay in the items but get no page.
TEST_F(MoreGamePanelTest, EightEntriesGiveFivePagesWithTheFiveHeaviest) {
    writeList(listFile({{"G50", 50},
                        {"G1", 1},
                        {"G30a", 30},
                        {"G10", 10},
                        {"G40", 40},
                        {"G5", 5},
                        {"G30b", 30},
                        {"G20", 20}}));
    MoreGamePanel* panel = open();
    EXPECT_EQ(panel->getItems().size(), 8u);
    EXPECT_EQ(panel->getPageCount(), 5);
    EXPECT_EQ(panel->getPageView()->getPageCount(), 5);
    const std::vector<ICON>& items = panel->getItems();
    EXPECT_EQ(items[0].name, "G50");
    EXPECT_EQ(items[1].name, "G40");
    // The two entries of weight 30 may come in either order, so both are accepted.
    EXPECT_TRUE((items[2].name == "G30a" && items[3].name == "G30b") ||
                (items[2].name == "G30b" && items[3].name == "G30a"));
    EXPECT_EQ(items[4].name, "G20");
    EXPECT_TRUE(driver->logContains("load icon: G50 with weigh:50"));
    for (int i = 0; i < 5; ++i) ASSERT_NE(panel->getSkeleton(i), nullptr) << i;
    // The first page showing costs its entry one step and plays its action.
    EXPECT_EQ(weight("G50"), 48);
    EXPECT_EQ(panel->getSkeleton(0)->getCurrentAnimation(0), "action");
    EXPECT_EQ(panel->getSkeleton(1)->getCurrentAnimation(0), "idle");
    EXPECT_TRUE(driver->logContains("HandleClickGame CALLED - GAME IS SHOWING : G50"));
}

TEST_F(MoreGamePanelTest, AWornOutEntryRestartsFromItsStartingWeight) {
    writeList(listFile({{"Only", 60}}));
    // The stored 7 wins over the 60 in the list, so the first showing leaves 5.
    driver->prefs().setInt("Only", 7);
    open();
    EXPECT_EQ(weight("Only"), 5);  // shown once on creation
    tapNamed("spNext");            // one page: next wraps to it again
    EXPECT_EQ(weight("Only"), 3);
    tapNamed("spNext");
    EXPECT_EQ(weight("Only"), 1);
    tapNamed("spNext");
    // 1 - 2 would be -1; the weight stops at 0 instead.
    EXPECT_EQ(weight("Only"), 0);
    tapNamed("spNext");
    EXPECT_EQ(weight("Only"), 0) << "never below 0";

    MoreGamePanel* again = open();
    ASSERT_EQ(again->getItems().size(), 1u);
    // The new panel finds 0 stored and starts over from the list's 60. The item keeps that 60,
    // while the store already holds 58 after the first showing.
    EXPECT_EQ(again->getItems()[0].weigh, 60);
    EXPECT_EQ(weight("Only"), 58);
}

TEST_F(MoreGamePanelTest, ATapOpensTheStoreBehindTheGateAndCostsTwentyNeverBelowZero) {
    writeList(listFile({{"Light", 15, "farm_fun", "com.example.kids.light"}, {"Heavy", 90}}));
    int clicks = 0;
    Stage::instance().getEventDispatcher().addCustomListener(kMoreGameClickEvent,
                                                             [&clicks](CustomEvent&) { ++clicks; });
    MoreGamePanel* panel = open();
    tapNamed("spNext");  // to the lighter entry
    ASSERT_EQ(panel->getCurrentPage(), 1);
    // Light comes first in the list but second by weight, so it is charged only when its page is
    // turned to: 15 - 2 = 13.
    ASSERT_EQ(weight("Light"), 13);
    driver->tap(centre(panel->getPageView()->getPages()[1].get()));
    driver->advance(0.1);
    EXPECT_TRUE(driver->platform().openedUrls().empty()) << "nothing opens before the gate";
    EXPECT_EQ(weight("Light"), 13) << "nothing is charged before the gate";
    EXPECT_EQ(clicks, 0);
    ASSERT_TRUE(passGate());
    driver->advance(0.1);
    ASSERT_EQ(driver->platform().openedUrls().size(), 1u);
    EXPECT_EQ(driver->platform().openedUrls()[0],
              "market://details?id=com.example.kids.light&reviewId=0");
    // 13 - 20 would be -7, so the charge stops at 0.
    EXPECT_EQ(weight("Light"), 0);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(driver->logContains("HandleClickGame CALLED - CLICKED GAME : Light"));
}

TEST_F(MoreGamePanelTest, TheArrowsAndTheTimerWrap) {
    writeList(listFile({{"A", 30}, {"B", 20}, {"C", 10}}));
    MoreGamePanel* panel = open();
    tapNamed("spBack");
    EXPECT_TRUE(driver->logContains("BACK"));
    EXPECT_EQ(panel->getCurrentPage(), 2);
    // The panel and its page view each keep an index, and a wrap has to move both.
    EXPECT_EQ(panel->getPageView()->getCurrentPageIndex(), 2);
    tapNamed("spNext");
    EXPECT_EQ(panel->getCurrentPage(), 0);
    tapNamed("spBack");
    EXPECT_EQ(panel->getCurrentPage(), 2);
    // A tap restarts the timer with a full interval; ten seconds later it turns past the end.
    driver->advance(9.0);
    // 9.5 s have passed since the last tap, counting the half second inside tapNamed(), so the
    // page still stands.
    EXPECT_EQ(panel->getCurrentPage(), 2);
    driver->advance(1.0);
    // At 10.5 s the timer has fired once and gone from the last page, 2, to 0.
    EXPECT_EQ(panel->getCurrentPage(), 0);
    driver->advance(10.0);
    EXPECT_EQ(panel->getCurrentPage(), 1);
}

TEST_F(MoreGamePanelTest, ClosedItTakesNoTouchesUntilReopened) {
    writeList(listFile({{"A", 30}, {"B", 20}}));
    MoreGamePanel* panel = open();
    tapNamed("spClose");
    EXPECT_FALSE(panel->getIsOpen());
    EXPECT_FALSE(panel->getPageView()->isVisible());
    const int weightA = weight("A");
    behind = 0;
    driver->tap(centre(driver->find("spNext")));
    driver->tap(centre(driver->find("spBack")));
    // Both taps fell through to the catcher, so the arrows of a closed panel neither act nor
    // swallow touches.
    EXPECT_EQ(behind, 2);
    EXPECT_EQ(panel->getCurrentPage(), 0);
    // A tap where the page was reaches the reopen button, not the page.
    driver->tap(centre(driver->find("btnMoreGame")));
    driver->advance(0.5);
    // Reopening is not a new showing: it costs the entry nothing.
    EXPECT_EQ(weight("A"), weightA);
    EXPECT_EQ(ParentGate::current(), nullptr);
    EXPECT_TRUE(panel->getIsOpen());
    EXPECT_TRUE(panel->getPageView()->isVisible());
    // Open again, the page takes its tap (the reopen button has stepped aside).
    driver->tap(centre(panel->getPageView()->getPages()[0].get()));
    EXPECT_NE(ParentGate::current(), nullptr);
}

TEST_F(MoreGamePanelTest, AMissingOrEmptyListGivesAPanelWithoutPages) {
    // Missing: neither downloaded nor among the assets (a mirror of them without the list).
    hometest::TempDir mirror;
    // The shipped list has to be out of reach as well, or the panel could fall back on it and the
    // missing case would never occur.
    hometest::mirrorWithout(hometest::assetsDir(), mirror.path(), MoreGamePanel::kListFile);
    Files::instance().setSearchPaths({mirror.path()});
    // Missing, then an empty file, an empty list and a file that is no list.
    const char* const lists[] = {nullptr, "",
                                 "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>",
                                 "not a plist at all"};
    for (const char* text : lists) {
        if (text) writeList(text);
        MoreGamePanel* panel = open();
        EXPECT_EQ(panel->getPageCount(), 0) << (text ? text : "missing");
        EXPECT_EQ(panel->getPageView()->getPageCount(), 0);
        // With no pages, wrapping must not divide by or index into a count of 0, so the arrows are
        // tried here too.
        tapNamed("spNext");
        tapNamed("spBack");
        // 11 s is longer than the 10 s interval, so the timer also fires on the panel without
        // pages.
        driver->advance(11.0);
        EXPECT_EQ(panel->getCurrentPage(), 0);
    }
}

TEST_F(MoreGamePanelTest, EntryTextsAreDataThatNeverReachKeysPathsOrAddresses) {
    driver->prefs().setString("LANGUAGE", "fr");
    // The first two entries are refused by name: one is a key of the game, the other is empty. The
    // last link, once read, is "com.example.x&id=evil", which would put a second id into the store
    // address.
    writeList(listFile({{"LANGUAGE", 99},
                        {"", 98},
                        {"Sneaky", 97, "../../Language/en", "com.example.ok"},
                        {"Bent", 96, "farm_fun", "com.example.x&amp;id=evil"}}));
    MoreGamePanel* panel = open();
    // Had the entry been accepted, its weight would have been stored over the chosen language.
    EXPECT_EQ(driver->prefs().getString("LANGUAGE"), "fr");
    ASSERT_EQ(panel->getItems().size(), 2u);
    EXPECT_EQ(panel->getItems()[0].name, "Sneaky");
    EXPECT_EQ(panel->getSkeleton(0), nullptr) << "no animation from outside its folder";
    ASSERT_NE(panel->getSkeleton(1), nullptr);
    // Bent, with 96, comes after Sneaky, with 97, so its page is the second one.
    tapNamed("spNext");
    driver->tap(centre(panel->getPageView()->getPages()[1].get()));
    EXPECT_EQ(ParentGate::current(), nullptr) << "a bent store link opens nothing";
}

// Players' stored files hold these exact strings; none of them may be taken by an entry.
TEST(MoreGamePanelNames, TheGamesOwnKeysAreRefusedAndOthersAccepted) {
    for (const char* key :
         {"GMLanguage",    "GMSoundOn", "GMPlayPubKey",  "GMAppstorePubKey", "fanpageNameKey",
          "fanpageIDKey",  "GMIsValid", "LANGUAGE",      "SETTING_DEFAULT",  "GUIDE_EASY",
          "bMusic",        "bSpeaker",  "bMusicClicked", "bSpeakerClicked",  "volume",
          "volumeBgMusic", "GUI_EASY",  "GUI_NORMAL",    "GUI_HARD",         "GUI_HARDEST",
          "LEVEL"})
        EXPECT_FALSE(MoreGamePanel::isUsableName(key)) << key;
    // Near misses of game keys: longer, shorter or in another case. They must pass, so the refusal
    // has to compare whole names and respect case.
    for (const char* name : {"FarmFun", "LEVEL2", "level", "GUI_EASYX", "bMusi"})
        EXPECT_TRUE(MoreGamePanel::isUsableName(name)) << name;
}

}  // namespace
