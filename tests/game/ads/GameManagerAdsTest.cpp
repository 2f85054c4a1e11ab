/*
 * Covers the three ways a request for an interstitial can go: offline, online with nothing loaded,
 * and online with an ad ready. In the first two the outcome event "0" is dispatched before the
 * call returns; in the third it waits until the ad is closed. The placement name is reported only
 * when online.
 */
#include "AdsFixture.h"

using namespace adstest;
namespace analytics = services::analytics;

namespace {

class GameManagerAdsTest : public AdsFixture {
  protected:
    GameManager* gm() { return GameManager::getInstance(); }
};

TEST_F(GameManagerAdsTest, OfflineShowInterstialAnswersBeforeReturningAndReportsNothing) {
    setOnline(false);
    startAdsScene();
    // Drops whatever starting the scene raised, so that the single entry expected below is the
    // answer itself.
    heard.clear();
    gm()->showInterstial("ads_next_btn_NormalScene");
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].name, "interstialEvent");
    EXPECT_EQ(heard[0].data, "0");
    EXPECT_TRUE(analytics::events().empty());
    // The connectivity query is the one host call allowed here, which also rules out a social
    // report.
    for (const std::string& m : hostMethods()) EXPECT_EQ(m, "isConnected");
}

TEST_F(GameManagerAdsTest, OnlineWithNothingLoadedReportsThePlacementThenAnswers) {
    size_t eventsAtAnswer = 0;
    // Notes the analytics count at the moment the answer is dispatched: 1 means the report came
    // first, 0 would mean the answer did.
    engine::Stage::instance().getEventDispatcher().addCustomListener(
        kInterstialEvent,
        [&](engine::CustomEvent&) { eventsAtAnswer = analytics::events().size(); });
    gm()->showInterstial("ads_next_btn_EasyScene");
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].data, "0");
    ASSERT_EQ(analytics::events().size(), 1u);
    EXPECT_EQ(eventsAtAnswer, 1u);  // the report went out first
    EXPECT_EQ(analytics::events()[0].name, "ads_next_btn_EasyScene");
    EXPECT_EQ(analytics::events()[0].paramName, "");
    EXPECT_EQ(analytics::events()[0].paramValue, "");
    const std::vector<analytics::HostCall> host = analytics::hostCalls();
    ASSERT_FALSE(host.empty());
    EXPECT_EQ(host.back().method, "sendFaceBookEvent");
    EXPECT_EQ(host.back().args, std::vector<std::string>{"ads_next_btn_EasyScene"});
}

TEST_F(GameManagerAdsTest, OnlineWithAnAdLoadedShowsIt) {
    startAdsScene();
    ASSERT_TRUE(framesUntil([&] { return ads()->getInterstitalAvailable(); }));
    heard.clear();
    gm()->showInterstial("ads_menu_btn_HardScene");
    EXPECT_TRUE(heard.empty());
    // The flag is set within the call, whereas the sound-off event is heard only after the next
    // frame. The close below likewise needs a frame before its outcome arrives.
    EXPECT_TRUE(FirebaseAdMobManager::interstitialAdShown);
    ASSERT_EQ(analytics::events().size(), 1u);
    EXPECT_EQ(analytics::events()[0].name, "ads_menu_btn_HardScene");
    frame();
    EXPECT_EQ(names(), std::vector<std::string>{"admobTurnOffSound"});
    ASSERT_TRUE(services::ads::closeShowingAd());
    frame();
    EXPECT_EQ(names(), (std::vector<std::string>{"admobTurnOffSound", "interstialEvent"}));
}

}  // namespace
