/*
 * Runs one rewarded video as a chain of delayed SdkClock tasks around a shared Module.
 * Initialize() has to complete without error before LoadAd() is accepted, and each Show() uses up
 * one successful load; the hook given to setShowing() later posts the reward and the closing
 * states. Tasks carry the generation they were posted under, and Destroy() raises that number so
 * that they can tell they are out of date. One mutex guards the fields and another the listener
 * calls; where both are needed, notifyMu is taken before mu.
 */
#include "services/ads/RewardedVideo.h"

#include <atomic>
#include <cstdint>
#include <mutex>

#include "services/ads/AdsStandIn.h"
#include "services/ads/SdkApp.h"
#include "services/ads/SdkClock.h"

namespace services::ads::rewarded_video {

namespace {

struct Module {
    std::mutex mu;
    // Recursive, so that a listener may call SetListener() or Destroy() from inside its own
    // notification.
    std::recursive_mutex notifyMu;  // held while the listener runs and by Destroy
    Listener* listener = nullptr;
    uint64_t generation = 1;  // bumped by Destroy: work of an older module is void
    bool initStarted = false;
    bool initialized = false;
    bool loaded = false;
    // Atomic, so presentation_state() can read it without mu, even from a listener.
    std::atomic<int> presentation{0};
    Result initResult, loadResult, showResult;
};

Module& module() {
    static Module m;
    return m;
}

// Runs on the stand-in's thread; nothing happens when the module was torn down meanwhile.
void notify(uint64_t generation, PresentationState state) {
    Module& m = module();
    std::lock_guard<std::recursive_mutex> lock(m.notifyMu);
    {
        std::lock_guard<std::mutex> l(m.mu);
        // Checked with notifyMu already held: Destroy() needs that mutex too, so the generation
        // cannot change between this check and the listener call.
        if (m.generation != generation) return;
    }
    // mu is free again here, so the listener may call LoadAd() or Show(), which lock it. notifyMu
    // stays held, so once SetListener() or Destroy() has returned on another thread, the old
    // listener is no longer being called.
    if (m.listener) m.listener->OnPresentationStateChanged(state);
}

void reward(uint64_t generation, RewardItem item) {
    Module& m = module();
    std::lock_guard<std::recursive_mutex> lock(m.notifyMu);
    {
        std::lock_guard<std::mutex> l(m.mu);
        if (m.generation != generation) return;
    }
    if (m.listener) m.listener->OnRewarded(item);
}

bool current(uint64_t generation) {
    // The answer is only a snapshot, as Destroy() may run right after it. That is why notify() and
    // reward() compare the generation again under notifyMu.
    std::lock_guard<std::mutex> l(module().mu);
    return module().generation == generation;
}

// Its address is the identity passed to setShowing() and clearShowing(); the value plays no part.
const int kToken = 0;  // identifies the rewarded video as the showing ad

void close(uint64_t generation) {
    // Copied into the task, so the reward is the one set when the close was asked for, even if the
    // settings change during the delay.
    const detail::Settings s = detail::settings();
    SdkClock::instance().post(s.delays.close, [generation, s] {
        Module& m = module();
        if (!current(generation)) return;
        // When two closes are queued, the first one leaves the state at Hidden and the second
        // stops here, so the reward is granted once per showing.
        if (m.presentation.load() == int(PresentationState::Hidden)) return;
        // Watched to the end: the reward first, then the video's last states.
        reward(generation, RewardItem{s.rewardAmount, s.rewardType});
        // The state is stored before the listener hears of it, so presentation_state() agrees with
        // the notification. A full showing goes 0, 1, 2, 3 and back to 0.
        m.presentation = int(PresentationState::VideoCompleted);
        notify(generation, PresentationState::VideoCompleted);
        m.presentation = int(PresentationState::Hidden);
        // Done before the Hidden notification, so the video has given up its place as the showing
        // ad by the time the listener reacts.
        detail::clearShowing(&kToken);
        notify(generation, PresentationState::Hidden);
    });
}

}  // namespace

Result Initialize() {
    Module& m = module();
    std::lock_guard<std::mutex> lock(m.mu);
    if (m.initStarted)
        return Result::makeComplete(kAdErrorAlreadyInitialized,
                                    "Rewarded video has already been initialized.");
    // Set before the outcome is known and kept after a failure; a new attempt is accepted only
    // after Destroy().
    m.initStarted = true;
    const detail::Settings s = detail::settings();
    // The outcome is settled at the time of the call. Starting the ads module during the delay
    // does not turn this attempt into a success.
    const bool started = isInitialized();
    const bool ok = started && s.mode != FillMode::Fail;
    m.initResult = Result::makePending();
    Result r = m.initResult;
    const uint64_t generation = m.generation;
    SdkClock::instance().post(s.delays.initialize, [r, ok, started, generation] {
        if (ok) {
            std::lock_guard<std::mutex> l(module().mu);
            // A task from before a Destroy() must not mark the restarted module as initialized.
            if (module().generation == generation) module().initialized = true;
        }
        // r is completed outside the lock, and after initialized is set, so its callback can call
        // LoadAd() straight away.
        if (ok)
            r.complete(kAdErrorNone, "");
        else if (!started)
            r.complete(kAdErrorUninitialized, "The ads module has not been started.");
        else
            r.complete(kAdErrorInternal, "Internal error: the ad service did not start.");
    });
    return r;
}

Result InitializeLastResult() {
    std::lock_guard<std::mutex> lock(module().mu);
    return module().initResult;
}

void SetListener(Listener* listener) {
    std::lock_guard<std::recursive_mutex> lock(module().notifyMu);
    module().listener = listener;
}

Result LoadAd(const char* adUnitId, const AdRequest& request) {
    detail::recordRequest(request);
    Module& m = module();
    std::lock_guard<std::mutex> lock(m.mu);
    if (!m.initialized) {
        m.loadResult =
            Result::makeComplete(kAdErrorUninitialized, "Rewarded video has not been initialized.");
        return m.loadResult;
    }
    if (!adUnitId || !*adUnitId) {
        m.loadResult = Result::makeComplete(kAdErrorInvalidArgument, "An ad unit is needed.");
        return m.loadResult;
    }
    // This refusal is returned without being stored, so LoadAdLastResult() goes on reporting the
    // load that is still under way.
    if (m.loadResult.status() == ResultStatus::Pending)
        return Result::makeComplete(kAdErrorLoadInProgress, "A load is already in progress.");
    const detail::Settings s = detail::settings();
    // A new load gives up the video loaded before; if it fails, there is nothing to show.
    m.loaded = false;
    m.loadResult = Result::makePending();
    Result r = m.loadResult;
    const uint64_t generation = m.generation;
    SdkClock::instance().post(s.delays.load, [r, s, generation] {
        int error = kAdErrorNone;
        std::string message;
        {
            std::lock_guard<std::mutex> l(module().mu);
            if (module().generation != generation) {
                error = kAdErrorInternal;
                message = "Rewarded video was torn down.";
            } else {
                error = detail::loadOutcome(s, message);
                if (error == kAdErrorNone) module().loaded = true;
            }
        }
        // The lock is released and loaded is already set, so the completion callback may call
        // Show() directly. After a teardown the caller's copy still completes, with
        // kAdErrorInternal, instead of staying pending.
        r.complete(error, message);
    });
    return r;
}

Result LoadAdLastResult() {
    std::lock_guard<std::mutex> lock(module().mu);
    return module().loadResult;
}

Result Show(AdParent* parent) {
    Module& m = module();
    std::lock_guard<std::mutex> lock(m.mu);
    if (!parent || !m.loaded || m.presentation.load() != int(PresentationState::Hidden)) {
        m.showResult = Result::makeComplete(kAdErrorNotLoaded, "No rewarded video is loaded.");
        return m.showResult;
    }
    // Used up when the show is accepted, not when it appears, so a second Show() during the delay
    // is refused.
    m.loaded = false;
    m.showResult = Result::makePending();
    Result r = m.showResult;
    const uint64_t generation = m.generation;
    SdkClock::instance().post(detail::settings().delays.show, [r, generation] {
        if (!current(generation)) {
            r.complete(kAdErrorInternal, "Rewarded video was torn down.");
            return;
        }
        // Set before the result completes, so a completion callback already finds the screen
        // covered. The result thus completes at the start of the showing, not at its end.
        module().presentation = int(PresentationState::CoveringScreen);
        detail::setShowing(&kToken, [generation] { close(generation); });
        r.complete(kAdErrorNone, "");
        notify(generation, PresentationState::CoveringScreen);
        module().presentation = int(PresentationState::VideoStarted);
        notify(generation, PresentationState::VideoStarted);
    });
    return r;
}

Result ShowLastResult() {
    std::lock_guard<std::mutex> lock(module().mu);
    return module().showResult;
}

PresentationState presentation_state() {
    return PresentationState(module().presentation.load());
}

void Destroy() {
    Module& m = module();
    // Waits for a listener call on another thread, so the caller must not hold a lock which that
    // listener needs.
    std::lock_guard<std::recursive_mutex> n(m.notifyMu);
    std::lock_guard<std::mutex> lock(m.mu);
    ++m.generation;
    m.listener = nullptr;
    m.initStarted = false;
    m.initialized = false;
    m.loaded = false;
    m.presentation = int(PresentationState::Hidden);
    // Only the module's own handles are dropped. Copies held by callers keep their state and are
    // still completed by the queued tasks.
    m.initResult = Result();
    m.loadResult = Result();
    m.showResult = Result();
    detail::clearShowing(&kToken);
}

}  // namespace services::ads::rewarded_video
