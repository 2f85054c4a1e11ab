#pragma once
// Process-wide behaviour of the ads stand-in: what it answers (fill, no fill, failed start),
// whether the network is there, how long its operations take on its own clock, and the one ad
// that may be covering the screen. The desktop program sets these from its flags; tests set
// them directly and may switch to the manual clock for step-by-step runs.
#include <functional>
#include <string>

#include "services/ads/AdRequest.h"

namespace services::ads {

enum class FillMode {
    Fill,    // initialize and load succeed; a shown ad covers the screen until closed
    NoFill,  // loads complete with kAdErrorNoFill
    Fail,    // initialize fails
};

// "fill", "nofill", "fail"; false for anything else (mode left unchanged).
bool parseFillMode(const std::string& text, FillMode& out);
const char* fillModeName(FillMode mode);

void setFillMode(FillMode mode);
FillMode fillMode();
// Without network, loads complete with kAdErrorNetwork.
void setNetworkAvailable(bool available);
bool networkAvailable();

// Seconds of the stand-in's clock each operation takes.
struct Delays {
    double initialize = 0.1;
    double load = 0.3;
    double show = 0.05;
    double close = 0.0;
};
void setDelays(const Delays& delays);
Delays delays();

// What a watched rewarded video grants.
void setReward(float amount, const std::string& type);

// An interstitial or rewarded video is covering the screen.
bool isAdShowing();
// Closes the covering ad (the player pressed its close button): its listener hears the
// hidden state on the stand-in's thread. False when none is showing or it is already closing.
bool closeShowingAd();

// The request of the latest load, and how many loads were asked for.
AdRequest lastRequest();
int loadRequestCount();

// Clock control (see SdkClock): manual for deterministic tests.
void useManualClock(bool manual);
int advanceClock(double seconds);
bool waitIdle(double timeoutSeconds = 5.0);

// Back to the start: queued work dropped, defaults restored, no ad showing, the ads module
// not initialized, counters cleared. For tests and the program's start.
void reset();

namespace detail {
// Called by the ad objects.
struct Settings {
    FillMode mode;
    bool network;
    Delays delays;
    float rewardAmount;
    std::string rewardType;
};
Settings settings();
// How a load ends under `s` once the ad object itself is still there: kAdErrorNone when an ad
// is filled, else the error code with its message in `message`.
int loadOutcome(const Settings& s, std::string& message);
void recordRequest(const AdRequest& request);
// `close` is run when closeShowingAd() is called; `token` identifies the showing ad.
void setShowing(const void* token, std::function<void()> close);
void clearShowing(const void* token);
void setModuleStarted(bool started);
}  // namespace detail

}  // namespace services::ads
