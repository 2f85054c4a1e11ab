/*
 * Holds posted closures in a mutex-guarded queue until a drain takes them.
 */
#include "engine/base/MainThread.h"

#include <deque>
#include <mutex>

namespace engine {

namespace {
std::mutex queueMutex;
std::deque<std::function<void()>> queue;
}  // namespace

void postToMainThread(std::function<void()> fn) {
    std::lock_guard<std::mutex> lock(queueMutex);
    queue.push_back(std::move(fn));
}

int drainMainThreadQueue() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        // Swapping the queue out lets closures run unlocked, so they can post again without
        // deadlock.
        batch.swap(queue);
    }
    for (auto& fn : batch) fn();
    return static_cast<int>(batch.size());
}

}  // namespace engine
