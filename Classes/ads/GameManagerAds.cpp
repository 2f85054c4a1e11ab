// GameManager's side of ads and analytics: starting both services, the interstitial request
// that every pacing point makes, banners (none are shown) and the analytics forwarding.
#include <cstdio>

#include "FirebaseAdMobManager.h"
#include "FirebaseAnalyticsManager.h"
#include "NativeBridge.h"
#include "core/GameEvents.h"
#include "core/GameManager.h"
#include "engine/app/Stage.h"
#include "engine/base/Log.h"

using namespace engine;

void GameManager::initFirebase() {
    engine::log("initFirebase");
    // The services start independently: a null manager skips its own init() and leaves the other
    // one's call in place.
    if (FirebaseAdMobManager* ads = FirebaseAdMobManager::getInstance()) ads->init(false);
    if (FirebaseAnalyticsManager* analytics = FirebaseAnalyticsManager::getInstance())
        analytics->init();
}

void GameManager::setUpIOS() {
    if (setUpIOSDone) return;
    // Set before the native call, so later calls return at once while the flag stays set.
    setUpIOSDone = true;
    NativeBridge::IOS::Setup();
}

void GameManager::update(float dt) {
    if (FirebaseAdMobManager* ads = FirebaseAdMobManager::getInstance()) ads->update(dt);
}

// Offline, the waiting scene gets kInterstialEvent with "0" from here and no placement is logged.
// Online, the placement is logged and the ad manager is asked; on that path this method sends no
// event itself.
void GameManager::showInterstial(std::string placement) {
    if (!NativeBridge::Internet::checkInternet()) {
        char data[10];
        std::snprintf(data, sizeof data, "%d", 0);
        Stage::instance().getEventDispatcher().dispatchCustomEvent(kInterstialEvent, data);
        return;
    }
    // Logged before the ad is requested, so the analytics count requests at a placement, whether
    // or not an ad appears.
    setLogEvent(placement, "", "");
    if (FirebaseAdMobManager* ads = FirebaseAdMobManager::getInstance()) {
        ads->showInterstitial();
    } else {
        // Without the ad manager the waiting scene must still go on.
        Stage::instance().getEventDispatcher().dispatchCustomEvent(kInterstialEvent, "0");
    }
}

void GameManager::showBanner(int position) {
    if (!NativeBridge::Internet::checkInternet()) return;
    if (FirebaseAdMobManager* ads = FirebaseAdMobManager::getInstance())
        ads->showBanner(true, position);
}

void GameManager::hideBanners() {
    // There is no connection check here, so a hide request still goes through after the network
    // drops.
    if (FirebaseAdMobManager* ads = FirebaseAdMobManager::getInstance()) ads->showBanner(false, 0);
}

void GameManager::setLogEvent(std::string eventName, std::string paramName,
                              std::string paramValue) {
    // Events raised offline are dropped here, not queued for later.
    if (!NativeBridge::Internet::checkInternet()) return;
    if (FirebaseAnalyticsManager* analytics = FirebaseAnalyticsManager::getInstance())
        analytics->setLogEvent(eventName, paramName, paramValue);
    // Facebook gets the event name alone; the parameter goes to the analytics manager. This call
    // is made even when that manager is null.
    NativeBridge::Facebook::LogEvent(eventName);
}

void GameManager::setCurrentScreen(std::string screenName, std::string screenClass) {
    if (!NativeBridge::Internet::checkInternet()) return;
    if (FirebaseAnalyticsManager* analytics = FirebaseAnalyticsManager::getInstance())
        analytics->setCurrentScreen(screenName, screenClass);
}

void GameManager::setFacebookEvent(std::string eventName) {
    NativeBridge::Facebook::LogEvent(eventName);
}
