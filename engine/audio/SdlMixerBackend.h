#pragma once
// Real playback over SDL_mixer: MP3 (and anything else SDL_mixer decodes) loaded whole into
// chunks, cached per resolved path and shared by every play of that file, one mixer channel
// per sound. A looping play of a long file (background music) is streamed through SDL_mixer's
// one music stream instead, so it is neither decoded whole nor held in memory. Starts with 32
// channels and doubles when all are busy. Ends of one-shot sounds are found by polling the channels
// from takeFinished() on the main thread, so nothing runs on the audio thread but SDL's own mixing.
// Works with SDL_AUDIODRIVER=dummy.
//
// Only one may be open at a time: destroy the previous one (Audio::setBackend(nullptr))
// before creating the next.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioPlayer.h"

struct Mix_Chunk;
struct _Mix_Music;

namespace engine {

class SdlMixerBackend : public AudioPlayer {
  public:
    // Opens the audio device. When it cannot, logs one line and returns a NullAudioBackend,
    // so the game runs on without sound.
    [[nodiscard]] static std::unique_ptr<AudioPlayer> create();
    ~SdlMixerBackend() override;

    const char* name() const override { return "sdl_mixer"; }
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

    // Diagnostics: the mixer channel of a live id (-1 when none), the number of allocated
    // channels and of cached chunks.
    int channelOf(int id) const;
    int channelCount() const;
    int cachedFiles() const { return static_cast<int>(chunks_.size()); }
    // Bytes of decoded sound the cached chunks hold (benchmarks).
    size_t cachedBytes() const;
    // The id playing on the music stream (0 when none).
    int streamedId() const { return musicId_; }
    // Looping files of at least this many bytes are streamed (when the stream is free).
    static constexpr long kStreamBytes = 256 * 1024;

  private:
    struct Live {
        int channel;
        Mix_Chunk* chunk;
    };

    SdlMixerBackend() = default;
    bool open(std::string& reason);
    Mix_Chunk* chunkFor(const std::string& file, std::string& reason);
    int freeChannel();
    void release(int id);
    void collectFinished();
    bool playStream(int id, const std::string& path, float volume, std::string& reason);
    void stopStream();

    bool opened_ = false;
    std::map<std::string, Mix_Chunk*> chunks_;  // by resolved path
    std::map<int, Live> live_;                  // by sound id
    std::vector<int> owner_;                    // channel -> sound id, 0 when free
    std::vector<int> finished_;
    _Mix_Music* music_ = nullptr;  // the streamed loop, owned
    std::string musicPath_;
    int musicId_ = 0;
};

}  // namespace engine
