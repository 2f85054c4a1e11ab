#pragma once
// A stage with the ads, analytics and host-part stand-ins, as the program sets them up. The
// ads stand-in runs on its manual clock with no delays: each frame() first lets it do the
// work that is due (on this thread, as its own thread would), then runs one stage frame.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ads/AdsScene.h"
#include "ads/FirebaseAdMobManager.h"
#include "ads/FirebaseAnalyticsManager.h"
#include "audio/AudioManager.h"
#include "core/GameEvents.h"
#include "core/GameManager.h"
#include "engine/app/Stage.h"
#include "engine/base/MainThread.h"
#include "engine/testing/Driver.h"
#include "services/ads/AdsStandIn.h"
#include "services/ads/SdkApp.h"
#include "services/analytics/Analytics.h"
#include "services/hostbridge/DesktopHost.h"
#include "services/hostbridge/StaticMethods.h"
#include "tests/support/AdsStandIns.h"

namespace adstest {

struct Heard {
    std::string name;
    std::string data;
    bool hasData = false;
};

class AdsFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        testsupport::startAdStandIns();
        engine::DriverOptions o;
        o.logToStderr = false;
        driver = std::make_unique<engine::Driver>(o);
        setOnline(true);
        for (const char* name : {kInterstialEvent, kRewardedVideoEvent, kAdmobTurnOffSoundEvent})
            engine::Stage::instance().getEventDispatcher().addCustomListener(
                name, [this](engine::CustomEvent& e) {
                    heard.push_back({e.name, e.data, e.hasData});
                });
        AudioManager::setMusic(true);
    }

    void TearDown() override {
        testsupport::stopAdStandIns(driver);
        AudioManager::setMusic(true);
    }

    void setOnline(bool online) { testsupport::setOnline(online); }

    // An ad-aware layer on the stage, set up as the derived scenes do it.
    AdsScene* startAdsScene() {
        engine::RefPtr<engine::Scene> scene = engine::Scene::create();
        engine::RefPtr<AdsScene> layer = AdsScene::create();
        layer->initAdsScene();
        scene->addChild(layer);
        driver->runScene(scene);
        return layer.get();
    }

    void frame() {
        services::ads::advanceClock(0);
        driver->advance(0.02);
    }
    // Frames until `done` holds, at most `limit`; true when it held.
    template <typename F>
    bool framesUntil(F done, int limit = 200) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            frame();
        }
        return done();
    }

    FirebaseAdMobManager* ads() { return FirebaseAdMobManager::getInstance(); }

    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const Heard& h : heard) out.push_back(h.name);
        return out;
    }

    int logCount(const std::string& text) const {
        int n = 0;
        for (const std::string& l : driver->allLogLines())
            if (l.find(text) != std::string::npos) ++n;
        return n;
    }

    std::vector<std::string> hostMethods() const {
        std::vector<std::string> out;
        for (const auto& c : services::analytics::hostCalls()) out.push_back(c.method);
        return out;
    }

    std::unique_ptr<engine::Driver> driver;
    std::vector<Heard> heard;
};

}  // namespace adstest
