#include "AdsFixture.h"

using namespace adstest;
namespace analytics = services::analytics;

namespace {

class AnalyticsForwardingTest : public AdsFixture {
  protected:
    GameManager* gm() { return GameManager::getInstance(); }
    int hostCount(const std::string& method) {
        int n = 0;
        // The comparison adds 1 for a match and 0 otherwise.
        for (const std::string& m : hostMethods()) n += m == method;
        return n;
    }
};

TEST_F(AnalyticsForwardingTest, OfflineReportsAreDroppedEverywhere) {
    setOnline(false);
    gm()->setLogEvent("MGClick_Zoo", "MGClick_Zoo", "MGClick_Zoo");
    gm()->setCurrentScreen("HomeScreen", "HomeScreenScene");
    EXPECT_TRUE(analytics::events().empty());
    EXPECT_TRUE(analytics::screens().empty());
    EXPECT_EQ(hostCount("sendFaceBookEvent"), 0);
}

TEST_F(AnalyticsForwardingTest, OnlineEventGoesToAnalyticsThenToTheSocialNetwork) {
    // Starts at a count the test cannot produce, so the check for 1 below also fails if the social
    // method never runs.
    size_t eventsAtSocialCall = 99;
    // The host part's social method notes how far analytics had got when it was called.
    services::host::registerStaticMethod(services::host::kFrameworkClass, "sendFaceBookEvent",
                                         "(Ljava/lang/String;)V",
                                         [&](const std::vector<std::string>& a) {
                                             // This handler takes the place of the one the fixture
                                             // set up, so it must record the call itself for
                                             // hostCount() to see it. A noted size of 1 means
                                             // analytics already had the event; 0 would mean the
                                             // reverse order.
                                             eventsAtSocialCall = analytics::events().size();
                                             analytics::recordHostCall("sendFaceBookEvent", a);
                                         });
    gm()->setLogEvent("moreGameAND", "moregame", "com.example.zoo");
    ASSERT_EQ(analytics::events().size(), 1u);
    EXPECT_EQ(analytics::events()[0].name, "moreGameAND");
    EXPECT_EQ(analytics::events()[0].paramName, "moregame");
    EXPECT_EQ(analytics::events()[0].paramValue, "com.example.zoo");
    EXPECT_EQ(eventsAtSocialCall, 1u);
    EXPECT_EQ(hostCount("sendFaceBookEvent"), 1);
}

TEST_F(AnalyticsForwardingTest, EmptyParameterNameAndValueAreStillSent) {
    gm()->setLogEvent("ads_next_btn_HardestScene", "", "");
    ASSERT_EQ(analytics::events().size(), 1u);
    EXPECT_EQ(analytics::events()[0].paramName, "");
    EXPECT_EQ(analytics::events()[0].paramValue, "");
}

TEST_F(AnalyticsForwardingTest, ScreensAreForwardedWithTheirClass) {
    gm()->setCurrentScreen("HardlScreen", "HardlScreenScene");
    ASSERT_EQ(analytics::screens().size(), 1u);
    EXPECT_EQ(analytics::screens()[0].name, "HardlScreen");
    EXPECT_EQ(analytics::screens()[0].screenClass, "HardlScreenScene");
}

TEST_F(AnalyticsForwardingTest, SocialEventAloneSkipsTheConnectivityCheck) {
    setOnline(false);
    gm()->setFacebookEvent("fb_open");
    EXPECT_EQ(hostCount("sendFaceBookEvent"), 1);
    // Zero connectivity queries shows the check is skipped, not made and then ignored.
    EXPECT_EQ(hostCount("isConnected"), 0);
    EXPECT_TRUE(analytics::events().empty());
}

TEST_F(AnalyticsForwardingTest, InitSetsTheOptionsOnce) {
    gm()->initFirebase();
    gm()->initFirebase();
    FirebaseAnalyticsManager::getInstance()->init();
    // The two calls are the two settings checked below, each set once. Were every one of the three
    // inits to set both, the count would be 6.
    EXPECT_EQ(analytics::optionCalls(), 2);
    EXPECT_TRUE(analytics::collectionEnabled());
    EXPECT_EQ(analytics::minimumSessionDuration(), 1000);
}

}  // namespace
