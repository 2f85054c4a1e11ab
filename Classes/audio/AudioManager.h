#pragma once
// Process-wide audio and play state that the scenes hand to each other (volumes, the music
// track, the spoken-name folder, the picked difficulty and animal, the random play order of each
// mode), plus three services: preloading a list of sounds, the first-play guide hand and its
// removal. Nothing here is saved; what must survive a restart is in the stored preferences.
#include <string>
#include <utility>
#include <vector>

#include "audio/PlaySession.h"
#include "engine/base/Math.h"

namespace engine {
class Node;
}  // namespace engine

class AudioManager {
  public:
    static AudioManager* getInstance();
    virtual ~AudioManager() = default;

    // Preloads "<folder>/<name>.mp3" for every name, in order. Always true: a missing file is
    // the audio player's to report.
    virtual bool preloadSound(std::vector<std::string> names, std::string folder);

    // Shows the pointing hand travelling from `from` to `to` (layer space) over `piece` and
    // `target`, unless the stored bool `key` is already true. Each cycle lasts delay + 3.26 s.
    void guide(std::string key, engine::Vec2 from, engine::Vec2 to, engine::Node* piece,
               engine::Node* target, engine::Node* layer, float delay);
    // Removes the hand and its cover, restores the z-orders saved by the latest guide() and
    // stores `key` = true (flushed at once), unless `key` is already true.
    void destoyGuide(std::string key, engine::Node* piece, engine::Node* target,
                     engine::Node* layer);

    // Tags of the guide's nodes on the layer.
    static constexpr int kHandTag = 86;
    static constexpr int kCoverTag = 88;

  private:
    inline static PlaySession session_;

  public:
    inline static AudioManager* m_instance = nullptr;

    // The shared state under the names the scenes read it by: read-only views of the one
    // PlaySession (its values at process start are there); only the operations below write.
    inline static const float& volume = session_.sound.volume;
    inline static const float& volumeBgMusic = session_.sound.volumeBgMusic;
    // The music and speaker switches' only copies: the home scene loads them from the store
    // and its settings panel flips them; everything else reads them here.
    inline static const bool& bMusic = session_.sound.music;
    inline static const bool& bSpeaker = session_.sound.speaker;
    // The music track last started; a puzzle handing over to a menu marks it started with
    // kMusicStartedMark so the menu does not start another.
    inline static const int& _audioID = session_.sound.musicTrack;
    static constexpr int kMusicStartedMark = 30;
    inline static const std::string& floderSound = session_.sound.speakerFolder;
    inline static const std::string& languageCurrent = session_.sound.languageCode;
    // The picked hard level under its two old names (one value, so never both at once).
    static bool choosedHard() { return session_.hardLevel == HardLevel::Hard; }
    static bool choosedHardest() { return session_.hardLevel == HardLevel::Hardest; }
    inline static const bool& checkChooseCar = session_.drawOwnOrder;
    inline static const int& choosedCarHard = session_.listPick;
    inline static const bool& loadResNormal = session_.normalSheetsLoaded;
    inline static const bool& loadResHard = session_.hardSheetsLoaded;
    inline static const bool& guideEasy = session_.easyGuidePending;
    inline static const std::vector<int>& _ranEasyAnimal = session_.easy.order;
    inline static const int& current_easy_index = session_.easy.position;
    inline static const std::vector<int>& _ranNormalAnimal = session_.normal.order;
    inline static const int& current_normal_index = session_.normal.position;
    inline static const std::vector<int>& _ranTrafic1 = session_.hard.order;
    inline static const int& current_hard_index = session_.hard.position;

    // Constants: the music of each mode, and the animal list in the order the Normal and
    // Hard subjects are numbered.
    inline static const std::string backgroundMusic = "Music/easy.mp3";
    inline static const std::string backgroundMusic2 = "Music/normal.mp3";
    inline static const std::string backgroundMusic3 = "Music/hard.mp3";
    inline static const std::string backgroundMusic4 = "Music/hardest.mp3";
    inline static const std::vector<std::string> _listAnimal = {
        "Antelope_c", "Bear_c",    "Bee_c",       "Bird_c",      "Camel_c",    "Cat_c",
        "Cow_c",      "Crab_c",    "Dinosaur_c",  "Dog_c",       "Dolphin_c",  "Eagle_c",
        "Fish_c",     "Fox_c",     "Frog_c",      "Giraffe_c",   "Kangaroo_c", "Lion_c",
        "Monkey_c",   "Octopus_c", "Owl_c",       "Panda_c",     "Parrot_c",   "Penguins_c",
        "Pig_c",      "Rhino_c",   "Rooster_c",   "SeaTurtle_c", "Shark_c",    "Zebra_c",
        "Ant_c",      "Buffalo_c", "Butterfly_c", "Rabbit_c",    "Sheep_c",    "Tiger_c"};
    // Nothing changes it: the Hard puzzle always sends pieces back after a release.
    static constexpr bool disableSetPosByAction = true;

    // The writers. Sound settings (the home scene, the selection, the puzzles, the language).
    static void setVolume(float v) { session_.sound.volume = v; }
    static void setVolumeBgMusic(float v) { session_.sound.volumeBgMusic = v; }
    static void setMusic(bool on) { session_.sound.music = on; }
    static void setSpeaker(bool on) { session_.sound.speaker = on; }
    static void setMusicTrack(int id) { session_.sound.musicTrack = id; }
    static void setSpeakerFolder(std::string folder) {
        session_.sound.speakerFolder = std::move(folder);
    }
    static void setLanguageCurrent(std::string code) {
        session_.sound.languageCode = std::move(code);
    }
    // The level selection's pick of Hard or Hardest.
    static void pickHardLevel(HardLevel level) { session_.hardLevel = level; }
    // The animal list's pick for the next Hard puzzle.
    static void pickFromList(int subject) {
        session_.drawOwnOrder = false;
        session_.listPick = subject;
    }
    // Drops a pick nobody took; the next Hard puzzle draws from its order again.
    static void clearListPick() {
        session_.drawOwnOrder = true;
        session_.listPick = 0;
    }
    // The Hard puzzle takes the pick once: true (and `subject` set) when one was pending.
    static bool takeListPick(int& subject);
    static void setSheetsLoaded(PlayMode mode, bool loaded);
    static void setGuideEasy(bool pending) { session_.easyGuidePending = pending; }
    // The mode's play order itself, for the harnesses that set one up or put one back.
    static PlayOrder& playOrder(PlayMode mode);

    // Play orders. Shuffles `order` uniformly (for each position from the first to the
    // second-to-last, swap with a position drawn from itself to the end) with a 32-bit Mersenne
    // Twister seeded by one fresh value of the platform's random device.
    static void shufflePlayOrder(std::vector<int>& order);
    // The common draw: an empty order is filled with 0 .. count-1 and shuffled; the result is
    // order[position], then position advances, and after the last one the order is shuffled
    // again and position goes back to 0.
    static int nextPlayIndex(std::vector<int>& order, int& position, int count);
    static int nextPlayIndex(PlayMode mode, int count) {
        PlayOrder& o = playOrder(mode);
        return nextPlayIndex(o.order, o.position, count);
    }
    // The first step of nextPlayIndex alone: an empty order is filled and shuffled, so that
    // what it will hand out can be looked at (upcomingPlayIndices) before it is drawn.
    static void preparePlayOrder(std::vector<int>& order, int& position, int count);
    static void preparePlayOrder(PlayMode mode, int count) {
        PlayOrder& o = playOrder(mode);
        preparePlayOrder(o.order, o.position, count);
    }
    // The next `n` subjects nextPlayIndex will hand out, as far as the order already fixes
    // them (none past its end, where it is shuffled again); below `count` only.
    static std::vector<int> upcomingPlayIndices(const std::vector<int>& order, int position, int n,
                                                int count);
    static std::vector<int> upcomingPlayIndices(PlayMode mode, int n, int count) {
        const PlayOrder& o = playOrder(mode);
        return upcomingPlayIndices(o.order, o.position, n, count);
    }

  private:
    AudioManager() = default;

    int _pieceZOrder = 0;
    int _targetZOrder = 0;
};
