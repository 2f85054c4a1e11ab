// The two publisher files against a failing server: a failed fetch stores nothing, leaves the
// stored values as they were, is logged (game information), and the next scene that asks
// sends the request again. A late answer is still taken; fields that are not UTF-8 are
// repaired before they are stored.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "BuildSettings.h"
#include "ReliabilityFixture.h"
#include "core/GameManager.h"
#include "engine/files/Files.h"
#include "engine/files/JsonText.h"
#include "engine/testing/Driver.h"
#include "tests/support/LoopbackServer.h"

using namespace engine;
using testsupport::Reply;
using Kind = testsupport::Reply::Kind;

namespace {

const std::string kPubInfo = "NewStore;pub:New Studio;newpage;200000000000002;extra";
const std::string kGameInfo =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>isValid</key>"
    "<false/></dict></plist>";

class PublisherFaults : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_GT(server.port(), 0);
        DriverOptions o;
        o.logToStderr = false;
        driver = std::make_unique<Driver>(o);
        gm = GameManager::getInstance();
        GameManager::setPublisherServer(server.url());
        gm->pubInfoLoaded = false;
        gm->gameInfoLoaded = false;
        Preferences& prefs = driver->prefs();
        prefs.setString(gm->appstorePubKey, "OldStore");
        prefs.setString(gm->playPubKey, "pub:Old");
        prefs.setString(gm->fanpageNameKey, "oldpage");
        prefs.setString(gm->fanpageIDKey, "1");
        prefs.setBool(gm->isValidKey, true);
        ASSERT_TRUE(prefs.flush());
    }
    void TearDown() override {
        GameManager::setPublisherServer(ap::settings::publisherServer);
        gm->pubInfoLoaded = true;
        gm->gameInfoLoaded = true;
        driver.reset();
    }
    // Frames until the server saw `n` requests for `path` and the answer had time to arrive.
    void waitForRequests(const std::string& path, int n) {
        ASSERT_TRUE(reliability::runUntil(*driver, [&] { return server.count(path) >= n; }));
        reliability::runUntil(
            *driver, [] { return false; }, 40);
    }
    void expectOldValuesKept() {
        Preferences& prefs = driver->prefs();
        EXPECT_EQ(prefs.getString(gm->appstorePubKey), "OldStore");
        EXPECT_EQ(prefs.getString(gm->playPubKey), "pub:Old");
        EXPECT_EQ(prefs.getString(gm->fanpageNameKey), "oldpage");
        EXPECT_EQ(prefs.getString(gm->fanpageIDKey), "1");
        EXPECT_TRUE(prefs.getBool(gm->isValidKey));
        // The file on disk too: a later start reads the same.
        Preferences again(driver->prefs().path());
        EXPECT_EQ(again.getString(gm->playPubKey), "pub:Old");
        EXPECT_TRUE(again.getBool(gm->isValidKey));
    }

    testsupport::LoopbackServer server;
    std::unique_ptr<Driver> driver;
    GameManager* gm = nullptr;
};

struct FetchFault {
    const char* name;
    Reply answer;
    const char* logged;  // the game-information handler's line
};
void PrintTo(const FetchFault& c, std::ostream* os) {
    *os << c.name;
}

class FetchFaults : public PublisherFaults, public ::testing::WithParamInterface<FetchFault> {};

TEST_P(FetchFaults, StoreNothingAndAreAskedForAgainByTheNextScene) {
    const FetchFault& c = GetParam();
    Reply pub = c.answer, game = c.answer;
    if (pub.body.empty()) pub.body = kPubInfo;
    if (game.body.empty()) game.body = kGameInfo;
    server.set("/pubinfo.txt", pub);
    server.set("/Mivorra.plist", game);

    gm->getPubId();
    gm->getGameInfo();
    waitForRequests("/pubinfo.txt", 1);
    waitForRequests("/Mivorra.plist", 1);
    EXPECT_FALSE(gm->pubInfoLoaded) << c.name;
    EXPECT_FALSE(gm->gameInfoLoaded) << c.name;
    expectOldValuesKept();
    EXPECT_TRUE(driver->logContains(c.logged)) << c.name;

    // The next scene asks again, and this time the server answers.
    server.set("/pubinfo.txt", kPubInfo);
    server.set("/Mivorra.plist", kGameInfo);
    gm->getPubId();
    gm->getGameInfo();
    waitForRequests("/pubinfo.txt", 2);
    waitForRequests("/Mivorra.plist", 2);
    EXPECT_TRUE(gm->pubInfoLoaded);
    EXPECT_TRUE(gm->gameInfoLoaded);
    EXPECT_EQ(driver->prefs().getString(gm->playPubKey), "pub:New Studio");
    EXPECT_FALSE(driver->prefs().getBool(gm->isValidKey));
}

INSTANTIATE_TEST_SUITE_P(
    Network, FetchFaults,
    ::testing::Values(
        FetchFault{"serverError500", Reply{500, "oops", Kind::Normal, 0}, "load game false:500"},
        FetchFault{"notFound404", Reply{404, "gone", Kind::Normal, 0}, "load game false:404"},
        FetchFault{"connectionDropped", Reply{200, "", Kind::Drop, 0}, "load game false:0"},
        FetchFault{"notHttp", Reply{200, "", Kind::Garbage, 0}, "load game false:"},
        // Half an answer is no answer: its fields would be cut anywhere.
        FetchFault{"bodyCutOff", Reply{200, "", Kind::Truncate, 0}, "load game false:"}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(PublisherFaults, ALateAnswerIsStillTaken) {
    server.set("/pubinfo.txt", Reply{200, kPubInfo, Kind::Normal, 700});
    server.set("/Mivorra.plist", Reply{200, kGameInfo, Kind::Normal, 700});
    gm->getPubId();
    gm->getGameInfo();
    ASSERT_TRUE(reliability::runUntil(
        *driver, [&] { return gm->pubInfoLoaded && gm->gameInfoLoaded; }, 1500));
    EXPECT_EQ(driver->prefs().getString(gm->appstorePubKey), "NewStore");
    EXPECT_EQ(driver->prefs().getString(gm->fanpageIDKey), "200000000000002");
    EXPECT_FALSE(driver->prefs().getBool(gm->isValidKey));
    // Loaded once: later scenes send nothing more.
    gm->getPubId();
    gm->getGameInfo();
    reliability::runUntil(
        *driver, [] { return false; }, 30);
    EXPECT_EQ(server.count("/pubinfo.txt"), 1);
    EXPECT_EQ(server.count("/Mivorra.plist"), 1);
}

TEST_F(PublisherFaults, AnOversizedAnswerStoresNothingUsable) {
    // Far beyond a few lines: the client stops reading it.
    server.set("/pubinfo.txt", std::string(200 * 1024, 'a') + ";b;c;d");
    gm->getPubId();
    waitForRequests("/pubinfo.txt", 1);
    expectOldValuesKept();
}

TEST_F(PublisherFaults, FieldsThatAreNotUtf8AreRepairedBeforeTheyAreStored) {
    server.set("/pubinfo.txt", "Store\xff;pub\xfe\xc0\xaf;page\xe2\x82;caf\xc3\xa9");
    gm->getPubId();
    ASSERT_TRUE(reliability::runUntil(*driver, [&] { return gm->pubInfoLoaded; }));
    Preferences& prefs = driver->prefs();
    EXPECT_EQ(prefs.getString(gm->appstorePubKey), "Store\xef\xbf\xbd");
    EXPECT_EQ(prefs.getString(gm->playPubKey), "pub\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");
    EXPECT_EQ(prefs.getString(gm->fanpageNameKey), "page\xef\xbf\xbd\xef\xbf\xbd");
    EXPECT_EQ(prefs.getString(gm->fanpageIDKey), "caf\xc3\xa9") << "valid text is kept as it is";
    // What reaches the disk and the protocol's answer is UTF-8 too.
    EXPECT_TRUE(Files::isValidUtf8(reliability::readFile(prefs.path())));
    EXPECT_TRUE(Files::isValidUtf8(toJson(Value(prefs.all()))));
}

}  // namespace
