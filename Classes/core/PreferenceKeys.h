#pragma once
// Every stored-preference key the game itself writes, in one table. Stored files on players'
// devices use these exact strings: never rename one. The more-games panel refuses a downloaded
// entry named like any of them, so a weight never overwrites a setting.
#include <array>
#include <string_view>

namespace prefkeys {

// Settings and publisher information (GameManager, publisher info).
inline constexpr const char* kLanguage = "GMLanguage";
inline constexpr const char* kSoundOn = "GMSoundOn";
inline constexpr const char* kPlayPub = "GMPlayPubKey";
inline constexpr const char* kAppstorePub = "GMAppstorePubKey";
inline constexpr const char* kFanpageName = "fanpageNameKey";
inline constexpr const char* kFanpageId = "fanpageIDKey";
inline constexpr const char* kIsValid = "GMIsValid";
// The language chosen in the chooser.
inline constexpr const char* kChosenLanguage = "LANGUAGE";
// Home scene settings panel.
inline constexpr const char* kSettingDefault = "SETTING_DEFAULT";
inline constexpr const char* kGuideEasyDefault = "GUIDE_EASY";
inline constexpr const char* kMusic = "bMusic";
inline constexpr const char* kSpeaker = "bSpeaker";
inline constexpr const char* kMusicClicked = "bMusicClicked";
inline constexpr const char* kSpeakerClicked = "bSpeakerClicked";
inline constexpr const char* kVolume = "volume";
inline constexpr const char* kVolumeBgMusic = "volumeBgMusic";
// Completed guide hands, one per mode.
inline constexpr const char* kGuideEasy = "GUI_EASY";
inline constexpr const char* kGuideNormal = "GUI_NORMAL";
inline constexpr const char* kGuideHard = "GUI_HARD";
inline constexpr const char* kGuideHardest = "GUI_HARDEST";
// The animal list's page.
inline constexpr const char* kLevel = "LEVEL";
// When the parental gate, shut after three wrong answers, opens again (seconds of the clock,
// as text: a float would round them to minutes).
inline constexpr const char* kGateLockedUntil = "parentGateLockedUntil";

inline constexpr std::array kAll = {
    kLanguage,     kSoundOn,        kPlayPub,        kAppstorePub,      kFanpageName, kFanpageId,
    kIsValid,      kChosenLanguage, kSettingDefault, kGuideEasyDefault, kMusic,       kSpeaker,
    kMusicClicked, kSpeakerClicked, kVolume,         kVolumeBgMusic,    kGuideEasy,   kGuideNormal,
    kGuideHard,    kGuideHardest,   kLevel,          kGateLockedUntil};

// True when name is one of the game's own keys.
constexpr bool isReserved(std::string_view name) {
    for (std::string_view key : kAll)
        if (key == name) return true;
    return false;
}

}  // namespace prefkeys
