// The publisher-information and game-information fetches against a local HTTP server.
#include <chrono>
#include <thread>

#include "MenusFixture.h"
#include "engine/files/Files.h"
#include "tests/support/LoopbackServer.h"

namespace menustest {
namespace {

// Runs the fetches against a server of its own. SetUp points GameManager at that server and lowers
// both loaded flags, a test sets the answer and asks, and waitFor runs frames until the answer
// shows. TearDown cancels what is still going before it lowers the flags again.
class PublisherTest : public MenusFixture {
  protected:
    void SetUp() override {
        MenusFixture::SetUp();
        // A failed assertion here skips the test body, so no test asks an address without a port;
        // TearDown still runs.
        ASSERT_GT(server.port(), 0);
        GameManager::setPublisherServer(server.url(""));
        // A raised flag makes the matching getter send nothing, so both must be down before a test
        // asks.
        gm->pubInfoLoaded = false;
        gm->gameInfoLoaded = false;
    }
    void TearDown() override {
        // Nothing of this test may answer into the next one.
        engine::HttpClient::instance().cancelAll();
        // Lowered only after the cancel, so that a late answer cannot raise a flag again behind
        // this reset.
        gm->pubInfoLoaded = false;
        gm->gameInfoLoaded = false;
        MenusFixture::TearDown();
    }
    // Frames (and real time, for the transfer) until `done` holds; at most 5 s.
    template <typename F>
    bool waitFor(F done) {
        // The limit counts real time, while each turn moves the game by 0.02 s and sleeps at least
        // 2 ms. Five seconds are therefore at most 2500 turns, or 50 s of game time.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done() && std::chrono::steady_clock::now() < until) {
            driver->advance(0.02);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Asked once more, so a condition met in the last frame counts even when the time is up.
        // False means it never held.
        return done();
    }
    // Lets any request that is still going finish.
    void settle() {
        // The result is dropped: after 5 s this returns even with a request pending, and the
        // checks that follow must notice.
        waitFor([] { return engine::HttpClient::instance().pendingCount() == 0; });
    }
    std::string pref(const char* key) const { return driver->prefs().getString(key); }

    // Built before SetUp and destroyed after TearDown, so it is still there while requests are
    // cancelled.
    testsupport::LoopbackServer server;
};

// A body and the four values expected from it, in the order of its fields.
struct PubCase {
    const char* body;
    const char* appstore;
    const char* play;
    const char* name;
    const char* id;
};

class PublisherInfo : public PublisherTest, public ::testing::WithParamInterface<PubCase> {};

TEST_P(PublisherInfo, StoresTheFieldsUnderTheirKeys) {
    const PubCase& c = GetParam();
    server.set("/pubinfo.txt", c.body);
    gm->getPubId();
    // The flag rises when the answer has been handled; before that the preferences still hold
    // their earlier values.
    ASSERT_TRUE(waitFor([this] { return gm->pubInfoLoaded; }));
    EXPECT_EQ(pref("GMAppstorePubKey"), c.appstore);
    EXPECT_EQ(pref("GMPlayPubKey"), c.play);
    EXPECT_EQ(pref("fanpageNameKey"), c.name);
    EXPECT_EQ(pref("fanpageIDKey"), c.id);
    // Flushed to disk at once.
    engine::Preferences onDisk(driver->prefs().path());
    // Read through a second Preferences object on the same path, so a value held only in the first
    // one's memory would fail here.
    EXPECT_EQ(onDisk.getString("GMPlayPubKey"), c.play);
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, PublisherInfo,
    ::testing::Values(PubCase{"a;b;c;d", "a", "b", "c", "d"},
                      // Fields after the fourth are ignored; empty fields count.
                      PubCase{"a;b;c;d;e;f", "a", "b", "c", "d"},
                      PubCase{";pub:X;;42", "", "pub:X", "", "42"},
                      // Fields are plain text: line ends and other control characters go.
                      PubCase{"Studio\r;pub:Studio\n;page\t;123\r\n", "Studio", "pub:Studio",
                              "page", "123"}));

TEST_F(PublisherTest, ThreeFieldsStoreNothingAndNoSecondRequestIsSent) {
    // Taken before the request, because the keys may already hold something other than empty
    // strings.
    std::string defaults[4] = {pref("GMAppstorePubKey"), pref("GMPlayPubKey"),
                               pref("fanpageNameKey"), pref("fanpageIDKey")};
    server.set("/pubinfo.txt", "a;b;c");
    gm->getPubId();
    // The flag rises for a body that is too short as well: it says that an answer came, not that
    // fields were stored.
    ASSERT_TRUE(waitFor([this] { return gm->pubInfoLoaded; }));
    EXPECT_EQ(pref("GMAppstorePubKey"), defaults[0]);
    EXPECT_EQ(pref("GMPlayPubKey"), defaults[1]);
    EXPECT_EQ(pref("fanpageNameKey"), defaults[2]);
    EXPECT_EQ(pref("fanpageIDKey"), defaults[3]);

    gm->getPubId();
    startSelection();  // asks again, as every new selection does
    // Without this wait the count could be read before a wrongly sent second request reached the
    // server.
    settle();
    EXPECT_EQ(server.count("/pubinfo.txt"), 1);
}

TEST_F(PublisherTest, AFailedPublisherFetchStoresNothingAndIsAskedAgain) {
    std::string before = pref("GMPlayPubKey");
    // The body has its four fields, so the status 500 alone is the reason for storing nothing.
    server.set("/pubinfo.txt", "a;b;c;d", 500);
    gm->getPubId();
    ASSERT_TRUE(waitFor([this] { return server.count("/pubinfo.txt") == 1; }));
    // The count shows that the server saw the request, not that the client has dealt with the
    // answer, which the checks below depend on.
    settle();
    EXPECT_FALSE(gm->pubInfoLoaded);
    EXPECT_EQ(pref("GMPlayPubKey"), before);
    gm->getPubId();
    EXPECT_TRUE(waitFor([this] { return server.count("/pubinfo.txt") == 2; }));
}

TEST_F(PublisherTest, AGameInfo404IsLoggedAndAskedForAgainAtTheNextScene) {
    // Set to true so that a failed fetch that cleared the flag would show.
    driver->prefs().setBool("GMIsValid", true);
    // No answer is set for the plist path in this test, which is what brings the 404.
    gm->getGameInfo();
    ASSERT_TRUE(waitFor([this] { return driver->logContains("load game false:404"); }));
    EXPECT_FALSE(gm->gameInfoLoaded);
    EXPECT_TRUE(driver->prefs().getBool("GMIsValid"));

    startSelection();
    EXPECT_TRUE(waitFor([this] { return server.count("/Mivorra.plist") == 2; }));
}

struct GameInfoCase {
    const char* name;
    std::string body;
    bool valid;
};

class GameInfo : public PublisherTest, public ::testing::WithParamInterface<GameInfoCase> {};

// Wraps the entry in a complete property list, so the cases differ only in what the dictionary
// holds.
std::string plistWith(const std::string& entry) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\"><dict>" +
           entry + "</dict></plist>\n";
}

TEST_P(GameInfo, StoresTheValidityFlag) {
    const GameInfoCase& c = GetParam();
    // The opposite of what the answer says, so that a store shows.
    driver->prefs().setBool("GMIsValid", !c.valid);
    server.set("/Mivorra.plist", c.body);
    gm->getGameInfo();
    ASSERT_TRUE(waitFor([this] { return gm->gameInfoLoaded; }));
    EXPECT_EQ(driver->prefs().getBool("GMIsValid"), c.valid);
    // The working copy holds what came.
    auto copy = engine::Files::instance().readString(engine::Files::instance().writablePath() +
                                                     "temp.plist");
    // Must hold before the dereference below. For the Empty case it also means that the file
    // exists with no content, rather than being absent.
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(*copy, c.body);
    // Loaded once: no further request.
    gm->getGameInfo();
    settle();
    EXPECT_EQ(server.count("/Mivorra.plist"), 1);
}

// Only a real boolean true gives true. A missing key, the string "true", text that is no property
// list and an empty body all store false, and still count as loaded.
INSTANTIATE_TEST_SUITE_P(
    Bodies, GameInfo,
    ::testing::Values(
        GameInfoCase{"True", plistWith("<key>isValid</key><true/>"), true},
        GameInfoCase{"False", plistWith("<key>isValid</key><false/><key>x</key><true/>"), false},
        GameInfoCase{"Absent", plistWith("<key>other</key><true/>"), false},
        GameInfoCase{"NotABoolean", plistWith("<key>isValid</key><string>true</string>"), false},
        GameInfoCase{"NotAPropertyList", "isValid=true", false}, GameInfoCase{"Empty", "", false}),
    [](const ::testing::TestParamInfo<GameInfoCase>& c) { return c.param.name; });

TEST_F(PublisherTest, ThePublisherServerIsReachedOverHttps) {
    // Searching from position 0 backwards can match only at the very start, so a result of 0 means
    // the address begins with https.
    EXPECT_EQ(std::string(ap::settings::publisherServer).rfind("https://", 0), 0u);
    // Replaces the loopback address from SetUp. The slash added here must be gone when the address
    // is read back.
    GameManager::setPublisherServer(std::string(ap::settings::publisherServer) + "/");
    EXPECT_EQ(GameManager::getPublisherServer(), ap::settings::publisherServer);
}

TEST_F(PublisherTest, ValidityQueriesAnswerTrueOnThisPlatform) {
    EXPECT_TRUE(gm->getIsValidate());
    EXPECT_TRUE(gm->isValid());
    EXPECT_TRUE(gm->getIsValidateForAndroid());
}

}  // namespace
}  // namespace menustest
