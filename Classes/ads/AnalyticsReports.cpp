/*
 * Passes reports straight on, looking the analytics singleton up at each call and skipping it when
 * it is null; in setLogEvent() the Facebook call still runs then. Where connectivity is checked,
 * that comes before the lookup, so an offline report does not even create the singleton.
 */
#include "ads/AnalyticsReports.h"

#include "ads/FirebaseAnalyticsManager.h"
#include "ads/NativeBridge.h"

void AnalyticsReports::start() {
    if (FirebaseAnalyticsManager* analytics = FirebaseAnalyticsManager::getInstance())
        analytics->init();
}

void AnalyticsReports::setLogEvent(const std::string& eventName, const std::string& paramName,
                                   const std::string& paramValue) {
    if (!NativeBridge::Internet::checkInternet()) return;
    if (FirebaseAnalyticsManager* analytics = FirebaseAnalyticsManager::getInstance())
        analytics->setLogEvent(eventName, paramName, paramValue);
    // Only the name is passed here; the parameter goes to the analytics service alone.
    NativeBridge::Facebook::LogEvent(eventName);
}

void AnalyticsReports::setCurrentScreen(const std::string& screenName,
                                        const std::string& screenClass) {
    if (!NativeBridge::Internet::checkInternet()) return;
    if (FirebaseAnalyticsManager* analytics = FirebaseAnalyticsManager::getInstance())
        analytics->setCurrentScreen(screenName, screenClass);
}

void AnalyticsReports::setFacebookEvent(const std::string& eventName) {
    NativeBridge::Facebook::LogEvent(eventName);
}
