#pragma once
// The analytics stand-in: a collection switch, the minimum session duration, the current
// screen and events with one string parameter. Every accepted report is kept in memory (for
// tests and the automation "analytics" request) and appended as one JSON line to
// "analytics.jsonl" in the writable folder. With collection switched off, screens and events
// are dropped, as the real service does. The host part's calls can be kept here too, so one
// log tells the whole story of a run.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/Value.h"

namespace services {
class SdkApp;
}

namespace services::analytics {

struct Screen {
    std::string name;
    std::string screenClass;
};

struct Event {
    std::string name;
    std::string paramName;
    std::string paramValue;
};

struct HostCall {
    std::string method;
    std::vector<std::string> args;
};

void initialize(const SdkApp& app);
bool isInitialized();

void setAnalyticsCollectionEnabled(bool enabled);
void setMinimumSessionDuration(int64_t milliseconds);
void setCurrentScreen(const std::string& screenName, const std::string& screenClass);
void logEvent(const std::string& name, const std::string& paramName, const std::string& paramValue);
void recordHostCall(const std::string& method, const std::vector<std::string>& args);

// Everything kept since the start (or the last reset).
bool collectionEnabled();
int64_t minimumSessionDuration();  // 0 until set
std::string currentScreen();
std::vector<Screen> screens();
std::vector<Event> events();
std::vector<HostCall> hostCalls();
// How often the options were set (collection switch, session duration).
int optionCalls();

// Reports since the last ask: a map with vectors "screens" ({name, class}), "events"
// ({name, param, value}) and "host" ({method, args}).
engine::Value takeSince();

// The file the reports go to: "<writable folder>/analytics.jsonl".
std::string logPath();

// Forgets everything in memory and switches collection back on (the file is kept).
void reset();

}  // namespace services::analytics
