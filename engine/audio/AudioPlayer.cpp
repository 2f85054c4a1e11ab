/*
 * Puts a registry of live sounds, keyed by id, in front of a replaceable backend. Commands go to
 * the backend and are then mirrored in the registry, while state, volume and live ids are answered
 * from the registry alone. Sounds that end by themselves leave it only when update() collects them
 * from the backend, so update() has to be called regularly.
 */
#include "engine/audio/AudioPlayer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

#include "engine/base/Log.h"

namespace engine {

const char* audioStateName(AudioState s) {
    switch (s) {
        case AudioState::Playing:
            return "playing";
        case AudioState::Paused:
            return "paused";
        case AudioState::Stopped:
            break;
    }
    // Shared by Stopped and by any value outside the enum.
    return "stopped";
}

namespace {

AudioPlayer::PathResolver& resolverSlot() {
    // Built on first use, so a resolver can be set even during static initialisation.
    static AudioPlayer::PathResolver r;
    return r;
}

// NaN counts as silence.
float clampVolume(float v) {
    if (!(v > 0.0f)) return 0.0f;
    return v > 1.0f ? 1.0f : v;
}

// A stopped sound has no entry; Audio::state() reads a missing id as Stopped.
struct Sound {
    std::string file;
    bool loop = false;
    float volume = 1.0f;
    AudioState state = AudioState::Playing;
};

// backend is never left null between calls. nextId carries on across a change of backend, so an
// old id cannot name a new sound.
struct AudioFrontDoor {
    std::unique_ptr<AudioPlayer> backend = std::make_unique<NullAudioBackend>();
    std::map<int, Sound> sounds;
    int nextId = 1;
};

AudioFrontDoor& door() {
    static AudioFrontDoor d;
    return d;
}

}  // namespace

void AudioPlayer::setPathResolver(PathResolver resolver) {
    resolverSlot() = std::move(resolver);
}

std::string AudioPlayer::resolvePath(const std::string& name) {
    auto& r = resolverSlot();
    return r ? r(name) : name;
}

// An empty result means failure, with the cause in reason; on success reason is left alone. The
// error code overload reports file system errors without throwing, and a directory is refused too.
std::string AudioPlayer::findFile(const std::string& name, std::string& reason) {
    if (name.empty()) {
        reason = "empty file name";
        return {};
    }
    std::string path = resolvePath(name);
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) {
        reason = "file not found";
        return {};
    }
    return path;
}

bool NullAudioBackend::play(int id, const std::string& file, bool loop, float volume,
                            std::string& reason) {
    if (findFile(file, reason).empty()) return false;
    // With no real playback, a one-shot counts as finished at the next takeFinished(), so it reads
    // as playing until the next Audio::update(). A loop is not reported and stays until it is
    // stopped or dropped.
    if (!loop) oneShots_.push_back(id);
    return true;
}

bool NullAudioBackend::preload(const std::string& file, std::string& reason) {
    return !findFile(file, reason).empty();
}

std::vector<int> NullAudioBackend::takeFinished() {
    // Hands the list over and leaves it empty, so each id is reported once.
    return std::exchange(oneShots_, {});
}

int Audio::play(const std::string& file, bool loop, float volume) {
    auto& d = door();
    // Taken before the backend is asked, since the backend needs it; a failed play uses up its id
    // and adds no entry.
    const int id = d.nextId++;
    const float v = clampVolume(volume);
    std::string reason;
    if (!d.backend->play(id, file, loop, v, reason)) {
        log("audio: cannot play %s: %s", file.c_str(), reason.c_str());
        return kInvalidId;
    }
    d.sounds[id] = Sound{file, loop, v, AudioState::Playing};
    return id;
}

void Audio::stop(int id) {
    auto& d = door();
    d.backend->stop(id);
    // Erasing an id that is not there does nothing, so stopping twice is harmless to the registry.
    d.sounds.erase(id);
}

void Audio::stopAll() {
    auto& d = door();
    d.backend->stopAll();
    d.sounds.clear();
}

void Audio::pause(int id) {
    auto& d = door();
    d.backend->pause(id);
    auto it = d.sounds.find(id);
    // An unknown or ended id must not gain an entry, hence find() instead of indexing.
    if (it != d.sounds.end()) it->second.state = AudioState::Paused;
}

void Audio::resume(int id) {
    auto& d = door();
    d.backend->resume(id);
    auto it = d.sounds.find(id);
    if (it != d.sounds.end()) it->second.state = AudioState::Playing;
}

void Audio::pauseAll() {
    auto& d = door();
    d.backend->pauseAll();
    for (auto& [id, s] : d.sounds) s.state = AudioState::Paused;
}

void Audio::resumeAll() {
    auto& d = door();
    d.backend->resumeAll();
    for (auto& [id, s] : d.sounds) s.state = AudioState::Playing;
}

void Audio::setVolume(int id, float volume) {
    auto& d = door();
    const float v = clampVolume(volume);
    d.backend->setVolume(id, v);
    auto it = d.sounds.find(id);
    if (it != d.sounds.end()) it->second.volume = v;
}

void Audio::preload(const std::string& file, std::function<void(bool ok)> done) {
    std::string reason;
    const bool ok = door().backend->preload(file, reason);
    if (!ok) log("audio: cannot preload %s: %s", file.c_str(), reason.c_str());
    // Runs before preload() returns, on failure as well as success.
    if (done) done(ok);
}

void Audio::uncache(const std::string& file) {
    auto& d = door();
    d.backend->uncache(file);
    // Compares the name as given to play(), not the resolved path; every sound of that file then
    // reads as stopped.
    std::erase_if(d.sounds, [&](const auto& kv) { return kv.second.file == file; });
}

bool Audio::isPlaying(int id) {
    return state(id) == AudioState::Playing;
}

AudioState Audio::state(int id) {
    auto& d = door();
    auto it = d.sounds.find(id);
    return it == d.sounds.end() ? AudioState::Stopped : it->second.state;
}

float Audio::volume(int id) {
    auto& d = door();
    auto it = d.sounds.find(id);
    return it == d.sounds.end() ? 0.0f : it->second.volume;
}

// A copy in ascending id order, which is the order of starting; the caller may stop sounds while
// walking it.
std::vector<int> Audio::liveIds() {
    std::vector<int> ids;
    for (auto& [id, s] : door().sounds) ids.push_back(id);
    return ids;
}

void Audio::update() {
    auto& d = door();
    // An id may have been stopped since it finished; erasing it again has no effect.
    for (int id : d.backend->takeFinished()) d.sounds.erase(id);
}

void Audio::setBackend(std::unique_ptr<AudioPlayer> backend) {
    auto& d = door();
    // The entries describe sounds of the old backend, and the next one knows nothing of their ids.
    d.sounds.clear();
    // The old backend goes first so a device it holds is closed before the next one opens.
    d.backend.reset();
    // Null selects the silent backend, so backend() has an object to return.
    d.backend = backend ? std::move(backend) : std::make_unique<NullAudioBackend>();
}

AudioPlayer& Audio::backend() {
    return *door().backend;
}

}  // namespace engine
