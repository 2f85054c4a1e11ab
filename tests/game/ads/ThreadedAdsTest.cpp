// The ads stand-in on its real clock: completions and listener calls arrive on its own
// thread while the stage runs here. Run under ThreadSanitizer to check the hand-over.
#include <chrono>
#include <thread>

#include "AdsFixture.h"

using namespace adstest;

namespace {

class ThreadedAdsTest : public AdsFixture {
  protected:
    void SetUp() override {
        AdsFixture::SetUp();
        services::ads::useManualClock(false);
        services::ads::setDelays({0.002, 0.003, 0.002, 0.001});
    }
    // Frames while the stand-in's thread works alongside; nothing waits for it, so its calls
    // really do arrive in the middle of frames.
    template <typename F>
    bool until(F done, int limit = 20000) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            driver->advance(0.02);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        return done();
    }
};

TEST_F(ThreadedAdsTest, InterstitialAndRewardedVideoCycleAcrossThreads) {
    startAdsScene();
    FirebaseAdMobManager* m = ads();
    services::ads::setReward(2.9f, "stars");
    m->init(true);
    ASSERT_TRUE(until([&] { return m->getInterstitalAvailable(); }));
    GameManager::getInstance()->showInterstial("ads_next_btn_HardScene");
    ASSERT_TRUE(until([&] { return !heard.empty(); }));
    EXPECT_EQ(heard[0].name, "admobTurnOffSound");
    ASSERT_TRUE(services::ads::closeShowingAd());
    ASSERT_TRUE(until([&] { return heard.size() >= 2; }));
    EXPECT_EQ(heard[1].name, "interstialEvent");
    ASSERT_TRUE(until([&] { return m->getInterstitalAvailable(); }));

    ASSERT_TRUE(until([&] { return m->getRewardedVideoAvailable(); }));
    heard.clear();
    m->showRewardedVideo();
    ASSERT_TRUE(until([&] { return services::ads::isAdShowing(); }));
    ASSERT_TRUE(services::ads::closeShowingAd());
    ASSERT_TRUE(
        until([&] { return !FirebaseAdMobManager::rewardedVideoAdShown && heard.size() >= 5; }));
    std::vector<std::string> outcomes;
    for (const Heard& h : heard)
        if (h.name == "rewardedVideoEvent") outcomes.push_back(h.data);
    EXPECT_EQ(outcomes, (std::vector<std::string>{"2", "0"}));
}

}  // namespace
