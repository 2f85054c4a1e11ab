#pragma once
// The ads, analytics and host-part stand-ins as the program sets them up, for the game tests
// that run scenes: the ads stand-in on its manual clock with no delays, so a test decides when
// each ad outcome arrives.
#include <memory>

#include "ads/FirebaseAdMobManager.h"
#include "ads/FirebaseAnalyticsManager.h"
#include "engine/base/MainThread.h"
#include "engine/testing/Driver.h"
#include "services/ads/AdsStandIn.h"
#include "services/ads/SdkApp.h"
#include "services/analytics/Analytics.h"
#include "services/hostbridge/DesktopHost.h"
#include "services/hostbridge/StaticMethods.h"

namespace testsupport {

// Fresh stand-ins and no game-side ad or analytics managers left from an earlier test.
inline void startAdStandIns() {
    services::ads::reset();
    services::ads::useManualClock(true);
    services::ads::setDelays({0, 0, 0, 0});
    services::ads::initialize(*services::SdkApp::create());
    services::analytics::reset();
    engine::drainMainThreadQueue();
    FirebaseAdMobManager::destroyInstance();
    FirebaseAnalyticsManager::destroyInstance();
}

// The end of a test: queued ad work dropped, the managers gone, then the stage (`driver`),
// then the host part; the ads stand-in back on its own clock.
inline void stopAdStandIns(std::unique_ptr<engine::Driver>& driver) {
    services::ads::reset();
    engine::drainMainThreadQueue();
    FirebaseAdMobManager::destroyInstance();
    FirebaseAnalyticsManager::destroyInstance();
    driver.reset();
    services::host::unregisterAll();
    services::ads::useManualClock(false);
}

// The host part answers connectivity, and the ad server is reachable, as `online` says.
inline void setOnline(bool online) {
    services::host::unregisterAll();
    services::host::registerDesktopHost(!online, services::analytics::recordHostCall);
    services::ads::setNetworkAvailable(online);
}

}  // namespace testsupport
