#pragma once
// Closures posted from other threads (SDK completions) and run on the main thread, once per
// frame, in the order they were posted.
#include <functional>

namespace engine {

void postToMainThread(std::function<void()> fn);
// Runs everything posted so far; closures posted while draining wait for the next drain.
// Returns how many ran.
int drainMainThreadQueue();

}  // namespace engine
