/*
 * Runs the loading scene on a simulated clock and checks its layout, its five loading ticks, the
 * animation that follows and the change to the next scene. The fixture writes a few small
 * pictures, starts the driver and registers a builder for the AfterLoading scene that counts its
 * calls. Tests advance the driver by chosen times and then inspect nodes, recorded audio calls,
 * caches and the log. The last two suites check the density factor by itself and the scale the
 * loading picture gets from it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "BuildSettings.h"
#include "CoreFixtures.h"
#include "app/SceneNavigator.h"
#include "engine/app/Stage.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/TextureCache.h"
#include "engine/testing/Driver.h"
#include "engine/ui/RadialProgress.h"
#include "menus/LoadScene.h"

using namespace engine;
using coretest::TempDir;

namespace {

// A sheet with a single 8 by 8 frame, cat.png, which covers the whole of the Animal3.png written
// below. Frame size and picture size have to agree if either is changed.
const char* const kFrameList =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<plist version=\"1.0\"><dict><key>frames</key><dict>"
    "<key>cat.png</key><dict><key>frame</key><string>{{0,0},{8,8}}</string>"
    "<key>offset</key><string>{0,0}</string><key>rotated</key><false/>"
    "<key>sourceSize</key><string>{8,8}</string></dict></dict>"
    "<key>metadata</key><dict><key>format</key><integer>2</integer>"
    "<key>textureFileName</key><string>Animal3.png</string></dict></dict></plist>\n";

// Writes the pictures the loading scene shows and a few of the files it preloads.
void writeLoadAssets(const TempDir& assets) {
    coretest::writePng(assets / "Home/white.png", 16, 16, {255, 255, 255, 255});
    coretest::writePng(assets / "Home/loading.png", 200, 60, {40, 120, 220, 255});
    coretest::writePng(assets / "Home/loadingImg.png", 300, 300, {250, 170, 30, 255});
    coretest::writePng(assets / "Praticle/particle_texture.png", 8, 8, {255, 255, 255, 255});
    coretest::writePng(assets / "Par2/texture.png", 8, 8, {255, 255, 255, 255});
    coretest::writePng(assets / "NormalMode/Animal/Animal3.png", 8, 8, {255, 0, 0, 255});
    coretest::writeFile(assets / "NormalMode/Animal/Animal3.plist", kFrameList);
}

class LoadSceneTest : public ::testing::Test {
  protected:
    void SetUp() override {
        writeLoadAssets(assets);
        DriverOptions o;
        o.assetsDir = assets.path;
        o.logToStderr = false;
        driver = std::make_unique<Driver>(o);
        // The builder captures this fixture, so it must not stay registered after the test.
        // TearDown installs the game's navigator again for that reason.
        SceneNavigator::current().set(SceneKind::AfterLoading, [this] {
            ++nextBuilt;
            RefPtr<Scene> s = Scene::create();
            s->setName("next");
            return s;
        });
    }
    void TearDown() override {
        SceneNavigator::install(SceneNavigator::game());
        driver.reset();
    }

    // Creates the scene and returns the LoadScene node found in it, or null if there is none. The
    // loading ticks need advance() calls, so right after this the ring still shows 0.
    LoadScene* start() {
        driver->runScene(LoadScene::createScene());
        return driver->findAllOf<LoadScene>().empty() ? nullptr
                                                      : driver->findAllOf<LoadScene>().front();
    }
    RadialProgress* ring() const {
        auto rings = driver->findAllOf<RadialProgress>();
        return rings.empty() ? nullptr : rings.front();
    }

    TempDir assets;
    std::unique_ptr<Driver> driver;
    int nextBuilt = 0;
};

TEST_F(LoadSceneTest, SetUpPlacesBackdropPictureAndRing) {
    LoadScene* scene = start();
    ASSERT_NE(scene, nullptr);
    // The LoadScene is the running scene's one child, and its own three children are the backdrop,
    // the loading picture and the ring, in drawing order. Other tests reach the picture as child 1
    // and rely on that order.
    ASSERT_EQ(driver->runningScene()->getChildrenCount(), 1);
    ASSERT_EQ(scene->getChildrenCount(), 3);
    Size visible = Stage::instance().getVisibleSize();
    const auto& children = scene->getChildren();
    Rect bg = children[0]->getBoundingBox();
    EXPECT_NEAR(bg.size.width, visible.width, 0.01);
    EXPECT_NEAR(bg.size.height, visible.height, 0.01);
    EXPECT_NEAR(bg.origin.x, 0, 0.01);
    EXPECT_NEAR(bg.origin.y, 0, 0.01);

    RadialProgress* r = ring();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(children[2].get(), r);  // drawn on top of the loading picture
    EXPECT_FLOAT_EQ(r->getRotation(), 180);
    EXPECT_FLOAT_EQ(r->getPercentage(), 0);
    // The ring takes 40% of the visible width whatever its picture's size: 0.4 * 1334 = 533.6,
    // which for a 300 pixel picture is a scale of about 1.7787.
    EXPECT_NEAR(r->getContentSize().width * r->getScale(), 0.4f * visible.width, 0.01);
    EXPECT_EQ(r->getPosition(), Vec2(visible.width / 2, visible.height / 2));
    // dpi 320 on a 1334 wide view: f = 1, below the ring's scale of 0.4 * 1334 / 300.
    EXPECT_FLOAT_EQ(children[1]->getScale(), 1.0f);
}

TEST_F(LoadSceneTest, TicksShowTheRingSteps) {
    LoadScene* scene = start();
    ASSERT_NE(scene, nullptr);
    struct Change {
        double time;
        int step;
        float percent;
    };
    std::vector<Change> seen;
    int lastStep = 0;
    double tickPreloads = -1;
    std::vector<std::string> preloads;
    // Twenty frames of 0.02 s cover 0.4 s, twice the time the five ticks may take, so a sixth step
    // would also be seen.
    for (int frame = 0; frame < 20; ++frame) {
        driver->advance(0.02);
        // Called once per frame and added up, so the total of 37 checked below holds only if each
        // recorded call is handed over once.
        for (const AudioCall& c : driver->audioCalls()) {
            if (c.kind != "preload") continue;
            preloads.push_back(c.file);
            tickPreloads = c.time;
        }
        // The step is sampled once per frame. Two steps inside one frame would show as a single
        // change, and the count of five would then fail.
        if (scene->loadStep() != lastStep) {
            lastStep = scene->loadStep();
            RadialProgress* r = ring();
            ASSERT_NE(r, nullptr);
            seen.push_back({driver->time(), lastStep, r->getPercentage()});
        }
    }
    ASSERT_EQ(seen.size(), 5u);
    // The ring shows 0 after the first step and 100 after the fifth. Position i holds the value
    // for loadStep() i + 1, because the step is already raised when it is read here.
    const float expected[] = {0, 60, 80, 90, 100};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(seen[i].step, int(i) + 1);
        EXPECT_FLOAT_EQ(seen[i].percent, expected[i]) << "tick " << i;
    }
    // Ticks 0.033 s apart land on frames of 0.02 s: never the same frame, never more than two
    // frames apart, five of them within 0.2 s.
    for (size_t i = 1; i < 5; ++i) {
        double gap = seen[i].time - seen[i - 1].time;
        EXPECT_GE(gap, 0.02 - 1e-9);
        EXPECT_LE(gap, 0.04 + 1e-9);
    }
    EXPECT_LE(seen[4].time, 0.2 + 1e-9);
    EXPECT_EQ(scene->loadStep(), 5);

    // Tick 1 preloads the 35 animal sounds in order and then the two effects.
    ASSERT_EQ(preloads.size(), 37u);
    EXPECT_EQ(preloads.front(), "Music/CarSound/ANT.mp3");
    EXPECT_EQ(preloads[12], "Music/CarSound/DOPHIL.mp3");
    EXPECT_EQ(preloads[26], "Music/CarSound/PENGUINS.mp3");
    EXPECT_EQ(preloads[34], "Music/CarSound/ZEBRA.mp3");
    EXPECT_EQ(preloads[35], "Music/magic6.mp3");
    EXPECT_EQ(preloads[36], "Music/magic1.mp3");
    // Ticks are counted from 0, so tick 1 is the change stored in seen[1], the one that leaves
    // loadStep() at 2. All the sounds are requested there and none in a later tick, as
    // tickPreloads keeps the time of the last call.
    EXPECT_NEAR(tickPreloads, seen[1].time, 1e-9);
}

TEST_F(LoadSceneTest, FirstTickLoadsSheetsTexturesAndTheArchiveKey) {
    start();
    // With ticks 0.033 s apart, 0.06 s takes in the first one and ends before the second is due at
    // 0.066 s.
    driver->advance(0.06);
    TextureCache& textures = TextureCache::instance();
    ASSERT_TRUE(textures.hasArchiveKey());
    // The settings hold the key as four hexadecimal texts, and each must arrive in the cache as
    // one 32-bit word in the same position.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(textures.archiveKey()[i],
                  uint32_t(std::strtoul(ap::settings::textureKey[i], nullptr, 16)));
    EXPECT_NE(textures.getTextureForKey("Praticle/particle_texture.png"), nullptr);
    EXPECT_NE(textures.getTextureForKey("Par2/texture.png"), nullptr);
    EXPECT_TRUE(
        FrameCache::instance().isSpriteFramesWithFileLoaded("NormalMode/Animal/Animal3.plist"));
    EXPECT_NE(FrameCache::instance().getSpriteFrameByName("cat.png"), nullptr);
    // Missing sheets are the engine's to report; the scene carries on.
    EXPECT_TRUE(driver->logContains("HardMode/animalcut1.plist"));
}

// Once the fifth tick is done the ring grows to a scale of 5 while it and the picture fade out
// within a second. The next scene is built later, between 2.1 s (0.2 + 1.0 + 0.9) and 2.3 s after
// the start, and the fade to it is over within another 0.5 s.
TEST_F(LoadSceneTest, ExitRunsOneSecondThenFadesToTheNextScene) {
    LoadScene* scene = start();
    driver->advance(0.2);  // the five ticks
    ASSERT_EQ(scene->loadStep(), 5);
    RadialProgress* r = ring();
    Node* picture = scene->getChildren()[1].get();
    float startScale = r->getScale();
    driver->advance(1.0);
    EXPECT_NEAR(r->getScale(), 5.0f, 0.01f);
    EXPECT_EQ(r->getOpacity(), 0);
    EXPECT_EQ(picture->getOpacity(), 0);
    EXPECT_GT(r->getScale(), startScale);
    EXPECT_EQ(nextBuilt, 0);
    driver->advance(0.9);
    EXPECT_EQ(nextBuilt, 0);
    driver->advance(0.2);
    EXPECT_EQ(nextBuilt, 1);
    EXPECT_TRUE(Stage::instance().isInTransition());
    driver->advance(0.5);
    EXPECT_FALSE(Stage::instance().isInTransition());
    ASSERT_NE(driver->runningScene(), nullptr);
    EXPECT_EQ(driver->runningScene()->getName(), "next");
    // A further two seconds would expose a timer or action that asks for the next scene again.
    driver->advance(2.0);
    EXPECT_EQ(nextBuilt, 1);
}

TEST_F(LoadSceneTest, WithoutANextSceneItLogsAndStays) {
    // A null builder takes back the one SetUp registered. The 3 s that follow lie well past the
    // 2.3 s by which the change would have happened.
    SceneNavigator::current().set(SceneKind::AfterLoading, nullptr);
    start();
    Scene* first = driver->runningScene();
    driver->advance(3.0);
    EXPECT_EQ(driver->runningScene(), first);
    EXPECT_TRUE(driver->logContains("LoadScene: no scene to go to after loading"));
}

TEST_F(LoadSceneTest, MissingPicturesStillGiveTheScene) {
    // Takes away all three pictures of the loading scene before it is created. The scene must
    // still be built, run its steps and move on.
    std::filesystem::remove_all(assets / "Home");
    LoadScene* scene = start();
    ASSERT_NE(scene, nullptr);
    driver->advance(2.5);
    EXPECT_EQ(nextBuilt, 1);
}

// Density and view width both count. At 160 dpi the factor is 0.6, 0.72 and 1.2 for widths 600,
// 1000 and 2000; at width 1334 it is 0.9, 1.0 and 1.25 for 240, 320 and 400 dpi.
struct DensityCase {
    int dpi;
    float width;
    float factor;
};

class DensityFactor : public ::testing::TestWithParam<DensityCase> {};

TEST_P(DensityFactor, MatchesTheExamples) {
    EXPECT_NEAR(LoadScene::densityFactor(GetParam().dpi, GetParam().width), GetParam().factor,
                1e-5);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DensityFactor,
    ::testing::Values(DensityCase{160, 1000, 0.72f}, DensityCase{480, 2000, 1.5f},
                      DensityCase{160, 600, 0.6f}, DensityCase{160, 2000, 1.2f},
                      DensityCase{320, 1334, 1.0f}, DensityCase{240, 1334, 0.9f},
                      DensityCase{400, 1334, 1.25f}));

// ringPixels is the side of the square ring picture. A larger one needs a smaller ring scale to
// fill 40% of the width, which is how a case makes the ring the limit instead of the density.
struct PictureScaleCase {
    int dpi;
    int ringPixels;
    float pictureScale;
};

class LoadingPictureScale : public ::testing::TestWithParam<PictureScaleCase> {};

TEST_P(LoadingPictureScale, IsTheSmallerOfDensityAndRing) {
    TempDir assets;
    writeLoadAssets(assets);
    const PictureScaleCase& c = GetParam();
    // Overwrites the 300 pixel picture that writeLoadAssets() has just written, so it has to come
    // after that call and before the scene is created.
    coretest::writePng(assets / "Home/loadingImg.png", c.ringPixels, c.ringPixels,
                       {250, 170, 30, 255});
    DriverOptions o;
    o.assetsDir = assets.path;
    o.logToStderr = false;
    o.dpi = c.dpi;
    // Declared after the temporary folder, so it is destroyed first and the files outlive the
    // engine that uses them.
    Driver driver(o);
    driver.runScene(LoadScene::createScene());
    LoadScene* scene = driver.findAllOf<LoadScene>().front();
    EXPECT_NEAR(scene->getChildren()[1]->getScale(), c.pictureScale, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadingPictureScale,
                         ::testing::Values(
                             // f = 0.72 against a ring scale of 1.7787
                             PictureScaleCase{120, 300, 0.72f},
                             // f = 1 against a ring scale of 0.4 * 1334 / 1000
                             PictureScaleCase{320, 1000, 0.5336f},
                             // f = 1.5 against 1.7787
                             PictureScaleCase{480, 300, 1.5f}));

}  // namespace
