/*
 * Keeps the process-wide settings that decide how ad operations turn out, and the record of the
 * one ad on screen. Everything sits in a single Shared record behind one mutex, and ad objects
 * copy the settings out in one piece through detail::settings(). An ad that covers the screen
 * registers a token and a close function with setShowing(); closeShowingAd() runs that function,
 * and the ad then takes itself off with clearShowing() and the same token.
 */
#include "services/ads/AdsStandIn.h"

#include <mutex>

#include "services/ads/Result.h"
#include "services/ads/RewardedVideo.h"
#include "services/ads/SdkApp.h"
#include "services/ads/SdkClock.h"

namespace services::ads {

namespace {
// Read and written only under `mu`. The token is compared but never dereferenced, and `closing`
// stays true from an accepted close until the showing ad is cleared or replaced.
struct Shared {
    std::mutex mu;
    FillMode mode = FillMode::Fill;
    bool network = true;
    Delays delays;
    float rewardAmount = 1.0f;
    std::string rewardType = "coins";
    AdRequest lastRequest;
    int loadRequests = 0;
    const void* showingToken = nullptr;
    std::function<void()> closeShowing;
    bool closing = false;
};

Shared& shared() {
    static Shared s;
    return s;
}

}  // namespace

bool parseFillMode(const std::string& text, FillMode& out) {
    if (text == "fill")
        out = FillMode::Fill;
    else if (text == "nofill")
        out = FillMode::NoFill;
    else if (text == "fail")
        out = FillMode::Fail;
    else
        return false;
    return true;
}

const char* fillModeName(FillMode mode) {
    switch (mode) {
        case FillMode::Fill:
            return "fill";
        case FillMode::NoFill:
            return "nofill";
        case FillMode::Fail:
            return "fail";
    }
    // Reached only when `mode` holds a value outside the enumerators.
    return "fill";
}

void setFillMode(FillMode mode) {
    std::lock_guard<std::mutex> lock(shared().mu);
    shared().mode = mode;
}

FillMode fillMode() {
    std::lock_guard<std::mutex> lock(shared().mu);
    return shared().mode;
}

void setNetworkAvailable(bool available) {
    std::lock_guard<std::mutex> lock(shared().mu);
    shared().network = available;
}

bool networkAvailable() {
    std::lock_guard<std::mutex> lock(shared().mu);
    return shared().network;
}

void setDelays(const Delays& delays) {
    std::lock_guard<std::mutex> lock(shared().mu);
    shared().delays = delays;
}

Delays delays() {
    std::lock_guard<std::mutex> lock(shared().mu);
    return shared().delays;
}

void setReward(float amount, const std::string& type) {
    std::lock_guard<std::mutex> lock(shared().mu);
    shared().rewardAmount = amount;
    shared().rewardType = type;
}

bool isAdShowing() {
    std::lock_guard<std::mutex> lock(shared().mu);
    return shared().showingToken != nullptr;
}

bool closeShowingAd() {
    std::function<void()> close;
    {
        std::lock_guard<std::mutex> lock(shared().mu);
        // The check and the setting of `closing` share one lock, so of two callers at the same
        // moment only one gets to run the close function.
        if (!shared().showingToken || shared().closing || !shared().closeShowing) return false;
        shared().closing = true;
        close = shared().closeShowing;
    }
    // Run on a copy after the lock is released: an interstitial's close function calls
    // detail::settings(), which locks the same non-recursive mutex and would deadlock here.
    close();
    return true;
}

AdRequest lastRequest() {
    std::lock_guard<std::mutex> lock(shared().mu);
    return shared().lastRequest;
}

int loadRequestCount() {
    std::lock_guard<std::mutex> lock(shared().mu);
    return shared().loadRequests;
}

void useManualClock(bool manual) {
    SdkClock::instance().setManual(manual);
}
int advanceClock(double seconds) {
    return SdkClock::instance().advance(seconds);
}
bool waitIdle(double timeoutSeconds) {
    return SdkClock::instance().waitIdle(timeoutSeconds);
}

void reset() {
    // Queued work is dropped and running work waited for before the defaults go back in, so that a
    // late task doesn't write over them.
    SdkClock::instance().cancelAll();
    SdkClock::instance().waitIdle(5.0);
    rewarded_video::Destroy();
    {
        std::lock_guard<std::mutex> lock(shared().mu);
        Shared& s = shared();
        s.mode = FillMode::Fill;
        s.network = true;
        s.delays = Delays{};
        s.rewardAmount = 1.0f;
        s.rewardType = "coins";
        s.lastRequest = AdRequest{};
        s.loadRequests = 0;
        s.showingToken = nullptr;
        s.closeShowing = nullptr;
        s.closing = false;
    }
    detail::setModuleStarted(false);
}

namespace detail {

// One locked copy, so the values belong together and an operation that keeps it is untouched by
// later setter calls.
Settings settings() {
    std::lock_guard<std::mutex> lock(shared().mu);
    const Shared& s = shared();
    return Settings{s.mode, s.network, s.delays, s.rewardAmount, s.rewardType};
}

// The network is checked first: with no network and NoFill together, the answer is the network
// error. Fail isn't considered here, and `message` is left as it was on success.
int loadOutcome(const Settings& s, std::string& message) {
    if (!s.network) {
        message = "Network error: no connection.";
        return kAdErrorNetwork;
    }
    if (s.mode == FillMode::NoFill) {
        message = "No fill: the ad server has no ad for this request.";
        return kAdErrorNoFill;
    }
    return kAdErrorNone;
}

void recordRequest(const AdRequest& request) {
    std::lock_guard<std::mutex> lock(shared().mu);
    shared().lastRequest = request;
    ++shared().loadRequests;
}

void setShowing(const void* token, std::function<void()> close) {
    std::lock_guard<std::mutex> lock(shared().mu);
    shared().showingToken = token;
    shared().closeShowing = std::move(close);
    shared().closing = false;
}

void clearShowing(const void* token) {
    // Declared outside the locked block so the close function and its captures are destroyed after
    // the mutex is released, in case a destructor calls back into this module.
    std::function<void()> drop;
    {
        std::lock_guard<std::mutex> lock(shared().mu);
        // An ad that is no longer the registered one must not take a newer ad off the screen, so a
        // token that doesn't match changes nothing.
        if (shared().showingToken != token) return;
        shared().showingToken = nullptr;
        drop = std::move(shared().closeShowing);
        shared().closeShowing = nullptr;
        shared().closing = false;
    }
}

}  // namespace detail

}  // namespace services::ads
