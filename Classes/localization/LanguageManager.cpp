/*
 * Each language code picks one fixed row of resources: speaker folder, string table and, for some
 * languages, font names. readFile applies the row of the current language and readInfo loads a
 * different table, but both fill the same _document, so the last successful load decides what
 * getStringForKey answers. getLanguageString works apart from that: it picks the row again and
 * parses its table for the one lookup. The font names are static and keep their last values until
 * a profile with fonts of its own, or useLatinFonts, overwrites them.
 */
#include "localization/LanguageManager.h"

#include <new>
#include <optional>

#include "audio/AudioManager.h"
#include "core/PreferenceKeys.h"
#include "engine/base/Log.h"
#include "engine/base/Platform.h"
#include "engine/files/Files.h"
#include "engine/files/JsonText.h"
#include "engine/storage/Preferences.h"

using namespace engine;

namespace {

struct LanguageProfile {
    const char* code;
    const char* speakerFolder;
    // The file name need not match the code: "ko" uses kr.json, "es" uses sp.json and "de" uses
    // ge.json.
    const char* table;
    // Null for the Latin-script languages, whose fonts are left as they are.
    const char* captionPrefix;
    // Null in the same rows as captionPrefix. readFile relies on this, because it tests only the
    // prefix before it assigns both names to strings.
    const char* fontEasy;
    const char* fontColor;
};

// Serves "en" and also stands in for any code the table does not know, so a lookup of a profile
// cannot fail.
const LanguageProfile kEnglish = {
    "en", "Music/Speaker/english", "Language/en.json", nullptr, nullptr, nullptr};

// In the order the codes are compared; the first match wins.
const LanguageProfile kProfiles[] = {
    {"nl", "Music/Speaker/netherland", "Language/nl.json", nullptr, nullptr, nullptr},
    {"ko", "Music/Speaker/korea", "Language/kr.json", "krHome/kr_", "font_kr_easy",
     "font_kr_color"},
    {"pt", "Music/Speaker/potu", "Language/pt.json", nullptr, nullptr, nullptr},
    {"ru", "Music/Speaker/russian", "Language/ru.json", "ruHome/ru_", "font_ru_easy",
     "font_ru_color"},
    {"es", "Music/Speaker/spanish", "Language/sp.json", nullptr, nullptr, nullptr},
    {"tr", "Music/Speaker/turkey", "Language/tk.json", "tkHome/tk_", "font_tk_easy",
     "font_tk_color"},
    {"cn", "Music/Speaker/china", "Language/cn.json", "cnHome/cn_", "font_cn_easy",
     "font_cn_color"},
    {"zh", "Music/Speaker/china", "Language/cn.json", "cnHome/cn_", "font_cn_easy",
     "font_cn_color"},
    {"tw", "Music/Speaker/china", "Language/cn.json", "cnHome/cn_", "font_cn_easy",
     "font_cn_color"},
    {"jp", "Music/Speaker/japan", "Language/jp.json", "jpHome/jp_", "font_jp_easy",
     "font_jp_color"},
    {"ja", "Music/Speaker/japan", "Language/jp.json", "jpHome/jp_", "font_jp_easy",
     "font_jp_color"},
    {"fr", "Music/Speaker/french", "Language/fr.json", nullptr, nullptr, nullptr},
    {"de", "Music/Speaker/german", "Language/ge.json", nullptr, nullptr, nullptr},
    {"id", "Music/Speaker/indo", "Language/id.json", nullptr, nullptr, nullptr},
    {"in", "Music/Speaker/indo", "Language/id.json", nullptr, nullptr, nullptr},
    {"th", "Music/Speaker/thai", "Language/th.json", "thHome/th_", "font_th_easy", "font_th_color"},
    {"vi", "Music/Speaker/vietnam", "Language/vi.json", nullptr, nullptr, nullptr},
};

// The code must be exactly two characters and match case. "ja" walks down to its own row and gets
// the Japanese resources, while "", "pt-BR" and "FR" all end at English. The returned reference
// points into static data and stays valid.
const LanguageProfile& profileFor(const std::string& code) {
    if (code.size() != 2 || code == "en") return kEnglish;
    for (const LanguageProfile& p : kProfiles)
        if (code == p.code) return p;
    return kEnglish;
}

// The language the stored choice (else the system) names.
const LanguageProfile& currentProfile() {
    // The system language is only the default for a missing choice. readFile resolves the code by
    // the same rule, so both name the same row as long as the stored choice is unchanged.
    return profileFor(
        Preferences::instance().getString(prefkeys::kChosenLanguage, platform().systemLanguage()));
}

// The text of `key` in a parsed table, or "KO CO".
std::string stringIn(const Value& table, const std::string& key) {
    // Nothing loaded yet, or a member that is not a string: the key counts as missing.
    if (table.type() != Value::Type::Map) return "KO CO";
    const ValueMap& members = table.asMap();
    auto member = members.find(key);
    if (member == members.end() || member->second.type() != Value::Type::String) return "KO CO";
    // An empty string in the table counts as a text and is returned as it is.
    return member->second.asString();
}

}  // namespace

// Needed when leaving a language with its own fonts: readFile does not touch the names for a Latin
// row, so after Thai a switch to French would otherwise keep "font_th_easy".
void LanguageManager::useLatinFonts() {
    fontHomeEasy = "latinHome/latin_easy";
    fontHomeNormal = "latinHome/latin_nomal";
    fontHomeHard = "latinHome/latin_hard";
    fontHomeHardest = "latinHome/latin_hardest";
    fontEasy = "font_latin_easy";
    fontColor = "font_latin_color";
}

// The instance is built on the first call and kept in _instance. The result is null if the
// allocation fails.
LanguageManager* LanguageManager::getInstance() {
    if (!_instance) _instance = new (std::nothrow) LanguageManager();
    return _instance;
}

void LanguageManager::readFile() {
    AudioManager::setLanguageCurrent(
        Preferences::instance().getString(prefkeys::kChosenLanguage, platform().systemLanguage()));
    log("AudioManager::languageCurrent :%s", AudioManager::languageCurrent.c_str());

    // The row is chosen from the code stored just above, so setLanguageCurrent has to run first.
    const LanguageProfile& row = profileFor(AudioManager::languageCurrent);
    AudioManager::setSpeakerFolder(row.speakerFolder);
    if (row.captionPrefix) {
        // The four caption fonts differ only in their ending: "thHome/th_" gives "thHome/th_easy",
        // "thHome/th_nomal" and so on. The Latin names use the same endings.
        std::string prefix = row.captionPrefix;
        fontHomeEasy = prefix + "easy";
        fontHomeNormal = prefix + "nomal";
        fontHomeHard = prefix + "hard";
        fontHomeHardest = prefix + "hardest";
        fontEasy = row.fontEasy;
        fontColor = row.fontColor;
    }

    // Recorded before the load, so tablePath() names the chosen table even when loading fails and
    // _document still holds the earlier texts.
    _tablePath = row.table;
    loadTable(_tablePath);
}

// From here on getStringForKey answers from the information table, until readFile loads a language
// table again. The fonts, speaker folder and _tablePath are not touched.
void LanguageManager::readInfo() {
    _infoPath = "Language/infoGame.json";
    loadTable(_infoPath);
}

void LanguageManager::loadTable(const std::string& path) {
    // Parse into a scratch document so a failed parse leaves the loaded texts in place.
    Value parsed;
    if (parseTable(path, parsed)) _document = std::move(parsed);
}

// On a false result `into` may already hold a partial or unsuitable value, so callers must not use
// it then. loadTable drops its scratch value and getLanguageString answers "KO CO".
bool LanguageManager::parseTable(const std::string& path, Value& into) {
    Files& files = Files::instance();
    if (!files.exists(path)) return false;
    std::optional<std::string> text = files.readString(path);
    if (!text) return false;
    std::string error;
    into = parseJson(*text, error, true);
    if (!error.empty()) {
        log("Error read file!");
        log("%s: JSON error: %s", path.c_str(), error.c_str());
        return false;
    }
    // A table that parses but is no object holds no texts; keep what is loaded, as for a
    // missing file.
    if (into.type() != Value::Type::Map) {
        log("%s: string table is not a JSON object", path.c_str());
        return false;
    }
    return true;
}

std::string LanguageManager::getStringForKey(std::string key) const {
    return stringIn(_document, key);
}

// Reads and parses the file on every call, which keeps _document untouched but makes it a poor
// choice for many lookups in a row.
std::string LanguageManager::getLanguageString(const std::string& key) const {
    Value table;
    if (!parseTable(currentProfile().table, table)) return "KO CO";
    return stringIn(table, key);
}

std::string LanguageManager::shownTablePath() {
    return currentProfile().table;
}

// Follows the stored choice at the time of the call, unlike the static fontEasy, which changes
// only through readFile and useLatinFonts. Latin rows carry no name, so they get the Latin font
// here.
std::string LanguageManager::languageFontEasy() {
    const LanguageProfile& row = currentProfile();
    return row.fontEasy ? row.fontEasy : "font_latin_easy";
}
