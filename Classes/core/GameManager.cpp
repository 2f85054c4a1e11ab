#include "core/GameManager.h"

#include <new>

#include "BuildSettings.h"
#include "engine/storage/Preferences.h"

using namespace engine;

GameManager* GameManager::_instance = nullptr;

GameManager* GameManager::getInstance() {
    if (!_instance) {
        _instance = new (std::nothrow) GameManager();
        // The singleton lives for the whole process: hold one reference that is never given up.
        if (_instance) _instance->retain();
    }
    return _instance;
}

GameManager::GameManager()
    : appStoreAppId(ap::settings::appStoreId),
      packageName(ap::settings::packageName),
      playStoreWebDetailsLink(ap::settings::playStoreWebDetails),
      appStoreReviewsLink(ap::settings::appStoreReviews),
      appStoreContentLink(ap::settings::appStoreContent) {
    Preferences& prefs = Preferences::instance();
    // Nothing writes "GMLanguage", so the publisher defaults come back at every start until the
    // publisher information is fetched again.
    if (prefs.getString(languageKey).empty()) {
        prefs.setBool(soundOnKey, true);
        prefs.setString(playPubKey, ap::settings::publisherSearchTerm);
        prefs.setString(appstorePubKey, ap::settings::publisherAppStoreName);
        prefs.setString(fanpageNameKey, ap::settings::fanpageName);
        prefs.setString(fanpageIDKey, ap::settings::fanpageId);
        prefs.setBool(isValidKey, false);
        prefs.flush();
    }
}

GameManager::~GameManager() = default;

void GameManager::setLanguage(std::string code) {
    Preferences::instance().setString(languageKey, code);
    Preferences::instance().flush();
}

std::string GameManager::getLanguage() {
    return Preferences::instance().getString(languageKey);
}

void GameManager::setSoundOn(bool on) {
    Preferences::instance().setBool(soundOnKey, on);
    Preferences::instance().flush();
}

bool GameManager::getSoundOn() {
    return Preferences::instance().getBool(soundOnKey);
}
