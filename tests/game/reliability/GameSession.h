#pragma once
// The whole game in-process, as the program runs it: the ads, analytics and host-part
// stand-ins set up the way the desktop program sets them, the scene flow connected, the
// application launched on a headless driver, and the loading scene run through to the home
// scene. The publisher's server and the update server are a closed local port, so nothing
// leaves the machine. Used by the asset-family, secrets, monkey and soak runs.
#include <cstdlib>
#include <memory>
#include <string>

#include "BuildSettings.h"
#include "ads/FirebaseAdMobManager.h"
#include "ads/FirebaseAnalyticsManager.h"
#include "app/GameApplication.h"
#include "app/SceneNavigator.h"
#include "audio/AudioManager.h"
#include "core/GameManager.h"
#include "engine/app/Stage.h"
#include "engine/base/MainThread.h"
#include "engine/testing/Driver.h"
#include "menus/HomeScene.h"
#include "menus/LoadScene.h"
#include "publisher/ParentGate.h"
#include "services/ads/AdsStandIn.h"
#include "services/analytics/Analytics.h"
#include "services/hostbridge/DesktopHost.h"
#include "services/hostbridge/StaticMethods.h"

namespace reliability {

struct SessionOptions {
    std::string assetsDir = std::string(AP_BINARY_DIR) + "/assets";
    std::string dataDir;  // empty: a fresh temporary folder
    int frameWidth = 1334;
    int frameHeight = 750;
    uint32_t seed = 1;
    std::string language = "en";
    bool logToStderr = false;
    // The ads stand-in on its own thread (true) or on a clock moved with the frames.
    bool threadedAds = false;
};

class GameSession {
  public:
    explicit GameSession(SessionOptions o = {}) : options_(std::move(o)) {
        namespace ads = ::services::ads;
        ads::reset();
        ads::useManualClock(!options_.threadedAds);
        ads::setDelays({0.02, 0.06, 0.02, 0.0});
        ads::setFillMode(ads::FillMode::Fill);
        ads::setNetworkAvailable(true);
        ::services::analytics::reset();
        engine::drainMainThreadQueue();
        FirebaseAdMobManager::destroyInstance();
        FirebaseAnalyticsManager::destroyInstance();
        ::services::host::unregisterAll();
        ::services::host::registerDesktopHost(false, ::services::analytics::recordHostCall);

        engine::DriverOptions d;
        d.assetsDir = options_.assetsDir;
        d.dataDir = options_.dataDir;
        d.frameWidth = options_.frameWidth;
        d.frameHeight = options_.frameHeight;
        d.seed = options_.seed;
        d.language = options_.language;
        d.logToStderr = options_.logToStderr;
        driver_ = std::make_unique<engine::Driver>(d);
        // The publisher's files come from a port where nobody listens: refused at once.
        GameManager::setPublisherServer("http://127.0.0.1:9");
        // The game boots as the program boots it: every hand-over leads where it does in play.
        SceneNavigator::install(SceneNavigator::game());
    }
    ~GameSession() {
        namespace ads = ::services::ads;
        ads::reset();
        engine::drainMainThreadQueue();
        FirebaseAdMobManager::destroyInstance();
        FirebaseAnalyticsManager::destroyInstance();
        driver_.reset();
        ::services::host::unregisterAll();
        ads::useManualClock(false);
        GameManager::setPublisherServer(ap::settings::publisherServer);
    }
    GameSession(const GameSession&) = delete;
    GameSession& operator=(const GameSession&) = delete;

    engine::Driver& driver() { return *driver_; }

    // Launches the application and runs the loading scene until another scene replaced it.
    bool launch(double maxSeconds = 15) {
        if (!driver_->launch(std::make_unique<GameApplication>())) return false;
        for (double t = 0; t < maxSeconds; t += 0.1) {
            advance(0.1);
            if (driver_->findAllOf<LoadScene>().empty() &&
                !engine::Stage::instance().isInTransition())
                return true;
        }
        return false;
    }

    // Frames, with the ads stand-in's clock moved along when it is not on its own thread.
    void advance(double seconds) {
        const double step = 0.02;
        for (double done = 0; done + 1e-9 < seconds; done += step) {
            driver_->advance(step);
            if (!options_.threadedAds) ::services::ads::advanceClock(step);
        }
    }

  private:
    SessionOptions options_;
    std::unique_ptr<engine::Driver> driver_;
};

}  // namespace reliability
