/*
 * Moves the interstitial and the rewarded video through initialize, load, show and replacement by
 * polling: each update() reads the latest results and starts whatever step is due. getInstance()
 * starts no ads; init(bool) does, and update() must then keep coming for loads to be requested and
 * used or failed ads to be replaced. Callbacks from the SDK's thread carry copies of their values
 * to the main thread, where a liveness token decides whether the manager may still be touched. The
 * "shown" flags tie the two paths together: a show request sets them, the outcome event clears
 * them, and no replacement is initialized while they are set.
 */
#include "FirebaseAdMobManager.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <mutex>

#include "NativeBridge.h"
#include "core/GameEvents.h"
#include "engine/app/Stage.h"
#include "engine/base/Log.h"
#include "engine/base/MainThread.h"

using namespace engine;
using services::ads::PresentationState;
using services::ads::Result;
using services::ads::ResultStatus;
namespace rewarded_video = services::ads::rewarded_video;

FirebaseAdMobManager* FirebaseAdMobManager::instance = nullptr;

namespace {

// What SDK-thread completions need to find the manager without touching it: the current
// instance and its liveness token. Never destroyed, so a late completion always finds it.
struct Relay {
    // Guards the two fields below: the main thread writes them when the instance is made or
    // dropped, while completions read them on the SDK's thread.
    std::mutex mu;
    FirebaseAdMobManager* manager = nullptr;
    std::weak_ptr<int> alive;
};

Relay& relay() {
    static Relay* r = new Relay;
    return *r;
}

// A pending result counts as failed here, so this suits completions, where the operation has
// ended. The per-frame polling uses loadFailed(), which leaves a pending load alone.
bool failed(const Result& r) {
    return r.status() != ResultStatus::Complete || r.error() != 0;
}

// The error code of a finished operation, -1 when its result cannot be read.
int errorCode(const Result& r) {
    return r.status() == ResultStatus::Complete ? r.error() : -1;
}

// True when `r` is complete with an error, or there is no result to read.
bool loadFailed(const Result& r) {
    return r.status() == ResultStatus::Invalid ||
           (r.status() == ResultStatus::Complete && r.error() != 0);
}

}  // namespace

// --- listeners (SDK thread) ------------------------------------------------------------------

LoggingInterstitialAdListener::LoggingInterstitialAdListener(FirebaseAdMobManager* owner)
    : manager(owner), managerAlive(owner->alive) {}

void LoggingInterstitialAdListener::OnPresentationStateChanged(services::ads::InterstitialAd* ad,
                                                               PresentationState state) {
    // `ad` is not carried along: the manager may have replaced that object by the time the posted
    // work runs.
    const int s = static_cast<int>(state);
    FirebaseAdMobManager::postToManager(manager, managerAlive, [s](FirebaseAdMobManager& m) {
        engine::log("InterstitialAd PresentationState has changed to %d.", s);
        m.dispatchAdmodIntertialEvent(s);
    });
}

LoggingRewardedVideoListener::LoggingRewardedVideoListener(FirebaseAdMobManager* owner)
    : manager(owner), managerAlive(owner->alive) {}

void LoggingRewardedVideoListener::OnRewarded(rewarded_video::RewardItem item) {
    const float amount = item.amount;
    std::string type = item.reward_type;
    FirebaseAdMobManager::postToManager(
        manager, managerAlive, [amount, type](FirebaseAdMobManager& m) {
            engine::log("Rewarding user with %f %s.", amount, type.c_str());
            // Truncated toward zero; a value no int can hold counts as nothing.
            int whole = 0;
            // The limit is the largest float below 2^31; the next one, 2147483648, no longer fits
            // an int, and casting it, an infinity or a NaN is undefined behaviour. So 10.9 gives
            // 10, -2.5 gives -2, and 3e9 stays 0. The limit itself is excluded too.
            if (std::isfinite(amount) && std::fabs(amount) < 2147483520.0f)
                whole = static_cast<int>(amount);
            m.dispatchRewardedVideo(whole);
        });
}

void LoggingRewardedVideoListener::OnPresentationStateChanged(PresentationState state) {
    const int s = static_cast<int>(state);
    FirebaseAdMobManager::postToManager(manager, managerAlive, [s](FirebaseAdMobManager& m) {
        engine::log("Rewarded video PresentationState has changed to %d.", s);
        m.dispatchAdmodRewardedVideoEvent(s);
    });
}

// --- instance ----------------------------------------------------------------------------------

FirebaseAdMobManager* FirebaseAdMobManager::getInstance() {
    // For the main thread: `instance` is checked and set without a lock.
    if (!instance) {
        FirebaseAdMobManager* m = new (std::nothrow) FirebaseAdMobManager();
        if (!m) return nullptr;
        m->retain();
        // This is the inherited init() without arguments, so no ad is started yet. If it fails,
        // `instance` stays null and the next call tries again.
        if (!m->init()) {
            m->release();
            return nullptr;
        }
        instance = m;
        // The relay is filled before the caller can start an ad on this instance, so the first
        // completion already finds the manager.
        std::lock_guard<std::mutex> lock(relay().mu);
        relay().manager = m;
        relay().alive = m->alive;
    }
    return instance;
}

void FirebaseAdMobManager::destroyInstance() {
    if (!instance) return;
    {
        // Cleared before the release, so completions arriving from now on find no manager. Work
        // already queued is stopped by the expired token instead.
        std::lock_guard<std::mutex> lock(relay().mu);
        relay().manager = nullptr;
        relay().alive.reset();
    }
    FirebaseAdMobManager* m = instance;
    instance = nullptr;
    // Both flags are static and outlive the instance; one left true would make the next manager's
    // init methods return without doing anything.
    interstitialAdShown = false;
    rewardedVideoAdShown = false;
    m->release();
}

FirebaseAdMobManager::FirebaseAdMobManager() = default;

FirebaseAdMobManager::~FirebaseAdMobManager() {
    // Expiring the token first turns work still in the queue into a no-op. The ad is then reset by
    // hand because members die in reverse order of declaration, which would destroy the listener
    // before the ad that calls it.
    alive.reset();
    // Each waits for a notification under way, so no listener outlives its use.
    interstitialAd.reset();
    // The rewarded video is global to the SDK, not an object owned here, so it has to be told to
    // forget the listener.
    if (rewardedVideoListener) rewarded_video::SetListener(nullptr);
}

void FirebaseAdMobManager::postToManager(FirebaseAdMobManager* manager,
                                         const std::weak_ptr<int>& alive,
                                         std::function<void(FirebaseAdMobManager&)> fn) {
    // The raw pointer is used only after the token check. The check does not keep the manager
    // alive during `fn`, so this relies on the manager being released on the main thread, where
    // `fn` runs too.
    engine::postToMainThread([manager, alive, fn = std::move(fn)] {
        if (alive.lock()) fn(*manager);
    });
}

// May be called again: an ad already under way is left as it is, and one gone idle after failures
// gets a new start. The latest `rewarded` value decides whether updateRewardedVideo() does any
// work.
bool FirebaseAdMobManager::init(bool rewarded) {
    initInterstitial();
    rewardedVideoEnabled = rewarded;
    if (rewarded) initRewardedVideo();
    return true;
}

services::ads::AdParent* FirebaseAdMobManager::getAdParent() {
    return services::ads::hostParent();
}

void FirebaseAdMobManager::logMessage(const char* format, ...) {
    char buffer[100];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // The finished text goes through "%s", so a percent sign in an SDK error message is not taken
    // for a format.
    engine::log("\n%s", buffer);
}

bool FirebaseAdMobManager::isConnectedInternet() {
    return NativeBridge::Internet::checkInternet();
}

// --- completions (SDK thread): they only post to the main thread ------------------------------

namespace {
void postToCurrent(std::function<void(FirebaseAdMobManager&)> fn);
}

void FirebaseAdMobManager::onInterstitialInitialized(const Result& result, void*) {
    // Copied because the posted work runs after this callback has returned.
    Result r = result;
    postToCurrent([r](FirebaseAdMobManager& m) {
        // A late answer for an object that was replaced meanwhile changes nothing.
        if (!m.interstitialAd || !(m.interstitialAd->InitializeLastResult() == r)) return;
        // Nothing retries from here: updateInterstitial() stops at an initialization that has not
        // succeeded. Clearing the flag lets the next init(bool) make a new object.
        if (failed(r)) m.isInitIntertial = false;
    });
}

void FirebaseAdMobManager::onInterstitialLoaded(const Result& result, void*) {
    Result r = result;
    postToCurrent([r](FirebaseAdMobManager& m) {
        if (!failed(r)) {
            logMessage("Loading the interstitial ad completed successfully.");
            return;
        }
        logMessage("ERROR: Action failed with error code %d and message \"%s\".", errorCode(r),
                   r.errorMessage().c_str());
        // By now updateInterstitial() may have seen the same failure and replaced the ad. Without
        // the comparison, the old failure would mark the new object as not started, and the next
        // init(bool) would throw it away in mid-load.
        if (m.interstitialAd && m.interstitialAd->LoadAdLastResult() == r)
            m.isInitIntertial = false;
    });
}

void FirebaseAdMobManager::onRewardedVideoInitialized(const Result& result, void*) {
    Result r = result;
    postToCurrent([r](FirebaseAdMobManager&) {
        if (!failed(r))
            logMessage("Initializing rewarded video completed successfully.");
        else
            logMessage("Initializing rewarded video failed.");
    });
}

void FirebaseAdMobManager::onRewardedVideoLoaded(const Result& result, void*) {
    Result r = result;
    postToCurrent([r](FirebaseAdMobManager& m) {
        if (!failed(r)) {
            logMessage("Loading rewarded video completed successfully.");
            return;
        }
        logMessage("ERROR: Action rewarded load failed with error code %d and message \"%s\".",
                   errorCode(r), r.errorMessage().c_str());
        logMessage("WARNING: Is your Rewarded Video ad unit ID correct?");
        // Compared with the latest load so that an old failure cannot clear the flag of a newer
        // request.
        if (rewarded_video::LoadAdLastResult() == r) m.isLoadingVideo = false;
    });
}

namespace {
void postToCurrent(std::function<void(FirebaseAdMobManager&)> fn) {
    FirebaseAdMobManager* manager;
    std::weak_ptr<int> alive;
    {
        // Pointer and token are copied together under the lock, so they belong to the same
        // instance. The lock is released before posting; if the manager goes away after that, the
        // token has expired when the work runs.
        std::lock_guard<std::mutex> lock(relay().mu);
        manager = relay().manager;
        alive = relay().alive;
    }
    if (!manager) return;
    engine::postToMainThread([manager, alive, fn = std::move(fn)] {
        if (alive.lock()) fn(*manager);
    });
}
}  // namespace

// --- interstitial ------------------------------------------------------------------------------

void FirebaseAdMobManager::initInterstitial() {
    // Callers that want a replacement must clear isInitIntertial first, or this returns at once.
    // The second check keeps an ad on the screen from being destroyed under the player.
    if (isInitIntertial || interstitialAdShown) return;
    if (!interstitialListener)
        interstitialListener = std::make_unique<LoggingInterstitialAdListener>(this);
    interstitialAdShown = false;
    interstitialAd = std::make_unique<services::ads::InterstitialAd>();
    logMessage("Initializing the interstitial ad.");
    interstitialAd->Initialize(getAdParent(), kInterstitialAdUnit);
    // The completion ignores `this` and asks the relay instead, since the manager may be gone when
    // the answer comes.
    interstitialAd->InitializeLastResult().OnCompletion(&onInterstitialInitialized, this);
    // Means "started", not "succeeded". A failure reported meanwhile waits in the main-thread
    // queue, so this line cannot overwrite it.
    isInitIntertial = true;
}

void FirebaseAdMobManager::loadInterstitial() {
    if (!interstitialAd) return;
    interstitialAd->SetListener(interstitialListener.get());
    logMessage("Loading the interstitial ad.");
    interstitialAd->LoadAd(createAdRequest());
    interstitialAd->LoadAdLastResult().OnCompletion(&onInterstitialLoaded, this);
}

services::ads::AdRequest FirebaseAdMobManager::createAdRequest() {
    services::ads::AdRequest request;
    // The list ends with a null pointer; without it the loop would run past the end.
    for (const char* const* id = ap::settings::admobTestDevices; *id; ++id)
        request.testDeviceIds.push_back(*id);
    request.keywords = {"Kids",    "Game",   "Fun",    "Education", "Top",
                        "toddler", "animal", "puzzle", "kids"};
    request.extras = {{"the_name_of_an_extra", "the_value_for_that_extra"}};
    request.birthdayDay = 10;
    request.birthdayMonth = 11;
    request.birthdayYear = 1986;
    request.gender = services::ads::Gender::Unknown;
    // Both ad formats build their requests here, so a change to this setting reaches interstitials
    // and rewarded videos alike.
    request.childDirectedTreatment = services::ads::ChildDirectedTreatment::ChildDirected;
    return request;
}

void FirebaseAdMobManager::showInterstitial() {
    if (interstitialAvailable && interstitialAd) {
        // The one place the retry count starts over; a successful load alone does not reset it.
        reinitCount = 0;
        interstitialAd->Show();
        interstitialAdShown = true;
    } else {
        // With nothing to show, the outcome event goes out from within this call, so the caller
        // must be ready for it before asking.
        dispatchAdmodIntertialEvent(0);
    }
}

void FirebaseAdMobManager::update(float dt) {
    updateInterstitial();
    updateRewardedVideo();
}

void FirebaseAdMobManager::updateInterstitial() {
    if (!interstitialAd || !services::ads::succeeded(interstitialAd->InitializeLastResult()))
        return;
    // Asked once per ad object, and before the load result is read below: loadFailed() counts a
    // missing result as a failure, so an ad whose load was never requested would be replaced at
    // once.
    if (!interstitialLoadRequested) {
        interstitialLoadRequested = true;
        loadInterstitial();
    }
    const Result load = interstitialAd->LoadAdLastResult();
    if (services::ads::succeeded(load) && !interstitialAdShown) interstitialAvailable = true;

    const Result show = interstitialAd->ShowLastResult();
    // The dispatch below clears interstitialAdShown, so a refused show is announced once, and the
    // replacement check that follows can pass in the same frame.
    if (show.status() == ResultStatus::Complete && show.error() != 0 && interstitialAdShown) {
        // The SDK refused to show: the waiting scene goes on as if the ad had been closed.
        dispatchAdmodIntertialEvent(0);
    }
    // Only once the outcome event is out: until then the hidden state may be the SDK's news
    // that has not reached this thread yet.
    if (show.status() == ResultStatus::Complete &&
        interstitialAd->presentation_state() == PresentationState::Hidden && !interstitialAdShown) {
        engine::log("ads Reinitializing the interstitial ad.");
        // All three flags belong to the used ad. isInitIntertial must be false for
        // initInterstitial() to act, and interstitialLoadRequested must be false for the new ad to
        // be loaded. The return matters as well: `load` still holds the old ad's result.
        interstitialAvailable = false;
        isInitIntertial = false;
        interstitialLoadRequested = false;
        initInterstitial();
        return;
    }
    if (loadFailed(load)) {
        interstitialAvailable = false;
        isInitIntertial = false;
        interstitialLoadRequested = false;
        // Counts 0 to 4 allow a retry, so a first failed load is followed by up to five more
        // attempts. With the count at 5, or offline, the ad goes idle. A later init(bool) then
        // gives one attempt, and a further failure goes idle again until a show resets the count.
        if (isConnectedInternet() && reinitCount <= 4) {
            engine::log("ads Reinitializing the interstitial ad.");
            ++reinitCount;
            initInterstitial();
        } else {
            // Idle until the next init(): the failed object would otherwise be loaded again
            // on every frame.
            interstitialAd.reset();
        }
    }
}

// --- rewarded video ----------------------------------------------------------------------------

void FirebaseAdMobManager::setIsInitRewardedVideo(bool value) {
    if (!value) rewarded_video::Destroy();
    isInitRewardedVideo = value;
}

void FirebaseAdMobManager::initRewardedVideo() {
    if (isInitRewardedVideo || rewardedVideoAdShown) return;
    if (!rewardedVideoListener)
        rewardedVideoListener = std::make_unique<LoggingRewardedVideoListener>(this);
    rewardedVideoAdShown = false;
    logMessage("Initializing rewarded video.");
    rewarded_video::Initialize();
    rewarded_video::InitializeLastResult().OnCompletion(&onRewardedVideoInitialized, this);
    isInitRewardedVideo = true;
}

void FirebaseAdMobManager::loadRewardedVideo() {
    rewarded_video::SetListener(rewardedVideoListener.get());
    logMessage("Loading the rewarded video.");
    rewarded_video::LoadAd(kRewardedVideoAdUnit, createAdRequest());
    rewarded_video::LoadAdLastResult().OnCompletion(&onRewardedVideoLoaded, this);
}

void FirebaseAdMobManager::showRewardedVideo() {
    if (rewardedVideoAvailable) {
        // Lets updateRewardedVideo() request a load for the video that replaces this one; while
        // the flag is set it asks for none.
        isLoadingVideo = false;
        rewardedVideoAdShown = true;
        rewarded_video::Show(getAdParent());
    } else {
        dispatchAdmodRewardedVideoEvent(0);
    }
}

void FirebaseAdMobManager::updateRewardedVideo() {
    if (!rewardedVideoEnabled || !isInitRewardedVideo) return;
    const Result init = rewarded_video::InitializeLastResult();
    if (!services::ads::succeeded(init)) return;
    // An invalid result means there is no load to read yet. The flag keeps the request from being
    // repeated on later frames.
    if (rewarded_video::LoadAdLastResult().status() == ResultStatus::Invalid && !isLoadingVideo) {
        isLoadingVideo = true;
        loadRewardedVideo();
    }
    const Result load = rewarded_video::LoadAdLastResult();
    if (services::ads::succeeded(load) && !rewardedVideoAdShown) rewardedVideoAvailable = true;

    const Result show = rewarded_video::ShowLastResult();
    if (show.status() == ResultStatus::Complete &&
        rewarded_video::presentation_state() == PresentationState::Hidden) {
        // Covers only a show the SDK refused; a video that was really shown gets its closing event
        // through the listener. It has to come before the next line, which clears the flag tested
        // here.
        if (show.error() != 0 && rewardedVideoAdShown) dispatchAdmodRewardedVideoEvent(0);
        // initRewardedVideo() returns early while this flag or isInitRewardedVideo is set, so both
        // are cleared before it is called.
        rewardedVideoAdShown = false;
        rewarded_video::Destroy();
        isInitRewardedVideo = false;
        rewardedVideoAvailable = false;
        engine::log("ads ReInitializing rewarded video.");
        initRewardedVideo();
        return;
    }
    if (load.status() == ResultStatus::Complete && load.error() != 0 && !rewardedVideoAdShown) {
        rewarded_video::Destroy();
        isInitRewardedVideo = false;
        rewardedVideoAvailable = false;
        // Offline, isInitRewardedVideo stays false and the first check of this method ends the
        // following frames, until the video is initialized again. Unlike the interstitial's, these
        // retries are not counted.
        if (isConnectedInternet()) {
            engine::log("ads ReInitializing rewarded video.");
            initRewardedVideo();
        }
    }
}

// --- events (main thread) ----------------------------------------------------------------------

void FirebaseAdMobManager::dispatchAdmodIntertialEvent(int state) {
    // A nonzero state means the ad is covering the game, so only the sound event goes out. Zero
    // ends the request, whether it comes from the listener, a refused show or a request with
    // nothing loaded.
    if (state != 0) {
        dispatchAdmodTurnOffSound();
        return;
    }
    // Cleared before the dispatch, so whoever handles the event already finds the ad finished.
    interstitialAdShown = false;
    char data[10];
    std::snprintf(data, sizeof data, "%d", state);
    Stage::instance().getEventDispatcher().dispatchCustomEvent(kInterstialEvent, data);
}

void FirebaseAdMobManager::dispatchAdmodRewardedVideoEvent(int state) {
    if (state != 0) {
        dispatchAdmodTurnOffSound();
        return;
    }
    rewardedVideoAdShown = false;
    char data[10];
    std::snprintf(data, sizeof data, "%d", state);
    Stage::instance().getEventDispatcher().dispatchCustomEvent(kRewardedVideoEvent, data);
}

// Shares its event name with the closing of the video: a reward of 10 arrives as "10", the closing
// as "0". An amount truncated to 0 therefore looks just like a closing.
void FirebaseAdMobManager::dispatchRewardedVideo(int amount) {
    rewardedVideoAdShown = false;
    // The longest value, -2147483648, takes 11 characters and the terminator.
    char data[12];  // room for every int
    std::snprintf(data, sizeof data, "%d", amount);
    Stage::instance().getEventDispatcher().dispatchCustomEvent(kRewardedVideoEvent, data);
}

void FirebaseAdMobManager::dispatchAdmodTurnOffSound() {
    Stage::instance().getEventDispatcher().dispatchCustomEvent(kAdmobTurnOffSoundEvent);
}
