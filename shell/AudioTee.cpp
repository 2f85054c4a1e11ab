/*
 * Passes each playback call to the inner player first and then appends an entry for it to calls_,
 * which takeCalls() hands over and empties. Entries are therefore stamped after the player has
 * returned, and failed calls are logged too.
 */
#include "shell/AudioTee.h"

namespace shell {

AudioTee::AudioTee(std::unique_ptr<engine::AudioPlayer> inner, std::function<double()> clock)
    : inner_(std::move(inner)), clock_(std::move(clock)) {}

// Returns the new entry for the caller to fill in; the reference holds only until the next
// record() or takeCalls(). At the limit the older half goes: 100000 entries become 50000, then
// 50001 with this one.
engine::AudioCall& AudioTee::record(const char* kind) {
    // Bounded so a client that never asks cannot grow the program without end.
    if (calls_.size() >= 100000) calls_.erase(calls_.begin(), calls_.begin() + 50000);
    engine::AudioCall& c = calls_.emplace_back();
    c.time = clock_ ? clock_() : 0.0;
    c.kind = kind;
    return c;
}

bool AudioTee::play(int id, const std::string& file, bool loop, float volume, std::string& reason) {
    const bool ok = inner_->play(id, file, loop, volume, reason);
    engine::AudioCall& c = record("play");
    c.file = file;
    c.loop = loop;
    c.volume = volume;
    // A refused play is logged with id -1, so it is not taken for a running sound.
    c.id = ok ? id : -1;
    return ok;
}

void AudioTee::stop(int id) {
    inner_->stop(id);
    record("stop").id = id;
}
void AudioTee::stopAll() {
    inner_->stopAll();
    record("stopAll");
}
void AudioTee::pause(int id) {
    inner_->pause(id);
    record("pause").id = id;
}
void AudioTee::resume(int id) {
    inner_->resume(id);
    record("resume").id = id;
}
void AudioTee::pauseAll() {
    inner_->pauseAll();
    record("pauseAll");
}
void AudioTee::resumeAll() {
    inner_->resumeAll();
    record("resumeAll");
}
void AudioTee::setVolume(int id, float volume) {
    inner_->setVolume(id, volume);
    engine::AudioCall& c = record("setVolume");
    c.id = id;
    c.volume = volume;
}
bool AudioTee::preload(const std::string& file, std::string& reason) {
    const bool ok = inner_->preload(file, reason);
    record("preload").file = file;
    return ok;
}
void AudioTee::uncache(const std::string& file) {
    inner_->uncache(file);
    record("uncache").file = file;
}

std::vector<engine::AudioCall> AudioTee::takeCalls() {
    std::vector<engine::AudioCall> out;
    out.swap(calls_);
    return out;
}

}  // namespace shell
