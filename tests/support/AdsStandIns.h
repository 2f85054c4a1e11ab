#pragma once
// The ads, analytics and host-part stand-ins as the program sets them up, for the game tests
// that run scenes: the ads stand-in on its manual clock with no delays, so a test decides when
// each ad outcome arrives.
#include "ads/FirebaseAdMobManager.h"
#include "ads/FirebaseAnalyticsManager.h"
#include "engine/base/MainThread.h"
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

// The host part answers connectivity, and the ad server is reachable, as `online` says.
inline void setOnline(bool online) {
    services::host::unregisterAll();
    services::host::registerDesktopHost(!online, services::analytics::recordHostCall);
    services::ads::setNetworkAvailable(online);
}

}  // namespace testsupport
