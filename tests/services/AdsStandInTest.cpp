#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "services/ads/AdCard.h"
#include "services/ads/AdsStandIn.h"
#include "services/ads/InterstitialAd.h"
#include "services/ads/RewardedVideo.h"
#include "services/ads/SdkApp.h"
#include "services/ads/SdkClock.h"

using namespace services::ads;

namespace {

// Collects what a listener hears, from whichever thread it is told on.
struct Heard : InterstitialAd::Listener, rewarded_video::Listener {
    // Guards the lists below: on the real clock they are filled from another thread than the one
    // that checks them.
    std::mutex mu;
    std::vector<int> states;
    std::vector<float> rewards;
    std::vector<std::thread::id> threads;
    // The two Listener bases declare separate state callbacks, told apart by the ad pointer. Both
    // end in one list, with the enum kept as its number, so tests compare plain ints.
    void OnPresentationStateChanged(InterstitialAd*, PresentationState s) override { note(int(s)); }
    void OnPresentationStateChanged(PresentationState s) override { note(int(s)); }
    void OnRewarded(rewarded_video::RewardItem item) override {
        std::lock_guard<std::mutex> lock(mu);
        rewards.push_back(item.amount);
    }
    void note(int s) {
        std::lock_guard<std::mutex> lock(mu);
        states.push_back(s);
        threads.push_back(std::this_thread::get_id());
    }
    // Hands out a copy, so the comparison happens after the lock is released. The mutex is not
    // recursive: a caller that already holds mu must not call this.
    std::vector<int> got() {
        std::lock_guard<std::mutex> lock(mu);
        return states;
    }
};

class AdsStandInTest : public ::testing::Test {
  protected:
    // The manual clock is switched on before initialize, so nothing a test starts can be answered
    // by the real clock.
    void SetUp() override {
        reset();
        useManualClock(true);
        initialize(*services::SdkApp::create());
    }
    // The reset comes first, so that work a test left queued is gone before the real clock takes
    // over again.
    void TearDown() override {
        reset();
        useManualClock(false);
    }
    // Runs every stand-in step that is due within `seconds`.
    void run(double seconds = 1.0) { advanceClock(seconds); }
};

// At 0.15 s the two entries due at 0.1 have run in the order they were posted. The second posts 12
// with no delay, which is due at 0.1 as well and so runs within the same step: three in total. The
// entry due at 0.2 waits until the clock reaches 0.25.
TEST_F(AdsStandInTest, ManualClockRunsDueWorkInOrderOnlyWhenStepped) {
    std::vector<int> order;
    SdkClock::instance().post(0.2, [&] { order.push_back(2); });
    SdkClock::instance().post(0.1, [&] { order.push_back(1); });
    SdkClock::instance().post(0.1, [&] {
        order.push_back(11);
        SdkClock::instance().post(0.0, [&] { order.push_back(12); });
    });
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(advanceClock(0.15), 3);
    EXPECT_EQ(order, (std::vector<int>{1, 11, 12}));
    advanceClock(0.1);
    EXPECT_EQ(order, (std::vector<int>{1, 11, 12, 2}));
}

// The first completion wins: the second complete call changes neither error nor message and calls
// nobody, so calls stays 1. A callback added afterwards runs inside OnCompletion, giving 2. A
// default-constructed Result is Invalid and leaves its callback uncalled, so the count remains 2.
TEST_F(AdsStandInTest, ResultCallbacksRunOnceWithTheUserPointer) {
    int calls = 0;
    auto count = [](const Result&, void* user) { ++*static_cast<int*>(user); };
    Result pending = Result::makePending();
    pending.OnCompletion(count, &calls);
    EXPECT_EQ(pending.status(), ResultStatus::Pending);
    pending.complete(kAdErrorNoFill, "none");
    pending.complete(kAdErrorNone, "again");  // a result completes once
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(pending.error(), kAdErrorNoFill);
    EXPECT_EQ(pending.errorMessage(), "none");

    pending.OnCompletion(count, &calls);  // already complete: at once
    EXPECT_EQ(calls, 2);

    Result invalid;
    invalid.OnCompletion(count, &calls);
    EXPECT_EQ(invalid.status(), ResultStatus::Invalid);
    EXPECT_EQ(calls, 2);
}

// One row of the mode table: the conditions to set up, then the errors expected from Initialize
// and from LoadAd, where 0 means success.
struct ModeCase {
    const char* name;
    FillMode mode;
    bool network;
    bool moduleStarted;
    int initError;
    int loadError;
};

class InterstitialModes : public AdsStandInTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(InterstitialModes, InitializeAndLoadAnswerAsTheModeSays) {
    const ModeCase c = GetParam();
    setFillMode(c.mode);
    setNetworkAvailable(c.network);
    // SetUp has already initialized the module, so the not-started case has to switch that off
    // again.
    if (!c.moduleStarted) detail::setModuleStarted(false);
    InterstitialAd ad;
    ad.Initialize(hostParent(), "unit");
    // Even a failing Initialize is Pending at first; its error arrives only with the clock step.
    EXPECT_EQ(ad.InitializeLastResult().status(), ResultStatus::Pending);
    run();
    EXPECT_EQ(ad.InitializeLastResult().status(), ResultStatus::Complete);
    EXPECT_EQ(ad.InitializeLastResult().error(), c.initError);
    ad.LoadAd(AdRequest{});
    run();
    EXPECT_EQ(ad.LoadAdLastResult().status(), ResultStatus::Complete);
    EXPECT_EQ(ad.LoadAdLastResult().error(), c.loadError);
    // A failed load must also carry a message, whatever its text.
    if (c.loadError) {
        EXPECT_FALSE(ad.LoadAdLastResult().errorMessage().empty());
    }
}

// The load error depends on how far initialization came. With Fail, Initialize itself ends in an
// internal error, so the load then finds an uninitialized ad. Offline and NoFill let Initialize
// succeed and fail only the load. The generator at the end makes each row's name part of the test
// name, so names must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Modes, InterstitialModes,
    ::testing::Values(ModeCase{"fill", FillMode::Fill, true, true, 0, 0},
                      ModeCase{"nofill", FillMode::NoFill, true, true, 0, kAdErrorNoFill},
                      ModeCase{"fail", FillMode::Fail, true, true, kAdErrorInternal,
                               kAdErrorUninitialized},
                      ModeCase{"offline", FillMode::Fill, false, true, 0, kAdErrorNetwork},
                      ModeCase{"notStarted", FillMode::Fill, true, false, kAdErrorUninitialized,
                               kAdErrorUninitialized}),
    [](const auto& c) { return std::string(c.param.name); });

// Follows one interstitial through its whole life, checking the polled state, the listener and the
// global isAdShowing against each other.
TEST_F(AdsStandInTest, ShownInterstitialCoversUntilClosed) {
    Heard heard;
    InterstitialAd ad;
    ad.SetListener(&heard);
    ad.Initialize(hostParent(), "unit");
    run();
    ad.LoadAd(AdRequest{});
    run();
    EXPECT_FALSE(isAdShowing());
    // A loaded ad that was not shown gives closeShowingAd nothing to close.
    EXPECT_FALSE(closeShowingAd());

    ad.Show();
    EXPECT_EQ(ad.ShowLastResult().status(), ResultStatus::Pending);
    run();
    EXPECT_TRUE(succeeded(ad.ShowLastResult()));
    EXPECT_EQ(ad.presentation_state(), PresentationState::CoveringScreen);
    EXPECT_TRUE(isAdShowing());
    run(60);  // stays until closed
    EXPECT_TRUE(isAdShowing());

    EXPECT_TRUE(closeShowingAd());
    EXPECT_FALSE(closeShowingAd());  // already closing
    run();
    EXPECT_FALSE(isAdShowing());
    EXPECT_EQ(ad.presentation_state(), PresentationState::Hidden);
    // CoveringScreen is 1 and Hidden is 0; each change is reported once, and the 60 seconds on
    // screen add nothing.
    EXPECT_EQ(heard.got(), (std::vector<int>{1, 0}));

    // Shown once: a second show without a new load is refused at once.
    ad.Show();
    EXPECT_EQ(ad.ShowLastResult().error(), kAdErrorNotLoaded);
}

// These errors can be read straight after the call, with no clock step between.
TEST_F(AdsStandInTest, MisuseIsAnsweredWithErrors) {
    InterstitialAd ad;
    ad.LoadAd(AdRequest{});
    EXPECT_EQ(ad.LoadAdLastResult().error(), kAdErrorUninitialized);
    ad.Show();
    EXPECT_EQ(ad.ShowLastResult().error(), kAdErrorNotLoaded);
    ad.Initialize(hostParent(), "unit");
    // The first Initialize is still pending here, and a second one is refused already.
    EXPECT_EQ(ad.Initialize(hostParent(), "unit").error(), kAdErrorAlreadyInitialized);
    run();
    ad.LoadAd(AdRequest{});
    // No run separates the two loads, so the first is still under way when the second is refused.
    EXPECT_EQ(ad.LoadAd(AdRequest{}).error(), kAdErrorLoadInProgress);

    InterstitialAd noParent;
    EXPECT_EQ(noParent.Initialize(nullptr, "unit").error(), kAdErrorInvalidArgument);
}

TEST_F(AdsStandInTest, DestroyingAShowingAdTakesItOffTheScreen) {
    // Declared outside the block so that it outlives the ad that points to it.
    Heard heard;
    {
        InterstitialAd ad;
        ad.SetListener(&heard);
        ad.Initialize(hostParent(), "unit");
        run();
        ad.LoadAd(AdRequest{});
        run();
        ad.Show();
        run();
        EXPECT_TRUE(isAdShowing());
    }
    // Checked before the next run: the destructor itself clears the screen, without waiting for
    // the clock.
    EXPECT_FALSE(isAdShowing());
    run();
    EXPECT_EQ(heard.got(), (std::vector<int>{1}));  // nobody is told after the end
}

TEST_F(AdsStandInTest, LoadRecordsTheRequest) {
    InterstitialAd ad;
    ad.Initialize(hostParent(), "unit");
    run();
    AdRequest r;
    r.keywords = {"Kids"};
    r.childDirectedTreatment = ChildDirectedTreatment::ChildDirected;
    // The request is recorded during the call, so no run is needed before reading it back. The
    // count of 1 relies on the reset in SetUp.
    ad.LoadAd(r);
    EXPECT_EQ(loadRequestCount(), 1);
    EXPECT_EQ(lastRequest().keywords, std::vector<std::string>{"Kids"});
    EXPECT_EQ(lastRequest().childDirectedTreatment, ChildDirectedTreatment::ChildDirected);
}

TEST_F(AdsStandInTest, RewardedVideoGrantsTheRewardWhenClosed) {
    Heard heard;
    // A fractional amount shows that the reward reaches the listener as a float and is not cut to
    // 2.
    setReward(2.9f, "stars");
    rewarded_video::Initialize();
    run();
    EXPECT_TRUE(succeeded(rewarded_video::InitializeLastResult()));
    rewarded_video::SetListener(&heard);
    rewarded_video::LoadAd("unit", AdRequest{});
    run();
    EXPECT_TRUE(succeeded(rewarded_video::LoadAdLastResult()));
    rewarded_video::Show(hostParent());
    run();
    EXPECT_TRUE(isAdShowing());
    EXPECT_EQ(rewarded_video::presentation_state(), PresentationState::VideoStarted);
    EXPECT_TRUE(closeShowingAd());
    run();
    EXPECT_EQ(heard.got(), (std::vector<int>{1, 2, 3, 0}));
    ASSERT_EQ(heard.rewards.size(), 1u);
    EXPECT_FLOAT_EQ(heard.rewards[0], 2.9f);

    // Destroy leaves both last results Invalid, yet the module can be initialized again.
    rewarded_video::Destroy();
    EXPECT_EQ(rewarded_video::InitializeLastResult().status(), ResultStatus::Invalid);
    EXPECT_EQ(rewarded_video::LoadAdLastResult().status(), ResultStatus::Invalid);
    EXPECT_TRUE(rewarded_video::Initialize().status() == ResultStatus::Pending);
}

TEST_F(AdsStandInTest, RewardedWorkOfATornDownModuleIsVoid) {
    Heard heard;
    rewarded_video::Initialize();
    run();
    rewarded_video::SetListener(&heard);
    rewarded_video::LoadAd("unit", AdRequest{});
    // This copy shares its state with the pending load. It is taken before Destroy, because
    // afterwards the module hands out only an Invalid result.
    Result load = rewarded_video::LoadAdLastResult();
    rewarded_video::Destroy();
    run();
    // The abandoned load still completes, with an error, so whoever holds the result is not left
    // waiting; the listener hears nothing.
    EXPECT_EQ(load.error(), kAdErrorInternal);
    EXPECT_TRUE(heard.got().empty());
}

TEST_F(AdsStandInTest, ParsesTheProgramsModeNames) {
    FillMode m = FillMode::Fill;
    for (const char* name : {"fill", "nofill", "fail"}) {
        ASSERT_TRUE(parseFillMode(name, m));
        EXPECT_STREQ(fillModeName(m), name);
    }
    EXPECT_FALSE(parseFillMode("sometimes", m));
    // The failed parse left m alone: it still holds the value from the last name in the loop.
    EXPECT_EQ(m, FillMode::Fail);
}

TEST_F(AdsStandInTest, CardDrawsAndTakesTouchesOnlyWhileAnAdShows) {
    const engine::Size screen(1334, 750);
    engine::DrawList list;
    drawShowingAd(list, screen);
    EXPECT_EQ(list.quadCount(), 0u);
    EXPECT_FALSE(handleAdTouch(engine::TouchPhase::Began, {10, 10}, screen));

    InterstitialAd ad;
    ad.Initialize(hostParent(), "unit");
    run();
    ad.LoadAd(AdRequest{});
    run();
    ad.Show();
    run();
    drawShowingAd(list, screen);
    EXPECT_GT(list.quadCount(), 0u);

    const engine::Rect close = closeButtonRect(screen);
    // On both axes the button lies beyond the middle of the 1334 x 750 screen, at 667 and 375, so
    // the touch at (100, 100) below is well clear of it.
    EXPECT_GT(close.minX(), screen.width / 2);
    EXPECT_GT(close.minY(), screen.height / 2);
    // Elsewhere on the card the touch is swallowed and the ad stays.
    EXPECT_TRUE(handleAdTouch(engine::TouchPhase::Ended, {100, 100}, screen));
    run();
    EXPECT_TRUE(isAdShowing());
    EXPECT_TRUE(handleAdTouch(engine::TouchPhase::Began, {close.midX(), close.midY()}, screen));
    EXPECT_TRUE(handleAdTouch(engine::TouchPhase::Ended, {close.midX(), close.midY()}, screen));
    // The touch only asks for the close; the ad leaves the screen in this step.
    run();
    EXPECT_FALSE(isAdShowing());
}

// The real clock: the stand-in answers from its own thread.
TEST(AdsStandInThreaded, AnswersFromItsOwnThread) {
    // This test has no fixture, so it sets up and resets the global state itself.
    reset();
    useManualClock(false);
    initialize(*services::SdkApp::create());
    setDelays({0.001, 0.001, 0.001, 0.001});
    // The listener and seen are declared before ad, so they are destroyed after it and its
    // pointers to them stay valid.
    Heard heard;
    struct Seen {
        std::mutex mu;
        std::thread::id thread;
    } seen;
    InterstitialAd ad;
    ad.SetListener(&heard);
    ad.Initialize(hostParent(), "unit");
    ad.InitializeLastResult().OnCompletion(
        [](const Result&, void* user) {
            auto* s = static_cast<Seen*>(user);
            std::lock_guard<std::mutex> lock(s->mu);
            s->thread = std::this_thread::get_id();
        },
        &seen);
    ASSERT_TRUE(waitIdle(10));
    ASSERT_TRUE(succeeded(ad.InitializeLastResult()));
    {
        std::lock_guard<std::mutex> lock(seen.mu);
        EXPECT_NE(seen.thread, std::this_thread::get_id());
        // A default id would mean that the callback never ran.
        EXPECT_NE(seen.thread, std::thread::id());
    }
    ad.LoadAd(AdRequest{});
    // Each waitIdle lets the previous step finish, since Show needs a completed load and
    // closeShowingAd needs an ad on screen.
    ASSERT_TRUE(waitIdle(10));
    ad.Show();
    ASSERT_TRUE(waitIdle(10));
    EXPECT_TRUE(closeShowingAd());
    ASSERT_TRUE(waitIdle(10));
    EXPECT_EQ(heard.got(), (std::vector<int>{1, 0}));
    {
        // Reads threads directly under the lock; got() was called before this block because it
        // takes the same mutex.
        std::lock_guard<std::mutex> lock(heard.mu);
        for (std::thread::id t : heard.threads) EXPECT_NE(t, std::this_thread::get_id());
    }
    reset();
}

}  // namespace
