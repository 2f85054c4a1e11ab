// The more-games panel as the real home scene shows it, with the shipped list: what counts as a
// page shown and what counts as a tap on a game.
#include <gtest/gtest.h>

#include <algorithm>

#include "HomeFixtures.h"
#include "core/GameEvents.h"
#include "engine/events/EventDispatcher.h"
#include "engine/storage/Preferences.h"
#include "engine/ui/PageView.h"
#include "localization/LanguageChoose.h"
#include "menus/HomeScene.h"
#include "publisher/InfoHome.h"
#include "publisher/MoreGamePanel.h"

using namespace engine;

namespace {

class HomeMoreGamesTest : public hometest::StageTest {
  protected:
    void showHome() {
        driver->runScene(HomeScene::createScene());
        driver->advance(1.0);
    }
    HomeScene* home() {
        auto homes = driver->findAllOf<HomeScene>();
        return homes.empty() ? nullptr : homes.front();
    }
    MoreGamePanel* panel() {
        auto panels = driver->findAllOf<MoreGamePanel>();
        return panels.empty() ? nullptr : panels.front();
    }
    void tap(Node* n) {
        driver->tap(centre(n));
        driver->advance(0.1);
    }
    // The game on the first page, as the shipped list and its weights order it.
    std::string firstGame() {
        MoreGamePanel* p = panel();
        if (!p || p->getItems().empty()) {
            ADD_FAILURE() << "no games on the home scene's panel";
            return "";
        }
        return p->getItems().front().name;
    }
    int weight(const std::string& name) { return driver->prefs().getInt(name); }
    int shown(const std::string& name) {
        const std::string line = "GAME IS SHOWING : " + name;
        const auto& lines = driver->allLogLines();
        return int(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find(line) != std::string::npos;
        }));
    }
    // Opens a popup from the settings panel and closes it again into a new home scene.
    void popupAndBack(bool language) {
        HomeScene* h = home();
        ASSERT_NE(h, nullptr);
        tap(h->getSettingButton());
        driver->advance(0.6);
        h = home();
        ASSERT_NE(h, nullptr);
        tap(language ? h->getLanguageButton() : h->getInfoButton());
        driver->advance(0.5);
        if (language) {
            auto popups = driver->findAllOf<LanguageChoose>();
            ASSERT_FALSE(popups.empty());
            tap(popups.front()->getCloseButton());
        } else {
            ASSERT_FALSE(driver->findAllOf<InfoHome>().empty());
            driver->tap(Vec2(5, 5));  // beside the popup
        }
        driver->advance(1.0);
        ASSERT_NE(home(), nullptr);
        ASSERT_TRUE(driver->findAllOf<LanguageChoose>().empty());
        ASSERT_TRUE(driver->findAllOf<InfoHome>().empty());
    }
};

TEST_F(HomeMoreGamesTest, TheFirstPageCountsOncePerHomeSceneShownNotOncePerPopupClosed) {
    showHome();
    const std::string first = firstGame();
    const int start = driver->prefs().getInt(first) + 2;  // its weight before it was shown
    EXPECT_EQ(shown(first), 1);
    EXPECT_EQ(weight(first), start - 2);

    popupAndBack(false);
    popupAndBack(true);
    EXPECT_EQ(firstGame(), first);
    EXPECT_EQ(shown(first), 1) << "a popup closing rebuilds the home scene but shows no page";
    EXPECT_EQ(weight(first), start - 2);

    // Back from elsewhere (the level selection creates it the same way) the home scene is
    // shown again, and its first page with it.
    showHome();
    EXPECT_EQ(shown(first), 2);
    EXPECT_EQ(weight(first), start - 4);
}

TEST_F(HomeMoreGamesTest, AHomeSceneBuiltButNeverShownCountsNoPage) {
    showHome();
    const std::string first = firstGame();
    const int after = weight(first);
    ASSERT_EQ(shown(first), 1);
    // Built (as a scene change would build it) and dropped before it reaches the stage.
    for (int i = 0; i < 3; ++i) ASSERT_NE(HomeScene::createScene(), nullptr);
    driver->advance(0.5);
    EXPECT_EQ(shown(first), 1);
    EXPECT_EQ(weight(first), after);
    // Built now and shown a little later: it counts when it is on the screen.
    RefPtr<Scene> later = HomeScene::createScene();
    driver->advance(0.5);
    EXPECT_EQ(shown(first), 1);
    driver->runScene(later);
    driver->advance(0.1);
    EXPECT_EQ(shown(first), 2);
    EXPECT_EQ(weight(first), after - 2);
}

TEST_F(HomeMoreGamesTest, ATapOnAGameIsChargedOnlyWhenTheGateIsPassedAndTheStoreOpens) {
    int clicks = 0;
    Stage::instance().getEventDispatcher().addCustomListener(kMoreGameClickEvent,
                                                             [&clicks](CustomEvent&) { ++clicks; });
    showHome();
    const std::string first = firstGame();
    const int before = weight(first);
    ASSERT_GT(before, 20);
    MoreGamePanel* p = panel();
    ASSERT_NE(p, nullptr);
    Node* card = p->getPageView()->getPages().at(0).get();

    // A child's tap that ends at a closed gate changes nothing.
    tap(card);
    ASSERT_NE(ParentGate::current(), nullptr);
    EXPECT_EQ(weight(first), before);
    EXPECT_EQ(clicks, 0);
    ParentGate::current()->close();
    driver->advance(0.1);
    EXPECT_EQ(weight(first), before);
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(driver->logContains("CLICKED GAME : " + first));
    EXPECT_TRUE(driver->platform().openedUrls().empty());

    // A grown-up passes it: the store opens and the tap is charged once.
    tap(card);
    ASSERT_TRUE(passGate());
    driver->advance(0.1);
    ASSERT_EQ(driver->platform().openedUrls().size(), 1u);
    EXPECT_EQ(driver->platform().openedUrls()[0].rfind("market://details?id=", 0), 0u);
    EXPECT_EQ(weight(first), before - 20);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(driver->logContains("HandleClickGame CALLED - CLICKED GAME : " + first));
}

}  // namespace
