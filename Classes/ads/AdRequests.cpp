/*
 * Looks the ad manager up anew for each call and skips the call when there is none. An
 * interstitial request passes a connectivity check, then reports its placement, then reaches the
 * manager; where the check or the lookup fails, the outcome event is dispatched from here instead.
 */
#include "ads/AdRequests.h"

#include <cstdio>

#include "ads/AnalyticsReports.h"
#include "ads/FirebaseAdMobManager.h"
#include "ads/NativeBridge.h"
#include "core/GameEvents.h"
#include "engine/app/Stage.h"

using namespace engine;

void AdRequests::start() {
    // getInstance() runs only the sprite's own init(), so this call is what starts the
    // interstitial; false leaves the rewarded video off.
    if (FirebaseAdMobManager* ads = FirebaseAdMobManager::getInstance()) ads->init(false);
}

void AdRequests::setUpIOS() {
    if (_setUpIOSDone) return;
    _setUpIOSDone = true;
    NativeBridge::IOS::Setup();
}

void AdRequests::update(float dt) {
    if (FirebaseAdMobManager* ads = FirebaseAdMobManager::getInstance()) ads->update(dt);
}

void AdRequests::showInterstitial(const std::string& placement) {
    if (!NativeBridge::Internet::checkInternet()) {
        char data[10];
        std::snprintf(data, sizeof data, "%d", 0);
        Stage::instance().getEventDispatcher().dispatchCustomEvent(kInterstialEvent, data);
        return;
    }
    // Reported first, because the manager may dispatch the outcome before showInterstitial()
    // returns.
    _reports.setLogEvent(placement, "", "");
    if (FirebaseAdMobManager* ads = FirebaseAdMobManager::getInstance()) {
        ads->showInterstitial();
    } else {
        // Without the ad manager the waiting scene must still go on.
        Stage::instance().getEventDispatcher().dispatchCustomEvent(kInterstialEvent, "0");
    }
}

void AdRequests::showBanner(int position) {
    if (!NativeBridge::Internet::checkInternet()) return;
    if (FirebaseAdMobManager* ads = FirebaseAdMobManager::getInstance())
        ads->showBanner(true, position);
}

void AdRequests::hideBanners() {
    if (FirebaseAdMobManager* ads = FirebaseAdMobManager::getInstance()) ads->showBanner(false, 0);
}
