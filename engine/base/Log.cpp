/*
 * Formats a message into a fixed buffer, then passes the line to stderr and to the registered
 * sinks in order of id. One mutex guards the sink table and the stderr switch.
 */
#include "engine/base/Log.h"

#include <cstdarg>
#include <cstdio>
#include <map>
#include <mutex>

namespace engine {

namespace {
// Function-local statics are built on first use, so logging works during static initialisation
// too.
std::mutex& sinkMutex() {
    static std::mutex m;
    return m;
}
std::map<int, LogSink>& sinks() {
    static std::map<int, LogSink> s;
    return s;
}
int nextSinkId = 1;
bool toStderr = true;
}  // namespace

void log(const char* format, ...) {
    char buf[4096];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    logLine(buf);
}

void logLine(const std::string& line) {
    std::map<int, LogSink> copy;
    {
        std::lock_guard<std::mutex> lock(sinkMutex());
        if (toStderr) std::fprintf(stderr, "%s\n", line.c_str());
        copy = sinks();
    }
    // Sinks run on a copy, outside the lock, so a sink may itself log or remove sinks without
    // deadlock.
    for (auto& [id, sink] : copy) sink(line);
}

int addLogSink(LogSink sink) {
    std::lock_guard<std::mutex> lock(sinkMutex());
    int id = nextSinkId++;
    sinks()[id] = std::move(sink);
    return id;
}

void removeLogSink(int id) {
    std::lock_guard<std::mutex> lock(sinkMutex());
    sinks().erase(id);
}

void setLogToStderr(bool on) {
    std::lock_guard<std::mutex> lock(sinkMutex());
    toStderr = on;
}

}  // namespace engine
