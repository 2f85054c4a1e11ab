#pragma once
// Sound playback by asset name. The game talks to `Audio` (process-wide, main thread only);
// `Audio` keeps the ids and the state of every sound and forwards each call to the installed
// `AudioPlayer` backend: SDL_mixer in the program, a recording backend in tests and headless
// runs, a silent one when there is no device.
//
// Ids start at 1, increase and are never reused in a process; -1 (`Audio::kInvalidId`) is
// the invalid id. A missing or undecodable file logs "audio: cannot play <file>: <reason>" and
// play returns -1. A one-shot sound that ends on its own frees its id (state `Stopped`) on the
// next `Audio::update()`, which the frame loop calls once per frame.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

enum class AudioState { Stopped, Playing, Paused };

const char* audioStateName(AudioState s);  // "stopped", "playing", "paused"

// A backend. `Audio` hands it a fresh id for every play and forwards every call, also calls
// for ids the backend no longer knows (those are no-ops for a player, but recorded ones).
// Volumes arrive already clamped to 0..1.
class AudioPlayer {
  public:
    using PathResolver = std::function<std::string(const std::string& name)>;

    virtual ~AudioPlayer() = default;

    virtual const char* name() const = 0;
    // Starts `file` under `id`. On failure returns false and sets `reason`.
    virtual bool play(int id, const std::string& file, bool loop, float volume,
                      std::string& reason) = 0;
    virtual void stop(int id) = 0;
    virtual void stopAll() = 0;
    virtual void pause(int id) = 0;
    virtual void resume(int id) = 0;
    // Pauses every playing sound / resumes every paused one.
    virtual void pauseAll() = 0;
    virtual void resumeAll() = 0;
    virtual void setVolume(int id, float volume) = 0;
    // Loads and keeps `file` so later plays start at once. False with `reason` on failure.
    virtual bool preload(const std::string& file, std::string& reason) = 0;
    // Drops the cached copy of `file`; sounds still playing it stop.
    virtual void uncache(const std::string& file) = 0;
    // Ids of sounds that ended on their own (or were stopped by uncache) since the last call.
    virtual std::vector<int> takeFinished() = 0;

    // Maps an asset name to the path to open; empty means not found. Identity until the
    // program installs the file lookup. Pass an empty function to go back to identity.
    static void setPathResolver(PathResolver resolver);
    static std::string resolvePath(const std::string& name);
    // Resolves `name` and checks that it is a readable regular file; on failure `reason` says
    // why and the result is empty.
    static std::string findFile(const std::string& name, std::string& reason);
};

// Plays nothing. Files must still exist; a one-shot sound ends on the next update, a looping
// one runs until stopped. Used when no audio device can be opened.
class NullAudioBackend : public AudioPlayer {
  public:
    const char* name() const override { return "null"; }
    bool play(int id, const std::string& file, bool loop, float volume,
              std::string& reason) override;
    void stop(int id) override {}
    void stopAll() override { oneShots_.clear(); }
    void pause(int id) override {}
    void resume(int id) override {}
    void pauseAll() override {}
    void resumeAll() override {}
    void setVolume(int id, float volume) override {}
    bool preload(const std::string& file, std::string& reason) override;
    void uncache(const std::string& file) override {}
    std::vector<int> takeFinished() override;

  private:
    std::vector<int> oneShots_;
};

// The front door the game uses. Main thread only.
class Audio {
  public:
    static constexpr int kInvalidId = -1;

    // Plays `file` once or looping at `volume` (clamped to 0..1); returns its id or -1.
    static int play(const std::string& file, bool loop = false, float volume = 1.0f);
    static void stop(int id);
    static void stopAll();
    static void pause(int id);
    static void resume(int id);
    static void pauseAll();
    static void resumeAll();
    static void setVolume(int id, float volume);
    // `done` (optional) is called with the outcome before preload returns.
    static void preload(const std::string& file, std::function<void(bool ok)> done = {});
    static void uncache(const std::string& file);

    static bool isPlaying(int id);
    static AudioState state(int id);
    // Volume of a live sound, 0 for a stopped one.
    static float volume(int id);
    // Ids of the sounds playing or paused, in increasing order.
    static std::vector<int> liveIds();

    // Collects the sounds that ended; call once per frame.
    static void update();

    // Installs a backend (null = silent backend). Sounds of the old backend are dropped with
    // it; ids keep increasing.
    static void setBackend(std::unique_ptr<AudioPlayer> backend);
    static AudioPlayer& backend();
};

}  // namespace engine
