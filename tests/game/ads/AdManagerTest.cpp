/*
 * Drives FirebaseAdMobManager against the simulated ad service in services::ads and checks the
 * events, flags, retry counts and log lines it produces. Most tests start an ad scene through the
 * fixture, then step frames by hand, because the manager moves an ad from initializing to loading
 * to available only as frames pass. Fill mode, reward and connection are set before the step that
 * should feel them. What the manager dispatches is collected in the fixture's heard list, which
 * tests clear when earlier events would blur an exact count. The shown flags are static members of
 * the manager, so a test that depends on their starting value sets them itself.
 */
#include <cctype>
#include <functional>

#include "AdsFixture.h"
#include "services/ads/InterstitialAd.h"

using namespace adstest;
using services::ads::ResultStatus;

namespace {

// Adds nothing to the fixture; it only gives these tests their own suite name.
class AdManagerTest : public AdsFixture {};

// One case of the event table: an action on the manager and the single event it must cause. The
// label in what is used only for the failure trace.
struct EventRow {
    const char* what;
    std::function<void(FirebaseAdMobManager&)> action;
    const char* name;
    const char* data;  // null: no user data
};

// Pins the mapping from ad states to event names and data. A hidden ad reports "0", and so does a
// show request with nothing loaded, so a listener waiting for an outcome gets one either way. The
// covering, started and completed states only ask for the sound to go off and carry no data.
TEST_F(AdManagerTest, EventTable) {
    const EventRow rows[] = {
        {"interstitial hidden", [](auto& m) { m.dispatchAdmodIntertialEvent(0); },
         "interstialEvent", "0"},
        {"interstitial covering", [](auto& m) { m.dispatchAdmodIntertialEvent(1); },
         "admobTurnOffSound", nullptr},
        {"show with nothing loaded", [](auto& m) { m.showInterstitial(); }, "interstialEvent", "0"},
        {"video hidden", [](auto& m) { m.dispatchAdmodRewardedVideoEvent(0); },
         "rewardedVideoEvent", "0"},
        {"video covering", [](auto& m) { m.dispatchAdmodRewardedVideoEvent(1); },
         "admobTurnOffSound", nullptr},
        {"video started", [](auto& m) { m.dispatchAdmodRewardedVideoEvent(2); },
         "admobTurnOffSound", nullptr},
        {"video completed", [](auto& m) { m.dispatchAdmodRewardedVideoEvent(3); },
         "admobTurnOffSound", nullptr},
        {"video show with nothing loaded", [](auto& m) { m.showRewardedVideo(); },
         "rewardedVideoEvent", "0"},
        {"reward", [](auto& m) { m.dispatchRewardedVideo(7); }, "rewardedVideoEvent", "7"},
        {"turn off sound", [](auto& m) { m.dispatchAdmodTurnOffSound(); }, "admobTurnOffSound",
         nullptr},
    };
    for (const EventRow& row : rows) {
        SCOPED_TRACE(row.what);
        heard.clear();
        // Both flags start as true so that a clear can be seen. Left at false, the checks at the
        // end of the loop could not tell a cleared flag from an untouched one.
        FirebaseAdMobManager::interstitialAdShown = true;
        FirebaseAdMobManager::rewardedVideoAdShown = true;
        row.action(*ads());
        // Must be an ASSERT: the lines below index heard[0], which does not exist if nothing was
        // dispatched.
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].name, row.name);
        EXPECT_EQ(heard[0].hasData, row.data != nullptr);
        if (row.data) {
            EXPECT_EQ(heard[0].data, row.data);
        }
        // An outcome event clears the matching shown flag; the sound event clears none.
        const std::string name = row.name;
        // For the reward row the name is "rewardedVideoEvent", so the interstitial flag must still
        // be true and the rewarded flag must now be false. For "admobTurnOffSound" neither name
        // matches and both must stay true.
        EXPECT_EQ(FirebaseAdMobManager::interstitialAdShown, name != "interstialEvent");
        EXPECT_EQ(FirebaseAdMobManager::rewardedVideoAdShown, name != "rewardedVideoEvent");
    }
}

// Here the scene has started but no frame has run, so no ad can be ready. The answer has to arrive
// inside the show call itself, and the shown flag must not stay set for an ad that never appeared.
TEST_F(AdManagerTest, ShowBeforeAnyLoadAnswersAtOnce) {
    startAdsScene();
    heard.clear();
    ads()->showInterstitial();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].name, "interstialEvent");
    EXPECT_EQ(heard[0].data, "0");
    EXPECT_FALSE(FirebaseAdMobManager::interstitialAdShown);
}

// Follows one interstitial frame by frame through its whole life and into its replacement. The
// exact number of frame() calls is part of what is tested, so a step that takes one frame more or
// less fails here.
TEST_F(AdManagerTest, InterstitialWalksThroughEveryState) {
    startAdsScene();
    FirebaseAdMobManager* m = ads();
    // Initializing: started at once by the scene's set-up.
    ASSERT_NE(m->getInterstitialAd(), nullptr);
    EXPECT_TRUE(m->getIsInitIntertial());
    EXPECT_EQ(m->getInterstitialAd()->InitializeLastResult().status(), ResultStatus::Pending);
    EXPECT_TRUE(driver->logContains("\nInitializing the interstitial ad."));

    frame();  // initialized: the load goes out in this frame
    EXPECT_TRUE(m->getInterstitialLoadRequested());
    EXPECT_TRUE(driver->logContains("\nLoading the interstitial ad."));
    EXPECT_FALSE(m->getInterstitalAvailable());

    frame();  // loaded: available
    EXPECT_TRUE(m->getInterstitalAvailable());
    EXPECT_TRUE(driver->logContains("\nLoading the interstitial ad completed successfully."));

    m->showInterstitial();  // showing
    // The flag goes up during the call, but the sound event waits for the next frame, when the
    // change of presentation state is noticed.
    EXPECT_TRUE(FirebaseAdMobManager::interstitialAdShown);
    EXPECT_TRUE(heard.empty());
    frame();
    EXPECT_TRUE(services::ads::isAdShowing());
    EXPECT_EQ(names(), std::vector<std::string>{"admobTurnOffSound"});
    EXPECT_TRUE(driver->logContains("InterstitialAd PresentationState has changed to 1."));
    for (int i = 0; i < 20; ++i) frame();
    EXPECT_EQ(heard.size(), 1u);  // stays until closed

    // Kept only to compare addresses after the close; the old object may be gone by then and must
    // not be used through this pointer.
    services::ads::InterstitialAd* shown = m->getInterstitialAd();
    ASSERT_TRUE(services::ads::closeShowingAd());
    frame();  // hidden: the outcome event, and a fresh object in the same frame
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[1].name, "interstialEvent");
    EXPECT_EQ(heard[1].data, "0");
    EXPECT_FALSE(FirebaseAdMobManager::interstitialAdShown);
    EXPECT_NE(m->getInterstitialAd(), shown);
    EXPECT_EQ(logCount("ads Reinitializing the interstitial ad."), 1);
    EXPECT_TRUE(m->getIsInitIntertial());
    EXPECT_FALSE(m->getInterstitialLoadRequested());
    EXPECT_FALSE(m->getInterstitalAvailable());

    frame();  // the new object is loaded on the frame after
    EXPECT_TRUE(m->getInterstitialLoadRequested());
    EXPECT_EQ(m->getReinitCount(), 0);  // closing does not count
    frame();
    EXPECT_TRUE(m->getInterstitalAvailable());
}

// With no fill, the first load and five retries make 6 requests, after which the manager drops the
// object and getInterstitialAd() returns null. A later init starts one more attempt, bringing the
// total to 7, but does not reset the count, so that attempt's failure is not retried.
TEST_F(AdManagerTest, FailedLoadsWhileConnectedRetryFiveTimesThenWaitForInit) {
    services::ads::setFillMode(services::ads::FillMode::NoFill);
    startAdsScene();
    FirebaseAdMobManager* m = ads();
    ASSERT_TRUE(framesUntil([&] { return m->getInterstitialAd() == nullptr; }));
    EXPECT_EQ(m->getReinitCount(), 5);
    EXPECT_EQ(logCount("ads Reinitializing the interstitial ad."), 5);
    EXPECT_EQ(services::ads::loadRequestCount(), 6);
    EXPECT_FALSE(m->getIsInitIntertial());
    EXPECT_TRUE(
        driver->logContains("ERROR: Action failed with error code 3 and message \"No fill"));

    // Fifty idle frames show that the manager has really given up and is not just waiting between
    // attempts.
    for (int i = 0; i < 50; ++i) frame();
    EXPECT_EQ(services::ads::loadRequestCount(), 6);  // nothing until init

    m->init(false);  // an ad-aware scene is created
    EXPECT_TRUE(m->getIsInitIntertial());
    ASSERT_TRUE(framesUntil([&] { return m->getInterstitialAd() == nullptr; }));
    EXPECT_EQ(services::ads::loadRequestCount(), 7);  // one attempt: the count is spent
    EXPECT_EQ(logCount("ads Reinitializing the interstitial ad."), 5);
}

// The count is reset by showing an ad, not by loading one: after two failures and a good load it
// is still 2, and it drops to 0 in the showInterstitial call.
TEST_F(AdManagerTest, SuccessfulShowResetsTheRetryCount) {
    services::ads::setFillMode(services::ads::FillMode::NoFill);
    startAdsScene();
    FirebaseAdMobManager* m = ads();
    ASSERT_TRUE(framesUntil([&] { return m->getReinitCount() == 2; }));
    services::ads::setFillMode(services::ads::FillMode::Fill);
    ASSERT_TRUE(framesUntil([&] { return m->getInterstitalAvailable(); }));
    EXPECT_EQ(m->getReinitCount(), 2);
    m->showInterstitial();
    EXPECT_EQ(m->getReinitCount(), 0);
    EXPECT_TRUE(FirebaseAdMobManager::interstitialAdShown);
}

// Without a connection, one failed load ends the attempt: the object is dropped, the count stays 0
// and the five retries remain for when the device is online. The twenty extra frames would reveal
// a delayed retry.
TEST_F(AdManagerTest, OfflineFailedLoadNeitherRetriesNorCounts) {
    setOnline(false);
    startAdsScene();
    FirebaseAdMobManager* m = ads();
    ASSERT_TRUE(framesUntil([&] { return m->getInterstitialAd() == nullptr; }));
    for (int i = 0; i < 20; ++i) frame();
    EXPECT_EQ(services::ads::loadRequestCount(), 1);
    EXPECT_EQ(m->getReinitCount(), 0);
    EXPECT_EQ(logCount("ads Reinitializing the interstitial ad."), 0);
    EXPECT_TRUE(driver->logContains("ERROR: Action failed with error code 2"));
}

// Scenes call init while an ad may still be on screen. That call must return true yet keep the
// same object, the shown flag and the log count, since replacing the object would lose the running
// show.
TEST_F(AdManagerTest, InitDuringAShowLeavesTheInterstitialAlone) {
    startAdsScene();
    FirebaseAdMobManager* m = ads();
    ASSERT_TRUE(framesUntil([&] { return m->getInterstitalAvailable(); }));
    m->showInterstitial();
    frame();
    ASSERT_TRUE(services::ads::isAdShowing());
    services::ads::InterstitialAd* shown = m->getInterstitialAd();
    const int logged = logCount("Initializing the interstitial ad.");

    EXPECT_TRUE(m->init(false));
    m->setIsInitIntertial(false);  // even with the object counted idle, a show is left alone
    m->init(false);
    EXPECT_EQ(m->getInterstitialAd(), shown);
    EXPECT_TRUE(services::ads::isAdShowing());
    EXPECT_TRUE(FirebaseAdMobManager::interstitialAdShown);
    EXPECT_EQ(logCount("Initializing the interstitial ad."), logged);
}

// A failure to initialize differs from a failed load: no request goes out, no error is logged and
// there is no retry by itself. The initializing flag falls back to false, which lets the next init
// try again.
TEST_F(AdManagerTest, FailedInitializationIsSilentAndRetriedByInit) {
    services::ads::setFillMode(services::ads::FillMode::Fail);
    startAdsScene();
    FirebaseAdMobManager* m = ads();
    ASSERT_TRUE(framesUntil([&] { return !m->getIsInitIntertial(); }));
    for (int i = 0; i < 10; ++i) frame();
    EXPECT_FALSE(m->getInterstitialLoadRequested());
    EXPECT_EQ(services::ads::loadRequestCount(), 0);
    EXPECT_EQ(logCount("ERROR"), 0);

    services::ads::setFillMode(services::ads::FillMode::Fill);
    m->init(false);
    ASSERT_TRUE(framesUntil([&] { return m->getInterstitalAvailable(); }));
}

// The reward amount is cut, not rounded: 2.9 is dispatched as "2". Closing then sends the usual
// "0", so a listener hears two outcomes for one video, with the reward first.
TEST_F(AdManagerTest, RewardIsDispatchedAsItsWholePart) {
    startAdsScene();
    FirebaseAdMobManager* m = ads();
    services::ads::setReward(2.9f, "stars");
    m->init(true);
    EXPECT_TRUE(m->getIsInitRewardedVideo());
    ASSERT_TRUE(framesUntil([&] { return m->getRewardedVideoAvailable(); }));
    EXPECT_TRUE(driver->logContains("Loading rewarded video completed successfully."));
    heard.clear();

    m->showRewardedVideo();
    EXPECT_TRUE(FirebaseAdMobManager::rewardedVideoAdShown);
    frame();
    // Two sound events are expected from one frame; in the event table the covering and the
    // started state each map to this event.
    EXPECT_EQ(names(), (std::vector<std::string>{"admobTurnOffSound", "admobTurnOffSound"}));
    ASSERT_TRUE(services::ads::closeShowingAd());
    frame();
    std::vector<std::string> outcomes;
    for (const Heard& h : heard)
        if (h.name == "rewardedVideoEvent") outcomes.push_back(h.data);
    EXPECT_EQ(outcomes, (std::vector<std::string>{"2", "0"}));
    EXPECT_TRUE(driver->logContains("Rewarding user with 2.900000 stars."));
    EXPECT_FALSE(FirebaseAdMobManager::rewardedVideoAdShown);
    EXPECT_EQ(logCount("ads ReInitializing rewarded video."), 1);
    ASSERT_TRUE(framesUntil([&] { return m->getRewardedVideoAvailable(); }));
}

// Waits for two restarts because a single one would not show that a restarted video can fail and
// start over again. No upper limit is checked here.
TEST_F(AdManagerTest, FailedRewardedLoadsWarnAndStartOver) {
    services::ads::setFillMode(services::ads::FillMode::NoFill);
    startAdsScene();
    FirebaseAdMobManager* m = ads();
    m->init(true);
    ASSERT_TRUE(framesUntil([&] { return logCount("ads ReInitializing rewarded video.") >= 2; }));
    EXPECT_TRUE(driver->logContains(
        "ERROR: Action rewarded load failed with error code 3 and message \"No fill"));
    EXPECT_TRUE(driver->logContains("WARNING: Is your Rewarded Video ad unit ID correct?"));
    EXPECT_FALSE(m->getRewardedVideoAvailable());
}

// Of 300 characters 99 survive, and the leading newline is not counted among them. The short
// message shows that formatting still works below the limit.
TEST_F(AdManagerTest, LogMessageCutsLongTextAtTheBuffer) {
    // The result is dropped on purpose: the exact count of two below must not include lines logged
    // during set-up.
    driver->logLines();
    FirebaseAdMobManager::logMessage("%s", std::string(300, 'x').c_str());
    FirebaseAdMobManager::logMessage("code %d", 42);
    const std::vector<std::string> lines = driver->logLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "\n" + std::string(99, 'x'));
    EXPECT_EQ(lines[1], "\ncode 42");
}

// One frame after the scene starts, exactly one load has gone out, and its request is compared
// field by field. A changed keyword, birthday or child-directed setting therefore fails here.
TEST_F(AdManagerTest, EveryLoadAsksWithTheChildDirectedRequest) {
    startAdsScene();
    frame();
    ASSERT_EQ(services::ads::loadRequestCount(), 1);
    const services::ads::AdRequest r = services::ads::lastRequest();
    ASSERT_EQ(r.testDeviceIds.size(), 13u);
    for (const std::string& id : r.testDeviceIds) {
        EXPECT_EQ(id.size(), 32u);
        // The cast matters because isxdigit is undefined for negative values, which a plain char
        // can hold.
        for (char c : id) EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(c))) << id;
    }
    EXPECT_EQ(r.keywords, (std::vector<std::string>{"Kids", "Game", "Fun", "Education", "Top",
                                                    "toddler", "animal", "puzzle", "kids"}));
    ASSERT_EQ(r.extras.size(), 1u);
    EXPECT_EQ(r.extras[0].first, "the_name_of_an_extra");
    EXPECT_EQ(r.extras[0].second, "the_value_for_that_extra");
    EXPECT_EQ(r.birthdayDay, 10);
    EXPECT_EQ(r.birthdayMonth, 11);
    EXPECT_EQ(r.birthdayYear, 1986);
    EXPECT_EQ(r.gender, services::ads::Gender::Unknown);
    EXPECT_EQ(r.childDirectedTreatment, services::ads::ChildDirectedTreatment::ChildDirected);
}

// Banner calls must have no effect, whether made on the ad manager or through GameManager: the
// banner flag stays false and no event is dispatched.
TEST_F(AdManagerTest, NoBanners) {
    FirebaseAdMobManager* m = ads();
    m->showBanner(true, 1);
    EXPECT_FALSE(m->getIsShowBanner());
    GameManager::getInstance()->showBanner(1);
    GameManager::getInstance()->hideBanners();
    EXPECT_FALSE(m->getIsShowBanner());
    EXPECT_TRUE(heard.empty());
}

}  // namespace
