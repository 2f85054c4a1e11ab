#pragma once
// What the scenes hand each other for the life of the process and never save: the sound
// settings as the home scene loaded them, the hard level and the animal picked in the menus, the
// sheets already loaded, whether the Easy guide was passed, and the play order of each mode.
// AudioManager owns the one instance; scenes change it only through AudioManager's operations, so
// each piece has one place that writes it.
#include <string>
#include <vector>

// The hard level the level selection picked last; picking Easy or Normal leaves it as it was.
enum class HardLevel { None, Hard, Hardest };

// The puzzle modes that keep a play order or sheets of their own (Hard and Hardest share).
enum class PlayMode { Easy, Normal, Hard };

// One mode's play order: a permutation of its subject indices and the next position in it.
struct PlayOrder {
    std::vector<int> order;
    int position = 0;
};

// The sound switches and volumes, the music track and the current language's voice.
struct SoundSettings {
    float volume = 1.0f;         // effects and spoken names, 0 to 1
    float volumeBgMusic = 0.7f;  // the looping music
    bool music = true;
    bool speaker = true;
    int musicTrack = -1;  // the audio player's invalid id until a track is started
    std::string speakerFolder;
    std::string languageCode;
};

struct PlaySession {
    SoundSettings sound;
    HardLevel hardLevel = HardLevel::None;
    // The next Hard puzzle draws from its own play order, or (false) takes the animal-list
    // pick; taking it sets this back.
    bool drawOwnOrder = true;
    int listPick = 0;
    bool normalSheetsLoaded = false;
    bool hardSheetsLoaded = false;
    // No correct Easy placement yet in this process.
    bool easyGuidePending = true;
    PlayOrder easy, normal, hard;
};
