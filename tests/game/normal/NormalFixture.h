#pragma once
// A stage with the generated assets, the loading scene's sheets, the current language's table
// and the ads stand-ins (manual clock, no delays), running a fresh Normal puzzle.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ads/FirebaseAdMobManager.h"
#include "ads/FirebaseAnalyticsManager.h"
#include "app/SceneNavigator.h"
#include "audio/AudioManager.h"
#include "core/GameManager.h"
#include "engine/app/Stage.h"
#include "engine/base/MainThread.h"
#include "engine/files/Files.h"
#include "engine/testing/Driver.h"
#include "localization/LanguageManager.h"
#include "puzzles/MainScene.h"
#include "services/ads/AdsStandIn.h"
#include "services/ads/SdkApp.h"
#include "services/analytics/Analytics.h"
#include "services/hostbridge/DesktopHost.h"
#include "services/hostbridge/StaticMethods.h"
#include "tests/support/AdsStandIns.h"
#include "tests/support/GameAssets.h"

namespace normaltest {

class NormalFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!testsupport::haveAssets()) GTEST_SKIP() << "no generated assets";
        // No way out unless a test gives one.
        SceneNavigator::install(SceneNavigator());
    }
    void TearDown() override {
        driver.reset();  // before the ad managers go, unlike the other fixtures
        testsupport::stopAdStandIns(driver);
        SceneNavigator::install(SceneNavigator::game());
        AudioManager::playOrder(PlayMode::Normal) = {};
    }

    // `shadowAssets` runs once the driver exists (tests that put bad files first).
    void boot(int frameW = 1334, int frameH = 750, const std::function<void()>& shadowAssets = {},
              uint32_t seed = 7) {
        testsupport::startAdStandIns();
        engine::DriverOptions o;
        o.assetsDir = testsupport::assetsDir();
        o.frameWidth = frameW;
        o.frameHeight = frameH;
        o.seed = seed;
        o.logToStderr = false;
        driver = std::make_unique<engine::Driver>(o);
        testsupport::setOnline(true);
        if (shadowAssets) shadowAssets();
        testsupport::loadSheets();
        LanguageManager::getInstance()->readFile();
        AudioManager::playOrder(PlayMode::Normal) = {};
        if (GameManager* gm = GameManager::getInstance()) gm->setNumberOfInterstitialShow(0);
        AudioManager::setVolume(1.0f);
    }

    MainScene* start(int frameW = 1334, int frameH = 750) {
        boot(frameW, frameH);
        return run();
    }

    MainScene* run() {
        driver->runScene(MainScene::createScene());
        frame();
        driver->audioCalls();
        return scene();
    }

    MainScene* scene() const {
        auto all = driver->findAllOf<MainScene>();
        return all.empty() ? nullptr : all.front();
    }

    void frame() {
        services::ads::advanceClock(0);
        driver->advance(0.02);
    }
    void advance(double seconds) {
        for (int n = static_cast<int>(seconds / 0.02 + 0.5); n > 0; --n) frame();
    }

    // Drags piece `piece` so that its centre is released at `to`.
    void dragPiece(engine::Sprite* piece, engine::Vec2 to) {
        engine::Vec2 from = piece->getPosition();
        driver->touch(engine::TouchPhase::Began, from);
        frame();
        driver->touch(engine::TouchPhase::Moved, (from + to) * 0.5f);
        frame();
        driver->touch(engine::TouchPhase::Moved, to);
        driver->touch(engine::TouchPhase::Ended, to);
    }

    // Places the first remaining piece on its own shadow, then lets the others settle.
    void placeNext(MainScene* s) {
        ASSERT_FALSE(s->getPieces().empty());
        dragPiece(s->getPieces()[0].get(), s->getShadows()[0]->getPosition());
        advance(0.8);
    }
    void solve(MainScene* s) {
        for (int k = 0; k < 3; ++k) placeNext(s);
    }

    std::vector<engine::AudioCall> plays() {
        std::vector<engine::AudioCall> out;
        for (const engine::AudioCall& c : driver->audioCalls())
            if (c.kind == "play") out.push_back(c);
        return out;
    }
    static int count(const std::vector<engine::AudioCall>& calls, const std::string& file) {
        return static_cast<int>(
            std::count_if(calls.begin(), calls.end(),
                          [&](const engine::AudioCall& c) { return c.file == file; }));
    }
    int logCount(const std::string& text) const {
        int n = 0;
        for (const std::string& l : driver->allLogLines())
            if (l.find(text) != std::string::npos) ++n;
        return n;
    }

    std::unique_ptr<engine::Driver> driver;
};

}  // namespace normaltest
