/*
 * Keeps the language and sound switch in the preferences store and holds no copy, so a getter
 * returns what is stored at that moment. Construction may first seed defaults, depending on the
 * stored language.
 */
#include "core/StoredSettings.h"

#include "BuildSettings.h"
#include "core/PreferenceKeys.h"
#include "engine/storage/Preferences.h"

using namespace engine;

StoredSettings::StoredSettings() {
    Preferences& prefs = Preferences::instance();
    // Nothing writes "GMLanguage", so the publisher defaults come back at every start until the
    // publisher information is fetched again.
    if (prefs.getString(prefkeys::kLanguage).empty()) {
        // The language check guards the whole block: sound, publisher texts and the validity flag
        // are overwritten together, whatever they held before.
        prefs.setBool(prefkeys::kSoundOn, true);
        prefs.setString(prefkeys::kPlayPub, ap::settings::publisherSearchTerm);
        prefs.setString(prefkeys::kAppstorePub, ap::settings::publisherAppStoreName);
        prefs.setString(prefkeys::kFanpageName, ap::settings::fanpageName);
        prefs.setString(prefkeys::kFanpageId, ap::settings::fanpageId);
        prefs.setBool(prefkeys::kIsValid, false);
        prefs.flush();
    }
}

void StoredSettings::setLanguage(const std::string& code) {
    // Storing a non-empty code makes the constructor skip its defaults at the next start, while an
    // empty one lets them be written again.
    Preferences::instance().setString(prefkeys::kLanguage, code);
    Preferences::instance().flush();
}

std::string StoredSettings::getLanguage() const {
    return Preferences::instance().getString(prefkeys::kLanguage);
}

void StoredSettings::setSoundOn(bool on) {
    Preferences::instance().setBool(prefkeys::kSoundOn, on);
    Preferences::instance().flush();
}

bool StoredSettings::getSoundOn() const {
    return Preferences::instance().getBool(prefkeys::kSoundOn);
}
