// The level selection: what it reports and plays, where each level leads, the loading overlay,
// the music switches and the caption replays driven by the pacing sprite.
#include "MenusFixture.h"

namespace menustest {
namespace {

using engine::AudioCall;

class SelectionSceneTest : public MenusFixture {
  protected:
    // The selection after its entrance (strip 1.5 s, decorations 2.2 s), audio calls so far
    // dropped.
    SelectionScene* enter() {
        SelectionScene* s = startSelection();
        driver->advance(2.5);
        driver->audioCalls();
        return s;
    }
    void tapLevel(SelectionScene* s, int tag) {
        driver->tap(centreOf(s->levelButtons()[size_t(tag)]));
    }
    bool inTransition() const { return engine::Stage::instance().isInTransition(); }
};

TEST_F(SelectionSceneTest, ReportsItsScreenAndAsksForThePublisherFilesOnEntry) {
    SelectionScene* s = startSelection();
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(services::analytics::screens().size(), 1u);
    EXPECT_EQ(services::analytics::screens()[0].name, "SelectionScene");
    EXPECT_EQ(services::analytics::screens()[0].screenClass, "SelectionScene");
    ASSERT_EQ(s->levelButtons().size(), 4u);
    ASSERT_EQ(s->decorations().size(), 9u);
    const char* captions[4] = {"Easy", "Normal", "Hard", "Hardest"};
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(s->labels()[size_t(i)], nullptr);
        EXPECT_EQ(s->labels()[size_t(i)]->getString(), captions[i]);
        EXPECT_EQ(s->levelButtons()[size_t(i)]->getTag(), i);
    }
}

TEST_F(SelectionSceneTest, StripAndDecorationsEndWhereTheyBelong) {
    SelectionScene* s = startSelection();
    engine::Size v = engine::Stage::instance().getVisibleSize();
    // The strip starts two screens to the right.
    EXPECT_FLOAT_EQ(s->levelList()->getPositionX(), 2 * v.width);
    driver->advance(2.5);
    EXPECT_NEAR(s->levelList()->getPositionX(), v.width / 2, 0.5f);
    EXPECT_NEAR(s->levelList()->getPositionY(), v.height / 2, 0.5f);

    struct End {
        int index;
        float x, y;  // in units of the decoration's own size: x = ax * W + bx * w, ...
        float ax, bx, ay, by;
    };
    // (ax, bx): x = ax W + bx w; (ay, by): y = ay H + by h.
    const End ends[] = {
        {4, 0, 0, 0, 0.5f, 1, -0.5f},                  // lion: top left
        {5, 0, 0, 1, -0.5f, 1, -0.5f},                 // giraffe: top right
        {6, 0, 0, 0, 0.5f, 0, 0.5f},                   // pig: bottom left
        {7, 0, 0, 1, -0.5f, 0, 0.5f},                  // cow: bottom right, 23 further in (below)
        {8, 0, 0, 0.5f, 0, 1, 1 / 1.65f - 2 / 1.65f},  // parrot: top middle
    };
    for (const End& e : ends) {
        engine::Sprite* d = s->decorations()[size_t(e.index)];
        engine::Size c = d->getContentSize();
        float x = e.ax * v.width + e.bx * c.width + (e.index == 7 ? 23.f : 0.f);
        float y = e.ay * v.height + e.by * c.height;
        // The idle loops move the animals by at most 5 and 7 points.
        EXPECT_NEAR(d->getPositionX(), x, 5.5f) << "decoration " << e.index;
        EXPECT_NEAR(d->getPositionY(), y, 7.5f) << "decoration " << e.index;
    }
}

struct LevelCase {
    int tag;
    const char* screen;
    const char* screenClass;
    const char* opens;
    const std::string* track;
    bool hard, hardest;
};

class ChoosingALevel : public SelectionSceneTest,
                       public ::testing::WithParamInterface<LevelCase> {};

TEST_P(ChoosingALevel, ReportsPlaysTheClickTwiceSetsTheFlagsAndOpensItsScene) {
    const LevelCase& c = GetParam();
    AudioManager::setMusicTrack(7);  // music started earlier
    // The other hard level was picked before; Easy and Normal must leave it.
    AudioManager::pickHardLevel(c.hard ? HardLevel::Hardest : HardLevel::Hard);
    SelectionScene* s = enter();
    tapLevel(s, c.tag);

    std::vector<std::string> screens = screenNames();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[1], c.screen);
    EXPECT_EQ(services::analytics::screens()[1].screenClass, c.screenClass);
    if (c.hard || c.hardest) {
        EXPECT_EQ(AudioManager::choosedHard(), c.hard);
        EXPECT_EQ(AudioManager::choosedHardest(), c.hardest);
    }
    std::vector<AudioCall> calls = driver->audioCalls();
    EXPECT_EQ(countPlays(calls, "Music/click.mp3"), 2);
    ASSERT_EQ(countPlays(calls, *c.track), 1);
    // The level's track starts right after everything was stopped. (The animal list starts its
    // own track while it is built, which this stop ends at once.)
    ASSERT_GE(calls.size(), 2u);
    const AudioCall& track = calls.back();
    EXPECT_EQ(track.file, *c.track);
    EXPECT_TRUE(track.loop);
    EXPECT_FLOAT_EQ(track.volume, AudioManager::volumeBgMusic);
    EXPECT_EQ(AudioManager::_audioID, track.id);
    EXPECT_EQ(calls[calls.size() - 2].kind, "stopAll");

    // The scene changes at the next frame, through a 0.4 s fade.
    driver->advance(0.02);
    EXPECT_TRUE(inTransition());
    driver->advance(0.4);
    EXPECT_EQ(runningMarker(), c.opens);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, ChoosingALevel,
    ::testing::Values(LevelCase{0, "EasyScreen", "EasyScreenScene", "EASY",
                                &AudioManager::backgroundMusic, false, false},
                      LevelCase{1, "NormalScreen", "NormalScreenScene", "NORMAL",
                                &AudioManager::backgroundMusic2, false, false},
                      LevelCase{2, "HardlScreen", "HardlScreenScene", "LIST",
                                &AudioManager::backgroundMusic3, true, false},
                      LevelCase{3, "HardestScreen", "HardestScreenScene", "LIST",
                                &AudioManager::backgroundMusic4, false, true}),
    [](const ::testing::TestParamInfo<LevelCase>& c) { return std::string(c.param.screen); });

TEST_F(SelectionSceneTest, ALevelWhoseResourcesAreNotReadyShowsTheOverlayFor02Seconds) {
    // Easy, Normal and Hard in turn; Easy never waits.
    struct Case {
        int tag;
        bool waits;
    };
    for (Case c : {Case{0, false}, Case{1, true}, Case{2, true}, Case{3, true}}) {
        SCOPED_TRACE(c.tag);
        AudioManager::setSheetsLoaded(PlayMode::Normal, false);
        AudioManager::setSheetsLoaded(PlayMode::Hard, false);
        SelectionScene* s = enter();
        EXPECT_FALSE(s->loadingPicture()->isVisible());
        EXPECT_FALSE(s->loadingBackground()->isVisible());
        tapLevel(s, c.tag);
        // Nothing that stops actions holds the level back.
        s->stopAllActions();
        s->loadingPicture()->stopAllActions();
        EXPECT_EQ(s->loadingPicture()->isVisible(), c.waits);
        EXPECT_EQ(s->loadingBackground()->isVisible(), c.waits);
        driver->advance(0.02);
        EXPECT_EQ(inTransition(), !c.waits);
        if (c.waits) {
            driver->advance(0.14);
            EXPECT_FALSE(inTransition());
            driver->advance(0.08);
            EXPECT_TRUE(inTransition());
        }
        driver->advance(1.0);
        EXPECT_NE(layerOf<SelectionScene>(), s);
    }
}

TEST_F(SelectionSceneTest, WithMusicOffNoAudioIsStoppedOrStarted) {
    AudioManager::setMusic(false);
    AudioManager::setMusicTrack(7);
    for (int tag = 0; tag < 4; ++tag) {
        SCOPED_TRACE(tag);
        SelectionScene* s = enter();
        tapLevel(s, tag);
        std::vector<AudioCall> calls = driver->audioCalls();
        EXPECT_EQ(countKind(calls, "stopAll"), 0);
        EXPECT_EQ(countKind(calls, "play"), 2);  // the two clicks
        EXPECT_EQ(countPlays(calls, "Music/click.mp3"), 2);
        driver->advance(1.0);
    }
}

TEST_F(SelectionSceneTest, WithMusicOnButNoRecordedTrackEverythingStopsAndNothingStarts) {
    AudioManager::setMusicTrack(engine::Audio::kInvalidId);
    SelectionScene* s = enter();
    tapLevel(s, 1);
    std::vector<AudioCall> calls = driver->audioCalls();
    EXPECT_EQ(countKind(calls, "stopAll"), 1);
    EXPECT_EQ(countKind(calls, "play"), 2);
    EXPECT_EQ(AudioManager::_audioID, engine::Audio::kInvalidId);
}

TEST_F(SelectionSceneTest, StartsTheHomeTrackOnlyWhenMusicIsStoredOnAndNoneIsRecorded) {
    struct Case {
        bool stored;
        int id;
        int plays;
    };
    for (Case c : {Case{true, engine::Audio::kInvalidId, 1},
                   Case{false, engine::Audio::kInvalidId, 0}, Case{true, 30, 0}}) {
        SCOPED_TRACE(c.stored);
        engine::Preferences::instance().setBool("bMusic", c.stored);
        AudioManager::setMusicTrack(c.id);
        driver->audioCalls();
        startSelection();
        std::vector<AudioCall> calls = driver->audioCalls();
        ASSERT_EQ(countPlays(calls, AudioManager::backgroundMusic2), c.plays);
        if (c.plays) {
            EXPECT_TRUE(calls.back().loop);
            EXPECT_EQ(AudioManager::_audioID, calls.back().id);
        }
    }
}

TEST_F(SelectionSceneTest, HomeButtonGoesHomeThroughWhite) {
    enter();
    driver->tap(centreOf(driver->find("btnPlay")));
    EXPECT_EQ(countPlays(driver->audioCalls(), "Music/click.mp3"), 1);
    driver->advance(0.02);
    EXPECT_TRUE(inTransition());
    driver->advance(0.5);
    EXPECT_EQ(runningMarker(), "HOME");
}

// Running actions on the letters of a caption.
int letterActions(AnimatedBitmapLabel* label) {
    int n = 0;
    for (int i = 0; i < label->numLetters(); ++i)
        if (engine::Sprite* l = label->getLetter(i)) n += l->getNumberOfRunningActions();
    return n;
}

TEST_F(SelectionSceneTest, CaptionsReplayWhenThePacingSpriteWraps) {
    SelectionScene* s = startSelection();
    engine::Size v = engine::Stage::instance().getVisibleSize();
    AnimatedBitmapLabel* easy = s->labels()[0];
    AnimatedBitmapLabel* normal = s->labels()[1];
    AnimatedBitmapLabel* hardest = s->labels()[3];
    // Hardest swells at set-up: its letters keep their size until their turn comes.
    EXPECT_FLOAT_EQ(hardest->getLetter(hardest->numLetters() - 1)->getScale(), 1.0f);

    // First wrap after (W / 2) / 170 s.
    float first = v.width / 2 / SelectionScene::kTickSpeed;
    driver->advance(first - 0.1);
    EXPECT_GT(s->tickSprite()->getPositionX(), 0);
    EXPECT_EQ(letterActions(easy), 0);
    EXPECT_EQ(letterActions(normal), 0);
    EXPECT_EQ(letterActions(hardest), 0);

    driver->advance(0.12);
    float w = s->tickSprite()->getContentSize().width;
    // Placed past the right edge at the wrap, and moving on since.
    EXPECT_LE(s->tickSprite()->getPositionX(), v.width + w / 2);
    EXPECT_GT(s->tickSprite()->getPositionX(),
              v.width + w / 2 - SelectionScene::kTickSpeed * 0.12f);
    EXPECT_GT(letterActions(easy), 0);
    EXPECT_GT(letterActions(normal), 0);
    // On a replay Hardest swells in: letters waiting for their turn are at size 0.
    EXPECT_FLOAT_EQ(hardest->getLetter(hardest->numLetters() - 1)->getScale(), 0.0f);

    // The next wrap comes (W + w / 2) / 170 s later.
    driver->advance(3.0);
    EXPECT_EQ(letterActions(easy), 0);
    driver->advance((v.width + w / 2) / SelectionScene::kTickSpeed - 3.0 + 0.02);
    EXPECT_GT(letterActions(easy), 0);
}

}  // namespace
}  // namespace menustest
