/*
 * Checks which scene each hand-over leads to. The parameterised suite builds every listed kind
 * through the game's own navigator, with real sheets and language data loaded first, and compares
 * the type of the scene's first child. The last test swaps the shared navigator for an empty one
 * and puts the game's routes back.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/SceneNavigator.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/testing/Driver.h"
#include "localization/LanguageManager.h"
#include "tests/support/GameAssets.h"

using namespace engine;

namespace {

struct Route {
    SceneKind kind;
    const char* layer;  // the type of the scene's layer
};

class SceneNavigatorTest : public ::testing::TestWithParam<Route> {
  protected:
    void SetUp() override {
        // A skip here leaves the driver null; TearDown still runs, and resetting a null pointer
        // does nothing.
        if (!testsupport::haveAssets()) GTEST_SKIP() << "no generated assets";
        driver = std::make_unique<Driver>(testsupport::quietOptions());
        testsupport::loadSheets();
        FrameCache::instance().addSpriteFramesWithFile("HardMode/animalcut1.plist",
                                                       "HardMode/animalcut1.pvr.ccz");
        LanguageManager::getInstance()->readFile();
    }
    void TearDown() override {
        SceneNavigator::install(SceneNavigator::game());
        driver.reset();
    }
    std::unique_ptr<Driver> driver;
};

// Each hand-over of the game opens the scene a player sees there.
TEST_P(SceneNavigatorTest, TheGameRoutesEachKindToItsScene) {
    RefPtr<Scene> scene = SceneNavigator::game().create(GetParam().kind);
    ASSERT_NE(scene, nullptr);
    ASSERT_FALSE(scene->getChildren().empty());
    EXPECT_EQ(scene->getChildren().front()->typeName(), GetParam().layer);
}

// AfterLoading and Home are separate kinds that both open HomeScene, which is why the loading
// tests can reroute one and leave the other alone.
INSTANTIATE_TEST_SUITE_P(Kinds, SceneNavigatorTest,
                         ::testing::Values(Route{SceneKind::AfterLoading, "HomeScene"},
                                           Route{SceneKind::Home, "HomeScene"},
                                           Route{SceneKind::Selection, "SelectionScene"},
                                           Route{SceneKind::Easy, "EasyMode"},
                                           Route{SceneKind::Normal, "MainScene"},
                                           Route{SceneKind::AnimalList, "ListAnimalScene"},
                                           Route{SceneKind::Hard, "HardMode"}));

// Until a host installs another, the scenes hand over as the game does; an installed
// navigator replaces every route, and one without a route gives no scene.
TEST(SceneNavigatorRoutes, InstallReplacesTheRoutesAndAnEmptyOneLeadsNowhere) {
    // Needs the game's routes in place, so tests that ran earlier must have restored them.
    EXPECT_TRUE(SceneNavigator::current().route(SceneKind::Home));
    SceneNavigator none;
    SceneNavigator::install(none);
    // Count marks the end of the kinds and is not one itself, so the loop stops before it.
    for (int k = 0; k < static_cast<int>(SceneKind::Count); ++k) {
        EXPECT_FALSE(SceneNavigator::current().route(static_cast<SceneKind>(k))) << k;
        EXPECT_EQ(SceneNavigator::current().create(static_cast<SceneKind>(k)), nullptr) << k;
    }
    // There is no fixture to clean up here, so the shared navigator is restored by hand.
    SceneNavigator::install(SceneNavigator::game());
    EXPECT_TRUE(SceneNavigator::current().route(SceneKind::Hard));
}

}  // namespace
