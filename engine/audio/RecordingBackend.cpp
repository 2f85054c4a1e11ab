/*
 * Logs each playback call and simulates how long sounds live from clock readings alone. Calls go
 * through record(), which stamps the time; play() then adds a live entry that pause, resume, stop
 * and uncache change. Nothing schedules an end: takeFinished() compares the time played with the
 * duration when it is polled, so a sound stays live past its end until then.
 */
#include "engine/audio/RecordingBackend.h"

#include <utility>

#include "engine/files/JsonText.h"

namespace engine {

namespace {

bool hasFile(const std::string& k) {
    return k == "play" || k == "preload" || k == "uncache";
}
bool hasId(const std::string& k) {
    return k == "play" || k == "stop" || k == "pause" || k == "resume" || k == "setVolume";
}
bool hasVolume(const std::string& k) {
    return k == "play" || k == "setVolume";
}

}  // namespace

Value AudioCall::toValue() const {
    ValueMap m;
    m["time"] = Value(time);
    m["kind"] = Value(kind);
    if (hasFile(kind)) m["file"] = Value(file);
    if (kind == "play") m["loop"] = Value(loop);
    if (hasVolume(kind)) m["volume"] = Value(volume);
    if (hasId(kind)) m["id"] = Value(id);
    return Value(std::move(m));
}

std::string AudioCall::toJson() const {
    // The qualifier is needed because the member toJson hides the free function here.
    return engine::toJson(toValue());
}

RecordingBackend::RecordingBackend(Clock clock, DurationOf durationOf)
    : clock_(std::move(clock)), durationOf_(std::move(durationOf)) {}

// The returned reference points into calls_, so it holds only until the next record() or
// takeCalls().
AudioCall& RecordingBackend::record(const char* kind) {
    AudioCall c;
    c.time = now();
    c.kind = kind;
    calls_.push_back(std::move(c));
    return calls_.back();
}

bool RecordingBackend::play(int id, const std::string& file, bool loop, float volume,
                            std::string& reason) {
    AudioCall& c = record("play");
    c.file = file;
    c.loop = loop;
    c.volume = volume;
    // The call is already logged at this point, so a missing file leaves the entry with its
    // default id of -1.
    if (findFile(file, reason).empty()) return false;
    c.id = id;
    cached_.insert(file);
    Live l;
    l.file = file;
    l.loop = loop;
    l.duration = (!loop && durationOf_) ? durationOf_(file) : 0.0;
    l.runStart = c.time;
    if (l.duration > 0.0)
        timed_.insert(id);
    else
        timed_.erase(id);
    live_[id] = std::move(l);
    return true;
}

void RecordingBackend::stop(int id) {
    record("stop").id = id;
    live_.erase(id);
}

void RecordingBackend::stopAll() {
    record("stopAll");
    live_.clear();
}

// Banks the current run. A sound of length 2 started at 1.0 and paused at 1.5 has played 0.5;
// resumed at 3.0, it ends at 4.5. Without the guard a second pause would count the same run twice.
void RecordingBackend::pauseLive(Live& l, double t) {
    if (l.paused) return;
    l.played += t - l.runStart;
    l.paused = true;
}

// A running sound must keep its runStart, or the time since then would be lost.
void RecordingBackend::resumeLive(Live& l, double t) {
    if (!l.paused) return;
    l.runStart = t;
    l.paused = false;
}

void RecordingBackend::pause(int id) {
    AudioCall& c = record("pause");
    c.id = id;
    auto it = live_.find(id);
    if (it != live_.end()) pauseLive(it->second, c.time);
}

void RecordingBackend::resume(int id) {
    AudioCall& c = record("resume");
    c.id = id;
    auto it = live_.find(id);
    if (it != live_.end()) resumeLive(it->second, c.time);
}

void RecordingBackend::pauseAll() {
    const double t = record("pauseAll").time;
    for (auto& [id, l] : live_) pauseLive(l, t);
}

void RecordingBackend::resumeAll() {
    const double t = record("resumeAll").time;
    for (auto& [id, l] : live_) resumeLive(l, t);
}

void RecordingBackend::setVolume(int id, float volume) {
    AudioCall& c = record("setVolume");
    c.id = id;
    c.volume = volume;
}

bool RecordingBackend::preload(const std::string& file, std::string& reason) {
    record("preload").file = file;
    if (findFile(file, reason).empty()) return false;
    cached_.insert(file);
    return true;
}

void RecordingBackend::uncache(const std::string& file) {
    record("uncache").file = file;
    cached_.erase(file);
    for (auto it = live_.begin(); it != live_.end();) {
        // Compares the name as passed to play(), not the resolved path.
        if (it->second.file == file) {
            finished_.push_back(it->first);
            it = live_.erase(it);
        } else {
            ++it;
        }
    }
}

void RecordingBackend::finish(int id) {
    // erase() returns 0 for an id that is not live, so an ended sound is not reported again.
    if (live_.erase(id)) finished_.push_back(id);
}

std::vector<int> RecordingBackend::takeFinished() {
    const double t = now();
    for (auto it = timed_.begin(); it != timed_.end();) {
        auto live = live_.find(*it);
        // stop(), stopAll(), uncache() and finish() leave their ids in timed_; they are dropped
        // here.
        if (live == live_.end()) {
            it = timed_.erase(it);
            continue;
        }
        const Live& l = live->second;
        const double played = l.played + (l.paused ? 0.0 : t - l.runStart);
        if (!l.loop && l.duration > 0.0 && played >= l.duration) {
            finished_.push_back(*it);
            live_.erase(live);
            it = timed_.erase(it);
        } else {
            ++it;
        }
    }
    return std::exchange(finished_, {});
}

std::vector<AudioCall> RecordingBackend::takeCalls() {
    return std::exchange(calls_, {});
}

}  // namespace engine
