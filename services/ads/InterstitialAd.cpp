/*
 * Drives an ad through initialize, load and show by posting delayed tasks to SdkClock, each of
 * which completes the Result handed out by the call that posted it. The state sits in a shared
 * Core: those tasks hold it strongly, so they can still answer after the ad object is gone, while
 * close tasks hold it weakly. Two locks divide it: mu covers the flags and results, notifyMu the
 * owner and listener. A load needs a finished initialization, and each show uses up one finished
 * load.
 */
#include "services/ads/InterstitialAd.h"

#include <atomic>
#include <mutex>
#include <string>

#include "services/ads/AdsStandIn.h"
#include "services/ads/SdkApp.h"
#include "services/ads/SdkClock.h"

namespace services::ads {

AdParent* hostParent() {
    static AdParent parent;
    return &parent;
}

struct InterstitialAd::Core : std::enable_shared_from_this<InterstitialAd::Core> {
    mutable std::mutex mu;
    // Held while the listener runs, and by the destructor, so that an ad is never destroyed
    // under a running notification. Recursive: a listener may touch its ad.
    std::recursive_mutex notifyMu;
    InterstitialAd* owner = nullptr;
    Listener* listener = nullptr;
    bool destroyed = false;
    bool initStarted = false;
    bool initialized = false;
    bool loaded = false;
    // Holds a PresentationState as int. Atomic because close() and presentation_state() use it
    // without taking mu.
    std::atomic<int> presentation{0};
    Result initResult, loadResult, showResult;

    // Must be called with mu released: a listener that calls LoadAd() or Show() takes that
    // non-recursive lock on this same thread.
    void notify(PresentationState state) {
        std::lock_guard<std::recursive_mutex> lock(notifyMu);
        if (listener && owner) listener->OnPresentationStateChanged(owner, state);
    }

    // Hides the ad after the close delay. Only CoveringScreen turns to Hidden, so when two closes
    // are queued for one showing, the second finds Hidden and leaves without notifying again.
    void close() {
        std::weak_ptr<Core> weak = weak_from_this();
        SdkClock::instance().post(detail::settings().delays.close, [weak] {
            std::shared_ptr<Core> self = weak.lock();
            if (!self) return;
            if (self->presentation.load() != int(PresentationState::CoveringScreen)) return;
            self->presentation = int(PresentationState::Hidden);
            detail::clearShowing(self.get());
            self->notify(PresentationState::Hidden);
        });
    }
};

InterstitialAd::InterstitialAd() : core_(std::make_shared<Core>()) {
    core_->owner = this;
}

InterstitialAd::~InterstitialAd() {
    {
        // Waits out a notification running on another thread; with owner null, a queued task's
        // later notify() does nothing.
        std::lock_guard<std::recursive_mutex> lock(core_->notifyMu);
        core_->owner = nullptr;
        core_->listener = nullptr;
    }
    std::lock_guard<std::mutex> lock(core_->mu);
    core_->destroyed = true;
    detail::clearShowing(core_.get());
}

Result InterstitialAd::Initialize(AdParent* parent, const char* adUnitId) {
    std::lock_guard<std::mutex> lock(core_->mu);
    if (core_->initStarted)
        return Result::makeComplete(kAdErrorAlreadyInitialized,
                                    "The interstitial has already been initialized.");
    // Set before the arguments are checked, so a call refused with kAdErrorInvalidArgument also
    // uses up the one attempt: the next gets kAdErrorAlreadyInitialized, and initResult keeps the
    // first answer.
    core_->initStarted = true;
    if (!parent || !adUnitId || !*adUnitId) {
        core_->initResult =
            Result::makeComplete(kAdErrorInvalidArgument, "A parent and an ad unit are needed.");
        return core_->initResult;
    }
    const detail::Settings s = detail::settings();
    const bool ok = s.mode != FillMode::Fail && isInitialized();
    const std::string message = !isInitialized() ? "The ads module has not been started."
                                                 : "Internal error: the ad service did not start.";
    core_->initResult = Result::makePending();
    std::shared_ptr<Core> core = core_;
    Result r = core_->initResult;
    SdkClock::instance().post(s.delays.initialize, [core, r, ok, message] {
        // The flag is set and mu released before the result completes, so a completion callback
        // can call LoadAd() at once.
        if (ok) {
            std::lock_guard<std::mutex> held(core->mu);
            if (!core->destroyed) core->initialized = true;
        }
        r.complete(ok ? kAdErrorNone : (isInitialized() ? kAdErrorInternal : kAdErrorUninitialized),
                   ok ? "" : message);
    });
    return r;
}

Result InterstitialAd::InitializeLastResult() const {
    std::lock_guard<std::mutex> lock(core_->mu);
    return core_->initResult;
}

Result InterstitialAd::LoadAd(const AdRequest& request) {
    detail::recordRequest(request);
    std::lock_guard<std::mutex> lock(core_->mu);
    if (!core_->initialized) {
        core_->loadResult = Result::makeComplete(kAdErrorUninitialized,
                                                 "The interstitial has not been initialized.");
        return core_->loadResult;
    }
    // This answer is not stored, so LoadAdLastResult() keeps following the load that is running.
    if (core_->loadResult.status() == ResultStatus::Pending)
        return Result::makeComplete(kAdErrorLoadInProgress, "A load is already in progress.");
    const detail::Settings s = detail::settings();
    // A new load gives up an ad that was ready: Show() answers kAdErrorNotLoaded until this load
    // succeeds.
    core_->loaded = false;
    core_->loadResult = Result::makePending();
    std::shared_ptr<Core> core = core_;
    Result r = core_->loadResult;
    SdkClock::instance().post(s.delays.load, [core, r, s] {
        int error = kAdErrorNone;
        std::string message;
        {
            std::lock_guard<std::mutex> held(core->mu);
            if (core->destroyed) {
                error = kAdErrorInternal;
                message = "The interstitial was destroyed.";
            } else {
                error = detail::loadOutcome(s, message);
                if (error == kAdErrorNone) core->loaded = true;
            }
        }
        r.complete(error, message);
    });
    return r;
}

Result InterstitialAd::LoadAdLastResult() const {
    std::lock_guard<std::mutex> lock(core_->mu);
    return core_->loadResult;
}

Result InterstitialAd::Show() {
    std::lock_guard<std::mutex> lock(core_->mu);
    // With one loaded ad and two Show() calls in a row, the first clears loaded and the second
    // gets kAdErrorNotLoaded (7). An ad loaded while another covers the screen has to wait until
    // that one is Hidden.
    if (!core_->loaded || core_->presentation.load() != int(PresentationState::Hidden)) {
        core_->showResult = Result::makeComplete(kAdErrorNotLoaded, "No interstitial is loaded.");
        return core_->showResult;
    }
    core_->loaded = false;  // an ad is shown once
    core_->showResult = Result::makePending();
    std::shared_ptr<Core> core = core_;
    Result r = core_->showResult;
    SdkClock::instance().post(detail::settings().delays.show, [core, r] {
        {
            std::lock_guard<std::mutex> held(core->mu);
            if (core->destroyed) {
                r.complete(kAdErrorInternal, "The interstitial was destroyed.");
                return;
            }
            // Covering before the result completes: a poller never sees "shown and hidden".
            core->presentation = int(PresentationState::CoveringScreen);
            std::weak_ptr<Core> weak = core;
            detail::setShowing(core.get(), [weak] {
                if (std::shared_ptr<Core> c = weak.lock()) c->close();
            });
        }
        r.complete(kAdErrorNone, "");
        core->notify(PresentationState::CoveringScreen);
    });
    return r;
}

Result InterstitialAd::ShowLastResult() const {
    std::lock_guard<std::mutex> lock(core_->mu);
    return core_->showResult;
}

PresentationState InterstitialAd::presentation_state() const {
    return PresentationState(core_->presentation.load());
}

// Waits for a notification running on another thread, so the old listener gets no new call after
// this returns. Called from inside the listener it does not block, notifyMu being recursive.
void InterstitialAd::SetListener(Listener* listener) {
    std::lock_guard<std::recursive_mutex> lock(core_->notifyMu);
    core_->listener = listener;
}

}  // namespace services::ads
