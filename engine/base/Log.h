#pragma once
// printf-style logging. Lines go to stderr and to every installed sink (the automation log,
// tests). Lines are cut at 4 KiB; formatting is bounded.
#include <functional>
#include <string>

namespace engine {

#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void log(const char* format, ...);

void logLine(const std::string& line);

using LogSink = std::function<void(const std::string& line)>;
// Returns an id for removeLogSink.
int addLogSink(LogSink sink);
void removeLogSink(int id);
// Silences the stderr copy (tests that expect errors keep their output readable).
void setLogToStderr(bool on);

}  // namespace engine
