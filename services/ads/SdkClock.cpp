/*
 * Keeps delayed tasks in a map sorted by due time and runs them without holding the lock, either
 * on the worker thread or inside advance(). Both loops take the earliest entry, release mu_, run
 * the task and look at the queue afresh, so tasks may post more work. The mode decides which time
 * base the due times use, and the worker sleeps while the clock is manual.
 */
#include "services/ads/SdkClock.h"

#include <chrono>
#include <vector>

namespace services::ads {

namespace {
double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

SdkClock& SdkClock::instance() {
    static SdkClock clock;
    return clock;
}

SdkClock::SdkClock() {
#ifdef __EMSCRIPTEN__
    // A page without threads: the program steps the clock from its frame loop.
    manual_ = true;
#else
    worker_ = std::thread([this] { run(); });
#endif
}

SdkClock::~SdkClock() {
    {
        std::lock_guard<std::mutex> lock(mu_);
        stop_ = true;
        queue_.clear();
    }
    cv_.notify_all();
    // A task already running is finished first. Without threads there is no worker to join.
    if (worker_.joinable()) worker_.join();
}

double SdkClock::nowLocked() const {
    return manual_ ? manualNow_ : steadySeconds();
}

void SdkClock::post(double delay, std::function<void()> task) {
    if (!task) return;
    if (!(delay > 0)) delay = 0;  // also catches NaN
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (stop_) return;
        // The sequence number breaks ties: two tasks due at 5.0 get keys (5.0, 7) and (5.0, 8) and
        // run in that order.
        queue_.emplace(std::make_pair(nowLocked() + delay, nextSeq_++), std::move(task));
    }
    // Wakes the worker, which may be sleeping towards a later due time than the new task's.
    cv_.notify_all();
}

void SdkClock::setManual(bool manual) {
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (manual_ == manual) return;
        manual_ = manual;
        manualNow_ = 0;
        // Due times from the steady clock and from the manual clock, which restarts at 0, cannot
        // be compared, so old entries are dropped.
        queue_.clear();
    }
    cv_.notify_all();
}

bool SdkClock::isManual() const {
    std::lock_guard<std::mutex> lock(mu_);
    return manual_;
}

int SdkClock::advance(double seconds) {
    std::unique_lock<std::mutex> lock(mu_);
    if (!manual_) return 0;
    // Zero or a negative step leaves the time alone but still runs what is already due.
    if (seconds > 0) manualNow_ += seconds;
    int ran = 0;
    // Time jumps to the end of the step first. After advance(1) from 0, a task that posts with
    // delay 0 is due at 1 and runs in this step, while one posted with delay 0.3 is due at 1.3 and
    // waits.
    while (!queue_.empty() && queue_.begin()->first.first <= manualNow_) {
        auto node = queue_.extract(queue_.begin());
        std::function<void()> task = std::move(node.mapped());
        lock.unlock();
        task();
        ++ran;
        lock.lock();
    }
    return ran;
}

bool SdkClock::waitIdle(double timeoutSeconds) {
    std::unique_lock<std::mutex> lock(mu_);
    if (manual_) return queue_.empty() || queue_.begin()->first.first > manualNow_;
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(timeoutSeconds));
    // Calling this from a task on the worker uses up the whole timeout, since running_ stays true
    // until that task returns.
    return cv_.wait_until(lock, deadline,
                          [this] { return manual_ || (queue_.empty() && !running_); });
}

void SdkClock::cancelAll() {
    std::lock_guard<std::mutex> lock(mu_);
    queue_.clear();
}

size_t SdkClock::pendingCount() const {
    std::lock_guard<std::mutex> lock(mu_);
    return queue_.size();
}

void SdkClock::run() {
    std::unique_lock<std::mutex> lock(mu_);
    while (!stop_) {
        if (manual_ || queue_.empty()) {
            cv_.wait(lock);
            continue;
        }
        const double due = queue_.begin()->first.first;
        const double now = steadySeconds();
        if (due > now) {
            // Sleeps at most until the earliest task is due, then starts over, because a wake-up
            // may mean an earlier task, a switch of mode or a stop.
            cv_.wait_for(lock, std::chrono::duration<double>(due - now));
            continue;
        }
        auto node = queue_.extract(queue_.begin());
        std::function<void()> task = std::move(node.mapped());
        running_ = true;
        lock.unlock();
        task();
        task = nullptr;  // captured state goes on this thread, before idle is reported
        lock.lock();
        running_ = false;
        cv_.notify_all();
    }
}

}  // namespace services::ads
