/*
 * Takes in analytics reports under one mutex, keeping them in memory and writing each as a line of
 * JSON to a file. A screen, event or host call goes into a full history, into a list of news that
 * takeSince() empties, and into the file through append(). The two option setters keep only the
 * latest value and a call count, besides their line in the file. Reports are accepted whether or
 * not initialize() has run.
 */
#include "services/analytics/Analytics.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

#include "engine/base/Log.h"
#include "engine/base/Platform.h"
#include "engine/files/Files.h"
#include "engine/files/JsonText.h"

namespace services::analytics {

namespace {

using engine::Value;
using engine::ValueMap;
using engine::ValueVector;

struct State {
    std::mutex mu;
    bool initialized = false;
    bool collection = true;
    int64_t sessionMs = 0;
    int optionCalls = 0;
    std::string screen;
    // These three lists are the full history and grow until reset(). The new* lists below hold the
    // same reports as ready-made values, only since the last takeSince().
    std::vector<Screen> screens;
    std::vector<Event> events;
    std::vector<HostCall> host;
    ValueVector newScreens, newEvents, newHost;
    // Set after the first failed open, so a file that cannot be written is logged once and not for
    // every report.
    bool writeFailed = false;
};

State& state() {
    static State s;
    return s;
}

ValueVector strings(const std::vector<std::string>& v) {
    ValueVector out;
    for (const std::string& s : v) out.push_back(Value(s));
    return out;
}

// One JSON line per report; the file is opened per line so that a crash loses nothing.
void append(State& s, ValueMap record) {
    // Callers hold the state's mutex, which keeps lines from different threads apart. The record
    // is the caller's to give away, so the time can be added here without showing up in
    // takeSince().
    record["time"] = Value(engine::platform().now());
    const std::string path = engine::Files::instance().writablePath() + "analytics.jsonl";
    // The report is already in memory at this point, so only the file goes without it.
    if (engine::Files::instance().writableFolderIsReadOnly()) return;  // said once already
    // A FIFO or device put in its place is refused instead of blocking the game.
    std::string error;
    const int fd = engine::Files::openRegular(path, O_WRONLY | O_CREAT | O_APPEND, error);
    if (fd < 0) {
        if (!s.writeFailed)
            engine::log("analytics: cannot write %s: %s", path.c_str(), error.c_str());
        s.writeFailed = true;
        return;
    }
    const std::string line = engine::toJson(Value(std::move(record))) + "\n";
    // write() may take only part of the line, so the loop goes on from the bytes done. An
    // interrupted call is tried again; any other failure gives up the rest of this line.
    for (size_t done = 0; done < line.size();) {
        const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
}

}  // namespace

void initialize(const SdkApp&) {
    std::lock_guard<std::mutex> lock(state().mu);
    state().initialized = true;
}

bool isInitialized() {
    std::lock_guard<std::mutex> lock(state().mu);
    return state().initialized;
}

void setAnalyticsCollectionEnabled(bool enabled) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mu);
    s.collection = enabled;
    ++s.optionCalls;
    ValueMap m;
    m["kind"] = Value("collection");
    m["enabled"] = Value(enabled);
    // Written whatever the switch says, so the file also shows when collection was turned off.
    append(s, std::move(m));
}

void setMinimumSessionDuration(int64_t milliseconds) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mu);
    s.sessionMs = milliseconds;
    ++s.optionCalls;
    ValueMap m;
    m["kind"] = Value("sessionDuration");
    m["milliseconds"] = Value(milliseconds);
    append(s, std::move(m));
}

void setCurrentScreen(const std::string& screenName, const std::string& screenClass) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mu);
    // A dropped screen also leaves the current one alone: after "menu", switching collection off
    // and reporting "shop", currentScreen() still answers "menu".
    if (!s.collection) return;
    s.screen = screenName;
    s.screens.push_back({screenName, screenClass});
    ValueMap m;
    m["name"] = Value(screenName);
    m["class"] = Value(screenClass);
    // Copied before "kind" is added: takeSince() sorts reports by list and needs no kind, while
    // the lines in the file need it to be told apart.
    s.newScreens.push_back(Value(m));
    m["kind"] = Value("screen");
    append(s, std::move(m));
    engine::log("analytics: screen %s (%s)", screenName.c_str(), screenClass.c_str());
}

void logEvent(const std::string& name, const std::string& paramName,
              const std::string& paramValue) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mu);
    if (!s.collection) return;
    s.events.push_back({name, paramName, paramValue});
    ValueMap m;
    m["name"] = Value(name);
    m["param"] = Value(paramName);
    m["value"] = Value(paramValue);
    s.newEvents.push_back(Value(m));
    m["kind"] = Value("event");
    append(s, std::move(m));
    engine::log("analytics: event %s %s=%s", name.c_str(), paramName.c_str(), paramValue.c_str());
}

void recordHostCall(const std::string& method, const std::vector<std::string>& args) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mu);
    // Host calls are kept even with collection off, unlike screens and events.
    s.host.push_back({method, args});
    ValueMap m;
    m["method"] = Value(method);
    m["args"] = Value(strings(args));
    s.newHost.push_back(Value(m));
    m["kind"] = Value("host");
    append(s, std::move(m));
}

bool collectionEnabled() {
    std::lock_guard<std::mutex> lock(state().mu);
    return state().collection;
}

int64_t minimumSessionDuration() {
    std::lock_guard<std::mutex> lock(state().mu);
    return state().sessionMs;
}

std::string currentScreen() {
    std::lock_guard<std::mutex> lock(state().mu);
    return state().screen;
}

std::vector<Screen> screens() {
    std::lock_guard<std::mutex> lock(state().mu);
    // Returned as a copy made under the lock, so the caller can walk through it while other
    // threads go on reporting.
    return state().screens;
}

std::vector<Event> events() {
    std::lock_guard<std::mutex> lock(state().mu);
    return state().events;
}

std::vector<HostCall> hostCalls() {
    std::lock_guard<std::mutex> lock(state().mu);
    return state().host;
}

int optionCalls() {
    std::lock_guard<std::mutex> lock(state().mu);
    return state().optionCalls;
}

engine::Value takeSince() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mu);
    ValueMap out;
    out["screens"] = Value(std::move(s.newScreens));
    out["events"] = Value(std::move(s.newEvents));
    out["host"] = Value(std::move(s.newHost));
    // A moved-from vector may hold anything valid, so the lists are cleared to make sure the next
    // call starts empty. The full histories are not touched.
    s.newScreens.clear();
    s.newEvents.clear();
    s.newHost.clear();
    return Value(std::move(out));
}

std::string logPath() {
    // append() builds the same path for itself, so a change of the file name has to be made in
    // both places.
    return engine::Files::instance().writablePath() + "analytics.jsonl";
}

void reset() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mu);
    s.initialized = false;
    s.collection = true;
    s.sessionMs = 0;
    s.optionCalls = 0;
    s.screen.clear();
    s.screens.clear();
    s.events.clear();
    s.host.clear();
    s.newScreens.clear();
    s.newEvents.clear();
    s.newHost.clear();
    // Lets the next failure to open the file be logged again.
    s.writeFailed = false;
}

}  // namespace services::analytics
