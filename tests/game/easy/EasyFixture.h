#pragma once
// Runs Easy puzzles on the headless driver with the generated assets, a fresh process state
// (play order, guide flag, interstitial counter) and the sheets the loading scene loads.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ads/FirebaseAdMobManager.h"
#include "app/SceneNavigator.h"
#include "audio/AudioManager.h"
#include "core/GameManager.h"
#include "engine/app/Stage.h"
#include "engine/testing/Driver.h"
#include "localization/LanguageManager.h"
#include "menus/LoadScene.h"
#include "puzzles/EasyMode.h"
#include "services/ads/AdsStandIn.h"

namespace easytest {

inline std::string assetsDir() {
    return std::string(AP_BINARY_DIR) + "/assets";
}

class EasyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The ad stand-in moves only when told, so no ad outcome arrives on its own.
        services::ads::reset();
        services::ads::useManualClock(true);
        makeDriver(1334, 750);
        // No way out unless a test gives one.
        SceneNavigator::install(SceneNavigator());
    }
    void TearDown() override {
        SceneNavigator::install(SceneNavigator::game());
        driver.reset();
        FirebaseAdMobManager::destroyInstance();
        services::ads::reset();
        services::ads::useManualClock(false);
    }

    void makeDriver(int width, int height, uint32_t seed = 1) {
        driver.reset();
        ASSERT_TRUE(std::filesystem::exists(assetsDir() + "/EasyMode/choose_bg.png"))
            << "generate the assets into " << assetsDir();
        engine::DriverOptions o;
        o.assetsDir = assetsDir();
        o.frameWidth = width;
        o.frameHeight = height;
        o.seed = seed;
        o.logToStderr = false;
        driver = std::make_unique<engine::Driver>(o);

        AudioManager::playOrder(PlayMode::Easy) = {};
        AudioManager::setGuideEasy(true);
        AudioManager::setMusicTrack(-1);
        AudioManager::pickHardLevel(HardLevel::None);
        GameManager::getInstance()->setNumberOfInterstitialShow(0);
        LanguageManager::useLatinFonts();
        LanguageManager::getInstance()->readFile();

        // The sheets of the loading scene's first two ticks (frames, markers, buttons, balloons).
        engine::RefPtr<LoadScene> load = LoadScene::create();
        ASSERT_TRUE(load);
        load->loadNext(0);
        load->loadNext(0);
        driver->audioCalls();
    }

    EasyMode* start() {
        engine::RefPtr<engine::Scene> scene = EasyMode::createScene();
        if (!scene) return nullptr;
        driver->runScene(scene);
        return current();
    }

    // The EasyMode of the running scene (not of a transition), or null.
    EasyMode* current() const {
        engine::Scene* s = driver->runningScene();
        if (!s) return nullptr;
        for (const auto& child : s->getChildren())
            if (auto* e = dynamic_cast<EasyMode*>(child.get())) return e;
        return nullptr;
    }

    // Picks the piece up at its centre and lets it go at `to`.
    void dropPiece(engine::Sprite* piece, engine::Vec2 to) {
        driver->drag(piece->getPosition(), to, 0.2);
    }

    // Plays the puzzle to its end: the correct drop, then past the end timer and the buttons'
    // slide.
    void solve(EasyMode* easy) {
        dropPiece(easy->getAnswer(), easy->getShadow()->getPosition());
        driver->advance(easy->getContentSize().width / 170 + 4.0);
    }

    std::vector<engine::AudioCall> plays(const std::string& file) {
        std::vector<engine::AudioCall> out;
        for (const engine::AudioCall& c : calls)
            if (c.kind == "play" && c.file == file) out.push_back(c);
        return out;
    }
    void collectAudio() {
        for (const engine::AudioCall& c : driver->audioCalls()) calls.push_back(c);
    }

    std::unique_ptr<engine::Driver> driver;
    std::vector<engine::AudioCall> calls;
};

}  // namespace easytest
