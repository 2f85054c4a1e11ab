#pragma once
// The ads stand-in's own clock and thread. Work is queued with a delay and runs on the
// stand-in's worker thread, as a real SDK answers from a thread of its own. For tests the
// clock can be switched to manual: nothing runs until advance() steps it, and then the due
// work runs on the caller's thread, in due order.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace services::ads {

class SdkClock {
  public:
    static SdkClock& instance();
    ~SdkClock();

    // Runs `task` once `delay` seconds of this clock have passed (ties run in posting order).
    void post(double delay, std::function<void()> task);

    // Manual: the clock stands still until advance(). Threaded (the default): real time on the
    // worker thread. Switching drops the queued work.
    void setManual(bool manual);
    bool isManual() const;
    // Manual clock only: moves the clock on by `seconds` and runs everything that falls due,
    // including work that the due work posts within the step. Returns how many ran.
    int advance(double seconds);

    // Threaded clock: waits until nothing is queued or running, at most `timeoutSeconds`.
    // True when idle. In manual mode true when nothing is due now.
    bool waitIdle(double timeoutSeconds);
    // Drops every queued task; a running one finishes.
    void cancelAll();
    size_t pendingCount() const;

  private:
    SdkClock();
    void run();
    double nowLocked() const;

    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::multimap<std::pair<double, uint64_t>, std::function<void()>> queue_;
    uint64_t nextSeq_ = 0;
    bool manual_ = false;
    double manualNow_ = 0;
    bool running_ = false;  // a task is executing on the worker
    bool stop_ = false;
    std::thread worker_;
};

}  // namespace services::ads
