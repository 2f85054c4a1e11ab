/*
 * Exercises the bridge's static calls against the host part's registered methods, checking which
 * texts arrive and what happens when a method cannot be found. Recorded host calls and the
 * platform's opened URLs serve as evidence.
 */
#include "AdsFixture.h"
#include "ads/NativeBridge.h"

using namespace adstest;
namespace host = services::host;

namespace {

class NativeBridgeTest : public AdsFixture {};

TEST_F(NativeBridgeTest, FailedLookupDoesNothingAndAnswersFalse) {
    // With no method registered, every lookup fails: the query must answer false, and the other
    // calls must return without recording a call or opening a page.
    host::unregisterAll();
    EXPECT_FALSE(NativeBridge::Internet::checkInternet());
    NativeBridge::Facebook::LogEvent("x");
    NativeBridge::Facebook::openFacebookPage("page", "1");
    NativeBridge::AndroidShare::AndroidShareText("Share via", "text", "icon/Icon.png");
    NativeBridge::IOS::Setup();
    EXPECT_TRUE(services::analytics::hostCalls().empty());
    EXPECT_TRUE(driver->platform().openedUrls().empty());
}

TEST_F(NativeBridgeTest, ConnectivityComesFromTheHostPart) {
    EXPECT_TRUE(NativeBridge::Internet::checkInternet());
    // Changing the state between two queries shows that the answer is fetched afresh, not
    // remembered from the first.
    setOnline(false);
    EXPECT_FALSE(NativeBridge::Internet::checkInternet());
}

TEST_F(NativeBridgeTest, ShareSendsTitleAndTextButNotTheImage) {
    NativeBridge::AndroidShare::AndroidShareText("Share via", "Play Animal Puzzle!",
                                                 "icon/Icon.png");
    const auto calls = services::analytics::hostCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].method, "AndroidShareText");
    // Three arguments go in and two come out: the image path never reaches the host part.
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{"Share via", "Play Animal Puzzle!"}));
}

TEST_F(NativeBridgeTest, SocialCallsPassTheirTexts) {
    NativeBridge::Facebook::LogEvent("MGShow_Zoo");
    NativeBridge::Facebook::openFacebookPage("examplekidsstudio", "100000000000001");
    const auto calls = services::analytics::hostCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].args, std::vector<std::string>{"MGShow_Zoo"});
    EXPECT_EQ(calls[1].method, "openFacebookPage");
    EXPECT_EQ(calls[1].args, (std::vector<std::string>{"examplekidsstudio", "100000000000001"}));
    // Both page arguments reach the host part, but the opened address uses only the page name, not
    // the number. The event call before it opens nothing, hence the single URL.
    ASSERT_EQ(driver->platform().openedUrls().size(), 1u);
    EXPECT_EQ(driver->platform().openedUrls()[0], "https://www.facebook.com/examplekidsstudio");
}

}  // namespace
