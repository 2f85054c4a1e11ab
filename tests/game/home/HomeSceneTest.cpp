/*
 * Drives the home scene headlessly with taps and key presses, then checks what they leave behind:
 * stored preferences, shared audio values, recorded audio calls, log lines and popups. Tests get
 * their scene from open(); those about sound go on through the gear and the volume button to the
 * two toggles. Preferences that a case depends on are written before open(), because the scene is
 * expected to pick them up as it opens. The audio values are static and outlive a scene, so the
 * base fixture resets them around the tests. Reading the recorded audio calls uses them up, so the
 * order of checks matters.
 */
#include <gtest/gtest.h>
#include <functional>

#include <set>

#include "HomeFixtures.h"
#include "engine/events/EventDispatcher.h"
#include "engine/scene/Sprite.h"
#include "engine/storage/Preferences.h"
#include "localization/LanguageChoose.h"
#include "menus/HomeScene.h"
#include "menus/SelectionScene.h"
#include "publisher/InfoHome.h"
#include "publisher/MoreGamePanel.h"

using namespace engine;

namespace {

class HomeSceneTest : public hometest::StageTest {
  protected:
    // Returns a borrowed pointer, or null when no home scene reached the stage. It stays good only
    // while something holds that scene, so a test that lets the scene be replaced must keep its
    // own reference.
    HomeScene* open() {
        driver->runScene(HomeScene::createScene());
        driver->advance(0.02);
        auto homes = driver->findAllOf<HomeScene>();
        return homes.empty() ? nullptr : homes.front();
    }
    // The wait has to stay short: two calls in a row wait only 0.04 s together, well inside the
    // gear's 0.5 s pause, and the gear test depends on that.
    void tapSprite(Sprite* s) {
        driver->tap(centre(s));
        driver->advance(0.02);
    }
    // Opens the panel and waits out the gear's 0.5 s pause.
    void openPanel(HomeScene* home) {
        tapSprite(home->getSettingButton());
        driver->advance(0.6);
    }
    // Counting uses the recording up: plays() sees the calls since the last read, so a second
    // count straight after gives 0, and other sounds recorded in between are dropped with it.
    int clicks() { return int(plays("Music/click.mp3").size()); }

    // One sound switch: its two stored keys, its toggle, what the panel says and the shared
    // flag every scene reads.
    struct SoundSwitch {
        const char* key;
        const char* clickedKey;
        // Pointers to member functions let one routine check both switches on whichever scene
        // open() returned.
        Sprite* (HomeScene::*toggle)() const;
        bool (HomeScene::*panelSaysOn)() const;
        // A reference, so each comparison reads the flag as it is at that moment; a copied bool
        // would keep the value from before the scene opened.
        const bool& sharedFlag;
    };
    // Stored off by a later run, then switched on and off on the panel: the panel, the shared
    // flag and the store agree each time (`alsoOn` checks what else follows the switch).
    void expectTheSwitchReadsTheSameEverywhere(
        const SoundSwitch& sw, const std::function<void(bool, const char*)>& alsoOn) {
        Preferences& p = driver->prefs();
        // With this key set, the scene keeps the stored switches. Without stored settings it would
        // run as a first start, which writes true into all six keys and would undo the two false
        // values below.
        p.setBool("SETTING_DEFAULT", true);
        p.setBool(sw.key, false);
        p.setBool(sw.clickedKey, false);
        HomeScene* home = open();
        ASSERT_NE(home, nullptr);
        auto expectAll = [&](bool on, const char* when) {
            EXPECT_EQ((home->*sw.panelSaysOn)(), on) << when;
            EXPECT_EQ(sw.sharedFlag, on) << when;
            EXPECT_EQ(p.getBool(sw.key), on) << when;
            EXPECT_EQ(p.getBool(sw.clickedKey), on) << when;
            // The music switch passes nullptr, which makes an empty std::function; calling that
            // would throw, hence the check.
            if (alsoOn) alsoOn(on, when);
        };
        // Checked before the first tap: the fixture's reset left the shared flag on, so opening
        // the scene must itself have turned it off to match the store.
        expectAll(false, "stored off");

        openPanel(home);
        // The toggles are reached through the volume button; the one-second wait lets them come
        // into view before their centres are tapped.
        tapSprite(home->getVolumeButton());
        driver->advance(1.0);
        tapSprite((home->*sw.toggle)());
        expectAll(true, "switched on");
        tapSprite((home->*sw.toggle)());
        expectAll(false, "switched off again");
    }
};

// The first-run test expects these to read true after a single opening, with none of them written
// by the test.
const char* const kFirstRunKeys[] = {"SETTING_DEFAULT", "GUIDE_EASY",    "bMusic",
                                     "bSpeaker",        "bMusicClicked", "bSpeakerClicked"};

// 0.7 is the music volume set by the fixture's reset. A first run plays at that value, while a
// later run with music on uses 0.1, as the stored cases below show.
TEST_F(HomeSceneTest, FirstRunStoresTheSixSwitchesAndStartsTheMusicAtTheInitialVolume) {
    HomeScene* home = open();
    ASSERT_NE(home, nullptr);
    for (const char* key : kFirstRunKeys) EXPECT_TRUE(driver->prefs().getBool(key)) << key;
    EXPECT_TRUE(home->isMusicOn());
    EXPECT_TRUE(home->isSpeakerOn());
    EXPECT_EQ(home->getMusicToggle()->sourceName(), "Home/musicOn.png");
    EXPECT_EQ(home->getSpeakerToggle()->sourceName(), "Home/speakerOn.png");
    std::vector<AudioCall> music = plays("Music/normal.mp3");
    // An assertion that stops the test, because the next lines index music[0].
    ASSERT_EQ(music.size(), 1u);
    EXPECT_TRUE(music[0].loop);
    EXPECT_FLOAT_EQ(music[0].volume, 0.7f);
    // The shared id must belong to the recorded play, otherwise code using it would address some
    // other sound.
    EXPECT_EQ(AudioManager::_audioID, music[0].id);
}

struct StoredCase {
    bool music, speaker;
    // Expected values, not inputs: volume follows the speaker switch (1 or 0) and musicVolume
    // follows the music switch (0.1 or 0).
    float volume, musicVolume;
    const char* musicPicture;
};

class StoredSettings : public HomeSceneTest, public ::testing::WithParamInterface<StoredCase> {};

// Both keys of a switch are stored with the same value, so the case says nothing about a store in
// which they differ.
TEST_P(StoredSettings, ALaterRunReadsTheStoredSwitches) {
    const StoredCase& c = GetParam();
    Preferences& p = driver->prefs();
    p.setBool("SETTING_DEFAULT", true);
    p.setBool("bMusic", c.music);
    p.setBool("bMusicClicked", c.music);
    p.setBool("bSpeaker", c.speaker);
    p.setBool("bSpeakerClicked", c.speaker);
    HomeScene* home = open();
    ASSERT_NE(home, nullptr);
    EXPECT_FLOAT_EQ(AudioManager::volume, c.volume);
    EXPECT_FLOAT_EQ(AudioManager::volumeBgMusic, c.musicVolume);
    EXPECT_EQ(home->isMusicOn(), c.music);
    EXPECT_EQ(home->isSpeakerOn(), c.speaker);
    EXPECT_EQ(home->getMusicToggle()->sourceName(), c.musicPicture);
    // With music off the track must not be started at all; starting it at volume 0 would fail
    // here.
    EXPECT_EQ(plays("Music/normal.mp3").size(), c.music ? 1u : 0u);
}

// After the case with both on, one switch at a time is off, so mixing up the two volumes would
// show: music off expects 1.0 and 0.0, speaker off expects 0.0 and 0.1.
INSTANTIATE_TEST_SUITE_P(Cases, StoredSettings,
                         ::testing::Values(StoredCase{true, true, 1.0f, 0.1f, "Home/musicOn.png"},
                                           StoredCase{false, true, 1.0f, 0.0f, "Home/musicOFF.png"},
                                           StoredCase{true, false, 0.0f, 0.1f,
                                                      "Home/musicOn.png"}));

TEST_F(HomeSceneTest, TheSpeakerSwitchPlaysItsClickAtTheOldVolume) {
    HomeScene* home = open();
    openPanel(home);
    tapSprite(home->getVolumeButton());
    driver->advance(1.0);
    ASSERT_TRUE(home->getSpeakerToggle()->isVisible());
    // Discards the sounds made on the way here, so that the single click expected below is the
    // toggle's own.
    driver->audioCalls();

    tapSprite(home->getSpeakerToggle());  // off: the click is heard, then the volume drops
    std::vector<AudioCall> c = plays("Music/click.mp3");
    ASSERT_EQ(c.size(), 1u);
    EXPECT_FLOAT_EQ(c[0].volume, 1.0f);
    EXPECT_FLOAT_EQ(AudioManager::volume, 0.0f);
    EXPECT_FALSE(AudioManager::bSpeaker);
    EXPECT_FALSE(driver->prefs().getBool("bSpeaker"));
    EXPECT_EQ(home->getSpeakerToggle()->sourceName(), "Home/speakerOFF.png");

    tapSprite(home->getSpeakerToggle());  // on: the click is silent
    c = plays("Music/click.mp3");
    ASSERT_EQ(c.size(), 1u);
    // The click is still recorded when silent: it is played at the old volume 0 before the switch
    // raises it to 1.
    EXPECT_FLOAT_EQ(c[0].volume, 0.0f);
    EXPECT_FLOAT_EQ(AudioManager::volume, 1.0f);
    EXPECT_TRUE(driver->prefs().getBool("bSpeakerClicked"));
}

TEST_F(HomeSceneTest, TheMusicSwitchPausesAndRestartsTheMusic) {
    HomeScene* home = open();
    openPanel(home);
    tapSprite(home->getVolumeButton());
    driver->advance(1.0);
    driver->audioCalls();

    tapSprite(home->getMusicToggle());
    bool paused = false;
    // This loop reads the recording directly because plays() keeps only calls of kind "play".
    for (const AudioCall& c : driver->audioCalls()) paused = paused || c.kind == "pauseAll";
    EXPECT_TRUE(paused);
    EXPECT_FLOAT_EQ(AudioManager::volumeBgMusic, 0.0f);
    EXPECT_FALSE(AudioManager::bMusic);
    EXPECT_FALSE(driver->prefs().getBool("bMusicClicked"));

    // With no track marked as started, switching on starts the Hard track.
    AudioManager::setMusicTrack(-1);
    tapSprite(home->getMusicToggle());
    std::vector<AudioCall> hard = plays("Music/hard.mp3");
    ASSERT_EQ(hard.size(), 1u);
    // Switching on restores 0.1, the volume a later run uses, not the 0.7 of the first run.
    EXPECT_FLOAT_EQ(hard[0].volume, 0.1f);
    EXPECT_TRUE(AudioManager::bMusic);
}

// The music switch is read in several places (the panel, the shared flag the scenes and the
// foreground hook use, the store); a later run and the panel's toggle must leave them agreeing.
TEST_F(HomeSceneTest, TheMusicSwitchReadsTheSameEverywhere) {
    expectTheSwitchReadsTheSameEverywhere({"bMusic", "bMusicClicked", &HomeScene::getMusicToggle,
                                           &HomeScene::isMusicOn, AudioManager::bMusic},
                                          nullptr);
}

// The speaker switch likewise; the effect volume follows it.
TEST_F(HomeSceneTest, TheSpeakerSwitchReadsTheSameEverywhere) {
    expectTheSwitchReadsTheSameEverywhere(
        {"bSpeaker", "bSpeakerClicked", &HomeScene::getSpeakerToggle, &HomeScene::isSpeakerOn,
         AudioManager::bSpeaker},
        [](bool on, const char* when) {
            EXPECT_FLOAT_EQ(AudioManager::volume, on ? 1.0f : 0.0f) << when;
        });
}

// A key the game writes but the more-games panel does not know could be overwritten by a
// downloaded entry of that name.
TEST_F(HomeSceneTest, EveryKeyAHomeSessionStoresIsRefusedAsAMoreGamesEntryName) {
    HomeScene* home = open();
    openPanel(home);
    tapSprite(home->getVolumeButton());
    driver->advance(1.0);
    tapSprite(home->getMusicToggle());
    tapSprite(home->getSpeakerToggle());
    // Makes sure the toggles have written both volume keys, so the loop below really covers them.
    ASSERT_TRUE(driver->prefs().has("volume") && driver->prefs().has("volumeBgMusic"));
    // The panel's own entries store their weights under their names; the rest is the game's.
    std::set<std::string> entries;
    for (MoreGamePanel* panel : driver->findAllOf<MoreGamePanel>())
        for (const ICON& icon : panel->getItems()) entries.insert(icon.name);
    // An empty set would mean that no list was loaded, and the split between entry names and game
    // keys would be untested.
    ASSERT_FALSE(entries.empty());
    for (const auto& [key, value] : driver->prefs().all())
        if (!entries.count(key)) {
            EXPECT_FALSE(MoreGamePanel::isUsableName(key)) << key;
        }
}

// Share moves the buttons off the screen but leaves the setting count at 1. The next gear tap
// therefore takes the closing branch, with nothing visible to close, and only the tap after that
// opens the panel again.
TEST_F(HomeSceneTest, AfterShareTheNextGearTapClosesAgain) {
    HomeScene* home = open();
    openPanel(home);
    EXPECT_EQ(home->getSettingCount(), 1);
    EXPECT_LT(home->getShareButton()->getPositionX(), 1334.f);
    tapSprite(home->getShareButton());
    EXPECT_TRUE(driver->logContains("SHARE"));
    EXPECT_GT(home->getShareButton()->getPositionX(), 1334.f);
    EXPECT_EQ(home->getSettingCount(), 1);

    // Drops the lines logged so far, so the clickSetting1 looked for at the end has to come from
    // the last gear tap and not from the first opening.
    driver->logLines();
    tapSprite(home->getSettingButton());
    EXPECT_TRUE(driver->logContains("clickSetting2"));
    EXPECT_EQ(home->getSettingCount(), 0);
    EXPECT_GT(home->getShareButton()->getPositionX(), 1334.f);

    driver->advance(0.6);
    tapSprite(home->getSettingButton());
    std::vector<std::string> lines = driver->logLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "clickSetting1"), lines.end());
    EXPECT_LT(home->getShareButton()->getPositionX(), 1334.f);
}

TEST_F(HomeSceneTest, TheGearIgnoresTouchesForHalfASecond) {
    HomeScene* home = open();
    tapSprite(home->getSettingButton());
    tapSprite(home->getSettingButton());
    EXPECT_EQ(home->getSettingCount(), 1);
    // The waits since the first tap now add up to 0.54 s, just past the pause, so the third tap
    // counts and closes the panel.
    driver->advance(0.5);
    tapSprite(home->getSettingButton());
    EXPECT_EQ(home->getSettingCount(), 0);
}

struct BackCase {
    int gapMs;
    bool quits;
};

class BackKey : public HomeSceneTest, public ::testing::WithParamInterface<BackCase> {};

TEST_P(BackKey, ASecondPressWithin300MsQuits) {
    HomeScene* home = open();
    ASSERT_NE(home, nullptr);
    const double t0 = 1700000100.0;
    // The gap between presses is set on the platform clock, so the result doesn't depend on how
    // fast the test runs.
    driver->platform().setTime(t0);
    driver->pressKey(KeyCode::Back);
    EXPECT_TRUE(driver->logContains("CLICK1"));
    EXPECT_FALSE(driver->platform().endRequested());

    // Milliseconds become seconds: a gap of 301 gives t0 + 0.301, which is already too late to
    // quit.
    driver->platform().setTime(t0 + GetParam().gapMs / 1000.0);
    driver->pressKey(KeyCode::Back);
    EXPECT_EQ(driver->platform().endRequested(), GetParam().quits);
    EXPECT_EQ(driver->logContains("CLICK2"), GetParam().quits);
    const size_t hints = driver
                             ->findAll([](Node* n) {
                                 // The cast gives null for nodes that aren't sprites, so they are
                                 // skipped before their picture name is read.
                                 auto* s = dynamic_cast<Sprite*>(n);
                                 return s && s->sourceName() == "Home/tabExit.png";
                             })
                             .size();
    // The first press shows one exit hint. A late second press counts as a new first press and
    // adds another while the old one is still there, giving 2; a quitting press adds none.
    EXPECT_EQ(hints, GetParam().quits ? 1u : 2u);
}

// 300 and 301 pin the limit from both sides: exactly 300 ms still quits.
INSTANTIATE_TEST_SUITE_P(Gaps, BackKey,
                         ::testing::Values(BackCase{300, true}, BackCase{120, true},
                                           BackCase{301, false}, BackCase{2000, false}));

TEST_F(HomeSceneTest, OtherKeysAreIgnored) {
    open();
    driver->pressKey(KeyCode::Enter);
    EXPECT_FALSE(driver->logContains("CLICK1"));
}

TEST_F(HomeSceneTest, BothStartButtonsReleasedQuicklyOpenTheSelectionOnce) {
    HomeScene* home = open();
    Node* play = driver->find("btnPlay");
    Node* start = driver->find("bgbtnPlay");
    ASSERT_TRUE(play && start);
    // Empties the recording so that clicks() counts only the sounds of the two buttons.
    driver->audioCalls();
    driver->touch(TouchPhase::Began, centre(play), 0);
    // Both fingers are down before either lifts, so each button already holds a touch when the
    // first release starts leaving. The second release must then be ignored: one click, one
    // selection scene.
    driver->touch(TouchPhase::Began, centre(start), 1);
    driver->advance(0.02);
    driver->touch(TouchPhase::Ended, centre(play), 0);
    driver->touch(TouchPhase::Ended, centre(start), 1);
    EXPECT_TRUE(home->isLeaving());
    EXPECT_EQ(clicks(), 1);
    driver->advance(1.0);
    EXPECT_FALSE(driver->findAllOf<SelectionScene>().empty());
    EXPECT_EQ(driver->findAllOf<SelectionScene>().size(), 1u);
}

TEST_F(HomeSceneTest, LanguageAndInformationOpenTheirPopupsOverTheScene) {
    HomeScene* home = open();
    openPanel(home);
    tapSprite(home->getLanguageButton());
    Node* language = home->getChildByTag(HomeScene::kLanguagePopupTag);
    // A missing popup and a child of the wrong type both end as null here, so one check covers
    // both.
    ASSERT_NE(dynamic_cast<LanguageChoose*>(language), nullptr);
    EXPECT_EQ(language->getLocalZOrder(), 102);
    EXPECT_FALSE(home->getSettingPanel()->isVisible());

    // Nothing behind the popup takes a touch: the play button under it starts no game. What
    // lies over it is one of the popup's languages, and choosing it builds the home scene
    // again: the old one is held here, so that it can still be asked.
    const RefPtr<HomeScene> held(home);
    driver->tap(centre(driver->find("btnPlay")));
    driver->advance(0.5);
    EXPECT_TRUE(driver->findAllOf<SelectionScene>().empty());
    // The old scene can be asked only because the reference above keeps it alive after the tap.
    EXPECT_FALSE(home->isLeaving());
}

TEST_F(HomeSceneTest, TheInformationPopupGetsItsTag) {
    HomeScene* home = open();
    openPanel(home);
    tapSprite(home->getInfoButton());
    EXPECT_NE(dynamic_cast<InfoHome*>(home->getChildByTag(HomeScene::kInfoPopupTag)), nullptr);
    EXPECT_FALSE(home->getSettingPanel()->isVisible());
}

}  // namespace
