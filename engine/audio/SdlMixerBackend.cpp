/*
 * Plays sounds through SDL_mixer in two ways: decoded chunks on mixer channels, and one long loop
 * on the music stream. play() picks the way, and an id then lives either in live_ or in musicId_.
 * For channel sounds, live_ (id to channel) and owner_ (channel to id) must change together, which
 * is what release() is for. Sounds that end by themselves are noticed only by polling in
 * collectFinished(), which queues their ids until takeFinished() hands them over.
 */
#include "engine/audio/SdlMixerBackend.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <utility>

#include "engine/base/Log.h"
#include "engine/files/Files.h"

namespace engine {

namespace {
constexpr int kInitialChannels = 32;
bool deviceInUse = false;

// Scales 0..1 to SDL_mixer's 0..128, rounding to nearest: 0.5 gives 64 and 0.3 gives 38.
int mixVolume(float v) {
    return static_cast<int>(std::lround(v * MIX_MAX_VOLUME));
}
}  // namespace

std::unique_ptr<AudioPlayer> SdlMixerBackend::create() {
    if (deviceInUse) {
        log("audio: cannot open the audio device (another SDL_mixer player holds it); sound is "
            "off");
        return std::make_unique<NullAudioBackend>();
    }
    std::unique_ptr<SdlMixerBackend> b(new SdlMixerBackend());
    std::string reason;
    // A failed open() undoes its own SDL setup and leaves opened_ false, so the destructor then
    // does nothing.
    if (!b->open(reason)) {
        log("audio: cannot open the audio device (%s); sound is off", reason.c_str());
        return std::make_unique<NullAudioBackend>();
    }
    return b;
}

bool SdlMixerBackend::open(std::string& reason) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        reason = SDL_GetError();
        return false;
    }
    if ((Mix_Init(MIX_INIT_MP3) & MIX_INIT_MP3) == 0) {
        // Plays of MP3 files will fail one by one with the decoder's message.
        log("audio: MP3 decoding unavailable: %s", Mix_GetError());
    }
    // 44.1 kHz stereo with a buffer of 1024 sample frames, about 23 ms of sound.
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        reason = Mix_GetError();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    // Sized by what SDL_mixer really allocated, so that owner_.size() is the channel count
    // everywhere else.
    owner_.assign(Mix_AllocateChannels(kInitialChannels), 0);
    opened_ = true;
    deviceInUse = true;
    return true;
}

SdlMixerBackend::~SdlMixerBackend() {
    if (!opened_) return;
    // Playback must stop before the chunks it reads are freed, and the chunks must go before the
    // mixer closes. The rest undoes open() in reverse, and only then may create() open the device
    // again.
    Mix_HaltChannel(-1);
    stopStream();
    for (auto& [path, chunk] : chunks_) Mix_FreeChunk(chunk);
    chunks_.clear();
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    deviceInUse = false;
}

// Returns the cached chunk for a file, decoding it on first use. The key is the resolved path, so
// two names that lead to the same path share one chunk. Failures are not cached, so a later call
// tries again. chunks_ keeps ownership; callers must not free the result.
Mix_Chunk* SdlMixerBackend::chunkFor(const std::string& file, std::string& reason) {
    std::string path = findFile(file, reason);
    if (path.empty()) return nullptr;
    auto it = chunks_.find(path);
    if (it != chunks_.end()) return it->second;
    // Read through the file layer: only regular files, and no more than a sound can need.
    std::vector<uint8_t> bytes;
    if (Files::readFile(path, Files::kMaxFileBytes, bytes, reason) != Files::ReadStatus::Ok)
        return nullptr;
    // The RWops reads from bytes without copying, which works because decoding finishes before
    // bytes goes out of scope.
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!rw) {
        reason = SDL_GetError();
        return nullptr;
    }
    // The 1 makes SDL_mixer close rw, also when decoding fails.
    Mix_Chunk* chunk = Mix_LoadWAV_RW(rw, 1);
    if (!chunk) {
        reason = Mix_GetError();
        if (reason.empty()) reason = "cannot decode";
        return nullptr;
    }
    chunks_[path] = chunk;
    return chunk;
}

// Returns the lowest channel that has no owner and is not mixing. If there is none, it first
// reclaims ended sounds, then doubles the channels: with 32 busy it allocates 64 and returns
// channel 32. Returns -1 when SDL_mixer grants no more.
int SdlMixerBackend::freeChannel() {
    auto firstFree = [&]() {
        for (int ch = 0; ch < static_cast<int>(owner_.size()); ++ch) {
            if (owner_[ch] == 0 && !Mix_Playing(ch)) return ch;
        }
        return -1;
    };
    int ch = firstFree();
    if (ch >= 0) return ch;
    // Sounds that ended since the last frame still hold their channels.
    collectFinished();
    ch = firstFree();
    if (ch >= 0) return ch;
    const int old = static_cast<int>(owner_.size());
    const int now = Mix_AllocateChannels(old * 2);
    owner_.resize(now, 0);
    return now > old ? old : -1;
}

// Expects the stream to be free, since it overwrites music_ without releasing it. The members are
// set only once playback has started, so a failure leaves the stream free.
bool SdlMixerBackend::playStream(int id, const std::string& path, float volume,
                                 std::string& reason) {
    _Mix_Music* music = Mix_LoadMUS(path.c_str());
    if (!music) {
        reason = Mix_GetError();
        if (reason.empty()) reason = "cannot decode";
        return false;
    }
    Mix_VolumeMusic(mixVolume(volume));
    // -1 repeats the music until it is halted.
    if (Mix_PlayMusic(music, -1) != 0) {
        reason = Mix_GetError();
        Mix_FreeMusic(music);
        return false;
    }
    music_ = music;
    musicPath_ = path;
    musicId_ = id;
    return true;
}

void SdlMixerBackend::stopStream() {
    if (!music_) return;
    Mix_HaltMusic();
    Mix_FreeMusic(music_);
    music_ = nullptr;
    musicPath_.clear();
    // Ids start at 1, so 0 matches no sound.
    musicId_ = 0;
}

bool SdlMixerBackend::play(int id, const std::string& file, bool loop, float volume,
                           std::string& reason) {
    if (loop && !music_) {
        // Music: streamed unless it is short or already decoded (a preloaded loop).
        std::string path = findFile(file, reason);
        if (path.empty()) return false;
        std::error_code ec;
        // The error_code overload does not throw; if the size cannot be read, the sound takes the
        // chunk path.
        const auto bytes = std::filesystem::file_size(path, ec);
        // The limit is 262144 bytes. A long loop that starts while another one is streaming fails
        // the music_ check above and is decoded whole instead.
        if (!ec && long(bytes) >= kStreamBytes && !chunks_.count(path))
            return playStream(id, path, volume, reason);
    }
    Mix_Chunk* chunk = chunkFor(file, reason);
    if (!chunk) return false;
    const int ch = freeChannel();
    if (ch < 0) {
        reason = "no free mixer channel";
        return false;
    }
    // A channel keeps the volume of its previous sound, so the new one is set before playback
    // starts.
    Mix_Volume(ch, mixVolume(volume));
    if (Mix_PlayChannel(ch, chunk, loop ? -1 : 0) < 0) {
        reason = Mix_GetError();
        return false;
    }
    owner_[ch] = id;
    live_[id] = Live{ch, chunk};
    return true;
}

// Only updates the bookkeeping; the channel must already be halted or have ended.
void SdlMixerBackend::release(int id) {
    auto it = live_.find(id);
    if (it == live_.end()) return;
    owner_[it->second.channel] = 0;
    live_.erase(it);
}

// Does not queue the id in finished_, which is for sounds the caller did not stop itself.
void SdlMixerBackend::stop(int id) {
    if (id == musicId_) return stopStream();
    auto it = live_.find(id);
    if (it == live_.end()) return;
    Mix_HaltChannel(it->second.channel);
    release(id);
}

// Cached chunks stay loaded, so later plays need no decoding.
void SdlMixerBackend::stopAll() {
    Mix_HaltChannel(-1);
    stopStream();
    live_.clear();
    std::fill(owner_.begin(), owner_.end(), 0);
}

// SDL_mixer marks a paused channel with the tick count of the pause, so a pause within the
// first millisecond after SDL_Init (tick 0) would not register.
static void waitForFirstTick() {
    if (SDL_GetTicks() == 0) SDL_Delay(1);
}

void SdlMixerBackend::pause(int id) {
    waitForFirstTick();
    if (id == musicId_) Mix_PauseMusic();
    auto it = live_.find(id);
    if (it != live_.end()) Mix_Pause(it->second.channel);
}

void SdlMixerBackend::resume(int id) {
    if (id == musicId_) Mix_ResumeMusic();
    auto it = live_.find(id);
    if (it != live_.end()) Mix_Resume(it->second.channel);
}

// Only our live channels: a channel that already ended must not be revived or held.
void SdlMixerBackend::pauseAll() {
    waitForFirstTick();
    if (music_) Mix_PauseMusic();
    for (auto& [id, l] : live_) Mix_Pause(l.channel);
}

// Also wakes sounds that were paused one by one, because nothing records which call paused them.
void SdlMixerBackend::resumeAll() {
    if (music_) Mix_ResumeMusic();
    for (auto& [id, l] : live_) Mix_Resume(l.channel);
}

void SdlMixerBackend::setVolume(int id, float volume) {
    if (id == musicId_) Mix_VolumeMusic(mixVolume(volume));
    auto it = live_.find(id);
    if (it != live_.end()) Mix_Volume(it->second.channel, mixVolume(volume));
}

bool SdlMixerBackend::preload(const std::string& file, std::string& reason) {
    return chunkFor(file, reason) != nullptr;
}

void SdlMixerBackend::uncache(const std::string& file) {
    // resolvePath() does not check the file, so a chunk can be dropped even after its file has
    // been deleted.
    const std::string path = resolvePath(file);
    // No early return here: a file can be streaming and also cached, if it was preloaded after the
    // stream began.
    if (music_ && path == musicPath_) {
        finished_.push_back(musicId_);
        stopStream();
    }
    auto it = chunks_.find(path);
    if (it == chunks_.end()) return;
    // A chunk must not be freed while a channel still mixes it.
    std::vector<int> users;
    for (auto& [id, l] : live_) {
        if (l.chunk == it->second) users.push_back(id);
    }
    for (int id : users) {
        Mix_HaltChannel(live_[id].channel);
        release(id);
        finished_.push_back(id);
    }
    Mix_FreeChunk(it->second);
    chunks_.erase(it);
}

void SdlMixerBackend::collectFinished() {
    if (music_ && !Mix_PlayingMusic()) {
        // The id must be queued before stopStream() resets it to 0.
        finished_.push_back(musicId_);
        stopStream();
    }
    std::vector<int> ended;
    for (auto& [id, l] : live_) {
        // A paused channel still counts as playing for SDL_mixer.
        if (!Mix_Playing(l.channel)) ended.push_back(id);
    }
    for (int id : ended) {
        release(id);
        finished_.push_back(id);
    }
}

std::vector<int> SdlMixerBackend::takeFinished() {
    collectFinished();
    return std::exchange(finished_, {});
}

size_t SdlMixerBackend::cachedBytes() const {
    size_t n = 0;
    // alen counts decoded bytes: one second of 16-bit stereo at 44.1 kHz takes 176400, whatever
    // the size of the file.
    for (const auto& [path, chunk] : chunks_) n += chunk ? chunk->alen : 0;
    return n;
}

// A streamed sound uses no channel, so it gives -1 as well.
int SdlMixerBackend::channelOf(int id) const {
    auto it = live_.find(id);
    return it == live_.end() ? -1 : it->second.channel;
}

int SdlMixerBackend::channelCount() const {
    return static_cast<int>(owner_.size());
}

}  // namespace engine
