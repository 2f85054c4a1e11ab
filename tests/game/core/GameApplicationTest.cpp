/*
 * Launches the game under a test driver and checks the state left by start-up, by the
 * drawing-surface setup and by moves to the background and back. A launching test prepares a
 * temporary asset folder, fills in the options, creates the driver and only then launches; after
 * that it moves time with advance() and looks at the Stage singleton, the scenes and the log. The
 * background tests share a fixture that adds two sounds and compares the audio calls recorded
 * since the previous look.
 */
#include <gtest/gtest.h>

#include <string>

#include "CoreFixtures.h"
#include "app/GameApplication.h"
#include "audio/AudioManager.h"
#include "engine/app/Stage.h"
#include "engine/audio/AudioPlayer.h"
#include "engine/testing/Driver.h"
#include "menus/LoadScene.h"
#include "services/ads/SdkApp.h"
#include "services/analytics/Analytics.h"

using namespace engine;
using coretest::TempDir;

namespace {

struct ScreenCase {
    const char* name;
    int frameWidth, frameHeight;
    // The design width stays 1334, so this is 1334 * frameHeight / frameWidth: 1334 * 1080 / 2340
    // gives 615.7 for the tall screen.
    float visibleHeight;
};

class LaunchOnScreens : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(LaunchOnScreens, ConfiguresTheViewAndShowsTheLoadingScene) {
    const ScreenCase& c = GetParam();
    // Declared before the driver so that it is destroyed after it, and the folder outlasts the
    // running game.
    TempDir assets;
    DriverOptions o;
    o.assetsDir = assets.path;
    o.frameWidth = c.frameWidth;
    o.frameHeight = c.frameHeight;
    o.frameInterval = 1.0 / 60;
    o.logToStderr = false;
    Driver driver(o);
    ASSERT_TRUE(driver.launch(std::make_unique<GameApplication>()));

    Stage& stage = Stage::instance();
    EXPECT_NEAR(stage.getVisibleSize().width, 1334, 0.01);
    EXPECT_NEAR(stage.getVisibleSize().height, c.visibleHeight, 1.0) << c.name;
    EXPECT_EQ(stage.getView()->getDesignResolutionSize(), Size(1334, 750));
    EXPECT_EQ(stage.getView()->policy(), ResolutionPolicy::FixedWidth);
    // Differs from the 1/60 given in the options, so an interval merely carried over from there
    // would fail.
    EXPECT_DOUBLE_EQ(stage.getAnimationInterval(), 0.02);
    EXPECT_FALSE(stage.isDisplayStats());
    driver.advance(0.02);
    EXPECT_EQ(driver.findAllOf<LoadScene>().size(), 1u);
    EXPECT_TRUE(driver.logContains("manifestPath=project.manifest"));
    // The asset folder is empty here, without a project.manifest; the test with a manifest expects
    // this line to be absent.
    EXPECT_TRUE(driver.logContains("Fail to update assets, step skipped."));
    EXPECT_NE(services::SdkApp::instance(), nullptr);
    EXPECT_TRUE(services::ads::isInitialized());
    EXPECT_TRUE(services::analytics::isInitialized());
}

// The names become part of the test names, where gtest takes only letters, digits and underscores,
// hence "19_5".
INSTANTIATE_TEST_SUITE_P(Screens, LaunchOnScreens,
                         ::testing::Values(ScreenCase{"wide16by9", 1920, 1080, 750.4f},
                                           ScreenCase{"tall19_5by9", 2340, 1080, 615.7f},
                                           ScreenCase{"tablet4by3", 1024, 768, 1000.5f}),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(GameApplication, HandsOverTheDrawingSurfaceAttributes) {
    GameApplication app;
    // Every value set here differs from the one expected below, so the checks pass only if
    // initGLContextAttrs() replaces all seven. The attributes are static and could otherwise hold
    // values from an earlier launch.
    Application::setSurfaceAttributes(SurfaceAttributes{1, 1, 1, 1, 1, 1, 4});
    app.initGLContextAttrs();
    const SurfaceAttributes& a = Application::surfaceAttributes();
    EXPECT_EQ(a.redBits, 8);
    EXPECT_EQ(a.greenBits, 8);
    EXPECT_EQ(a.blueBits, 8);
    EXPECT_EQ(a.alphaBits, 8);
    EXPECT_EQ(a.depthBits, 24);
    EXPECT_EQ(a.stencilBits, 8);
    EXPECT_EQ(a.multisamplingCount, 0);
}

TEST(GameApplication, LaunchWithoutNetworkStillShowsTheLoadingScene) {
    TempDir assets;
    // A manifest whose server refuses every connection.
    coretest::writeFile(assets / "project.manifest",
                        "{\"version\": \"1.0.0\", \"packageUrl\": \"http://127.0.0.1:9/u/\", "
                        "\"remoteManifestUrl\": \"http://127.0.0.1:9/u/project.manifest\", "
                        "\"remoteVersionUrl\": \"http://127.0.0.1:9/u/version.manifest\", "
                        "\"assets\": {}}");
    DriverOptions o;
    o.assetsDir = assets.path;
    o.logToStderr = false;
    Driver driver(o);
    ASSERT_TRUE(driver.launch(std::make_unique<GameApplication>()));
    // One second of driver time in 0.02 steps, after which there must still be exactly one loading
    // scene.
    for (int i = 0; i < 50; ++i) driver.advance(0.02);
    EXPECT_EQ(driver.findAllOf<LoadScene>().size(), 1u);
    EXPECT_FALSE(driver.logContains("Fail to update assets, step skipped."));
}

class BackgroundTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The contents are not real audio: the tests look at ids, states and recorded calls, not
        // at sound.
        coretest::writeFile(assets / "Music/normal.mp3", "fake");
        coretest::writeFile(assets / "Music/Speaker/english/CAT.mp3", "fake");
        DriverOptions o;
        o.assetsDir = assets.path;
        o.logToStderr = false;
        driver = std::make_unique<Driver>(o);
        ASSERT_TRUE(driver->launch(std::make_unique<GameApplication>()));
        driver->advance(0.1);
        music = Audio::play("Music/normal.mp3", true, 0.1f);
        name = Audio::play("Music/Speaker/english/CAT.mp3", false, 1.0f);
        // The tests read the sounds' states through these ids, so without valid ones their checks
        // would mean nothing.
        ASSERT_NE(music, Audio::kInvalidId);
        ASSERT_NE(name, Audio::kInvalidId);
        // Reads and drops the calls made by the launch and the two plays, so that each test's
        // first kinds() starts from an empty record.
        driver->audioCalls();
    }
    void TearDown() override {
        // The music switch is static and outlives the fixture; a test that turned it off would
        // otherwise affect the next one.
        AudioManager::setMusic(true);
        driver.reset();
    }
    // Reading uses up the record: a second call returns only what happened after the first, and
    // the tests' exact lists rely on that.
    std::vector<std::string> kinds() {
        std::vector<std::string> k;
        for (const AudioCall& c : driver->audioCalls()) k.push_back(c.kind);
        return k;
    }

    TempDir assets;
    std::unique_ptr<Driver> driver;
    int music = -1, name = -1;
};

TEST_F(BackgroundTest, BackgroundPausesEverythingAndStopsTheLoop) {
    driver->appEvent(Driver::AppEvent::Background);
    EXPECT_EQ(kinds(), std::vector<std::string>{"pauseAll"});
    EXPECT_FALSE(Stage::instance().isAnimating());
    EXPECT_EQ(Audio::state(music), AudioState::Paused);
    EXPECT_EQ(Audio::state(name), AudioState::Paused);
    // The loading scene does not move while the loop is stopped.
    LoadScene* scene = driver->findAllOf<LoadScene>().front();
    // Taken after the move to the background, so a whole second of driver time must leave it
    // unchanged.
    int step = scene->loadStep();
    driver->advance(1.0);
    EXPECT_EQ(scene->loadStep(), step);
}

TEST_F(BackgroundTest, ForegroundResumesOnlyWhileMusicIsOn) {
    // Set explicitly so that the first half does not depend on the switch's starting value.
    AudioManager::setMusic(true);
    driver->appEvent(Driver::AppEvent::Background);
    driver->appEvent(Driver::AppEvent::Foreground);
    EXPECT_EQ(kinds(), (std::vector<std::string>{"pauseAll", "resumeAll"}));
    EXPECT_TRUE(Stage::instance().isAnimating());
    EXPECT_EQ(Audio::state(music), AudioState::Playing);
    EXPECT_EQ(Audio::state(name), AudioState::Playing);

    // Both sounds are playing again at this point. The next kinds() also covers this call, so the
    // exact list shows that turning the switch off makes no recorded audio call by itself.
    AudioManager::setMusic(false);
    driver->appEvent(Driver::AppEvent::Background);
    driver->appEvent(Driver::AppEvent::Foreground);
    EXPECT_EQ(kinds(), std::vector<std::string>{"pauseAll"});
    // The switch governs only the sounds; the loop restarts either way.
    EXPECT_TRUE(Stage::instance().isAnimating());
    // A spoken name cut off by the switch stays paused.
    EXPECT_EQ(Audio::state(name), AudioState::Paused);
    EXPECT_EQ(Audio::state(music), AudioState::Paused);
}

}  // namespace
