/*
 * Wraps the analytics SDK's free functions in a singleton made on first use, whose one piece of
 * state keeps init() to a single run. The reporting methods do not check that flag.
 */
#include "FirebaseAnalyticsManager.h"

#include <new>

#include "services/analytics/Analytics.h"

FirebaseAnalyticsManager* FirebaseAnalyticsManager::instance = nullptr;

FirebaseAnalyticsManager* FirebaseAnalyticsManager::getInstance() {
    // A failed allocation yields null, which callers have to check, and the next call tries again.
    if (!instance) instance = new (std::nothrow) FirebaseAnalyticsManager();
    return instance;
}

void FirebaseAnalyticsManager::destroyInstance() {
    // Deleting null is harmless. The next instance starts uninitialized, so its init() runs in
    // full again.
    delete instance;
    instance = nullptr;
}

void FirebaseAnalyticsManager::init() {
    if (initialized) return;
    initialized = true;
    services::analytics::setAnalyticsCollectionEnabled(true);
    services::analytics::setMinimumSessionDuration(1000);
}

void FirebaseAnalyticsManager::setCurrentScreen(std::string screenName, std::string screenClass) {
    services::analytics::setCurrentScreen(screenName, screenClass);
}

void FirebaseAnalyticsManager::setLogEvent(std::string eventName, std::string paramName,
                                           std::string paramValue) {
    services::analytics::logEvent(eventName, paramName, paramValue);
}
