#pragma once
// A backend that plays nothing and writes down every call with the virtual time it was made,
// for tests and the automation "audio" request. Files must exist (through the path resolver):
// a play of a missing file is still recorded, with id -1, and fails. One-shot sounds can be
// given lengths: with a `durationOf` function a sound ends once it has played that long in
// virtual time (pauses do not count); without one it runs until stopped or finish(id).
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/audio/AudioPlayer.h"
#include "engine/base/Value.h"

namespace engine {

struct AudioCall {
    double time = 0.0;
    // "play", "stop", "stopAll", "pauseAll", "resumeAll", "preload", "uncache", "setVolume",
    // "pause", "resume"
    std::string kind;
    std::string file;     // play, preload, uncache
    bool loop = false;    // play
    float volume = 0.0f;  // play, setVolume (clamped to 0..1)
    int id = -1;          // play (-1 when it failed), stop, pause, resume, setVolume

    // Map with "time" and "kind" plus the fields that belong to the kind.
    Value toValue() const;
    // The same as one JSON object (keys in order), for example
    // {"file":"Music/click.mp3","id":3,"kind":"play","loop":false,"time":1.5,"volume":1.0}
    std::string toJson() const;
    bool operator==(const AudioCall&) const = default;
};

class RecordingBackend : public AudioPlayer {
  public:
    using Clock = std::function<double()>;
    // Length in seconds of a file's sound; zero or less means it never ends by itself.
    using DurationOf = std::function<double(const std::string& file)>;

    // Without a clock every call is recorded at time 0.
    explicit RecordingBackend(Clock clock = {}, DurationOf durationOf = {});

    const char* name() const override { return "recording"; }
    bool play(int id, const std::string& file, bool loop, float volume,
              std::string& reason) override;
    void stop(int id) override;
    void stopAll() override;
    void pause(int id) override;
    void resume(int id) override;
    void pauseAll() override;
    void resumeAll() override;
    void setVolume(int id, float volume) override;
    bool preload(const std::string& file, std::string& reason) override;
    void uncache(const std::string& file) override;
    std::vector<int> takeFinished() override;

    void setDurationOf(DurationOf durationOf) { durationOf_ = std::move(durationOf); }
    // Ends a live sound (looping ones too) as if it had reached its end; reported by the next
    // takeFinished().
    void finish(int id);

    // The calls since the last takeCalls(), oldest first; clears them.
    std::vector<AudioCall> takeCalls();
    const std::vector<AudioCall>& calls() const { return calls_; }
    // Files preloaded or played and not uncached since.
    const std::set<std::string>& cached() const { return cached_; }

  private:
    struct Live {
        std::string file;
        bool loop = false;
        double duration = 0.0;  // <= 0: no natural end
        double played = 0.0;    // seconds played before the current run
        double runStart = 0.0;  // time the current run began
        bool paused = false;
    };

    double now() const { return clock_ ? clock_() : 0.0; }
    AudioCall& record(const char* kind);
    void pauseLive(Live& l, double t);
    void resumeLive(Live& l, double t);

    Clock clock_;
    DurationOf durationOf_;
    std::vector<AudioCall> calls_;
    std::map<int, Live> live_;
    // Live ids with a natural end: the only ones takeFinished() must look at every frame
    // (sounds without a length stay live, and a long session plays thousands). Stopped ids
    // are dropped from it lazily.
    std::set<int> timed_;
    std::set<std::string> cached_;
    std::vector<int> finished_;
};

}  // namespace engine
