/*
 * Runs the asset update against a local HTTP server and checks what is requested, what ends up
 * readable by the game and which events are logged. The fixture ships version 1.0.0 of two files
 * with a manifest that points at the server, and each test decides what the server answers. After
 * updateAssets() the tests move frames on until a condition holds, then run some more to catch
 * extra requests or events. Where an update fails, the shipped content must stay readable.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "CoreFixtures.h"
#include "engine/app/Stage.h"
#include "engine/files/Files.h"
#include "engine/testing/Driver.h"
#include "publisher/ResourceManager.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/Md5.h"

using namespace engine;
using coretest::TempDir;
using coretest::writeFile;

namespace {

using testsupport::md5Hex;

// Gives one member of a manifest's "assets" object, with the hash and size computed from the
// content: entry("same.txt", kSame) has size 14. Path and content may differ from what the server
// serves, which is how a bad download is set up. The path is not escaped, so it must not contain
// quotes.
std::string entry(const std::string& path, const std::string& content) {
    return "\"" + path + "\": {\"md5\": \"" + md5Hex(content) +
           "\", \"size\": " + std::to_string(content.size()) + "}";
}

// The two lists have the same length and differ in one digit, so their manifest entries differ in
// the hash alone. An update that compared sizes would miss the change.
const std::string kListV1 = "<plist><dict><key>v</key><string>1</string></dict></plist>";
const std::string kListV2 = "<plist><dict><key>v</key><string>2</string></dict></plist>";
const std::string kSame = "unchanged file";

class ResourceManagerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The port must be known before the manifest is written, as the manifest contains the
        // server's full addresses.
        ASSERT_GT(server.port(), 0);
        // Shipped files lie under Mivorra/, while the manifest names them relative to that folder.
        // Lookups through the engine use the longer name.
        writeFile(assets / "Mivorra/moreGame720.plist", kListV1);
        writeFile(assets / "Mivorra/same.txt", kSame);
        writeFile(assets / "project.manifest",
                  manifest("1.0.0", {entry("moreGame720.plist", kListV1), entry("same.txt", kSame)},
                           true));
        DriverOptions o;
        o.assetsDir = assets.path;
        o.logToStderr = false;
        driver = std::make_unique<Driver>(o);
        // This counter is static, so failures left over from one test would shorten the retries of
        // the next.
        ResourceManager::failCount = 0;
        Stage::instance().getEventDispatcher().addCustomListener(
            ResourceManager::EVENT_FINISHED, [this](CustomEvent&) { ++finished; });
    }
    void TearDown() override { driver.reset(); }

    // Builds a manifest text. The shipped one carries the three server addresses; the ones served
    // as updates leave them out, so the addresses in use are those of the shipped file. With no
    // entries it gives {"version": "1.0.1", "assets": {}}.
    std::string manifest(const std::string& version, std::vector<std::string> entries,
                         bool addresses) {
        std::string m = "{\"version\": \"" + version + "\"";
        if (addresses) {
            m += ", \"packageUrl\": \"" + server.url("/update/") + "\"";
            m += ", \"remoteManifestUrl\": \"" + server.url("/update/project.manifest") + "\"";
            m += ", \"remoteVersionUrl\": \"" + server.url("/update/version.manifest") + "\"";
        }
        m += ", \"assets\": {";
        for (size_t i = 0; i < entries.size(); ++i) m += (i ? ", " : "") + entries[i];
        return m + "}}";
    }

    // Moves frames on (HTTP is polled every frame) until `done` or a bounded wait ran out.
    bool runUntil(const std::function<bool()>& done, int maxFrames = 400) {
        // Engine time moves by 0.02 s a frame, while the sleep gives the real network exchange
        // time to happen. The default 400 frames are 8 s of engine time and at least 2 s of real
        // time. The condition is tested once more after the loop because the last frame may have
        // met it.
        for (int i = 0; i < maxFrames; ++i) {
            if (done()) return true;
            driver->advance(0.02);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }
    // A few more frames, to see that nothing else happens.
    void settle() {
        runUntil([] { return false; }, 40);
    }

    // An absent file gives "<missing>", so a failed comparison shows that instead of an empty
    // text.
    std::string lookedUp(const std::string& name) {
        return Files::instance().readString(name).value_or("<missing>");
    }

    // Declared first and so destroyed last: the driver, which may still have requests open, goes
    // before the server does.
    testsupport::LoopbackServer server;
    TempDir assets;
    std::unique_ptr<Driver> driver;
    int finished = 0;
};

TEST_F(ResourceManagerTest, UpToDateGivesOneFinishedEventAndNoDownload) {
    server.set("/update/version.manifest", "{\"version\": \"1.0.0\"}");
    ResourceManager::getInstance()->updateAssets("project.manifest");
    EXPECT_TRUE(driver->logContains("storage path = " + driver->dataDir() +
                                    "Mivorra/ manifestPath=project.manifest"));
    ASSERT_TRUE(runUntil([&] { return finished > 0; }));
    settle();
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(server.count("/update/version.manifest"), 1);
    // Equal versions end the update after the small version file. The full manifest is not
    // requested, and the updater is released once the finished event is out.
    EXPECT_EQ(server.total(), 1);
    EXPECT_EQ(ResourceManager::getInstance()->updater(), nullptr);
    EXPECT_TRUE(driver->logContains("event->getEventCode():4"));
}

TEST_F(ResourceManagerTest, NewVersionDownloadsOnlyChangedFilesAndTheGameReadsThem) {
    const std::string icon = "\x89PNG fake icon";
    server.set("/update/version.manifest", "{\"version\": \"1.0.1\"}");
    server.set("/update/project.manifest",
               manifest("1.0.1",
                        {entry("moreGame720.plist", kListV2), entry("same.txt", kSame),
                         entry("icons/cat.png", icon)},
                        false));
    server.set("/update/moreGame720.plist", kListV2);
    server.set("/update/icons/cat.png", icon);
    // Served with a different text on purpose. Its hash is the same in both manifests, so a
    // request for it, or this text in the lookup, would mean that unchanged files are fetched too.
    server.set("/update/same.txt", "must not be fetched");

    ResourceManager::getInstance()->updateAssets("project.manifest");
    ASSERT_TRUE(runUntil([&] { return finished > 0; }));
    settle();
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(server.count("/update/moreGame720.plist"), 1);
    EXPECT_EQ(server.count("/update/icons/cat.png"), 1);
    EXPECT_EQ(server.count("/update/same.txt"), 0);
    // The shipped file still holds the first list. The new text comes back because the downloaded
    // copy in the storage folder is found before the shipped one of the same name.
    EXPECT_EQ(lookedUp("Mivorra/moreGame720.plist"), kListV2);
    EXPECT_EQ(lookedUp("Mivorra/icons/cat.png"), icon);
    EXPECT_EQ(lookedUp("Mivorra/same.txt"), kSame);
    EXPECT_TRUE(driver->logContains("Percent"));
    EXPECT_TRUE(driver->logContains("event->getEventCode():8"));
}

// The first attempt and four retries make five requests. The counter is back at 0 after giving up,
// so a later update starts with its full number of retries.
TEST_F(ResourceManagerTest, FiveFailuresInARowGiveFourRetriesAndStop) {
    server.set("/update/version.manifest", "{\"version\": \"1.0.1\"}");
    server.set("/update/project.manifest",
               manifest("1.0.1", {entry("moreGame720.plist", kListV2)}, false));
    server.set("/update/moreGame720.plist", "gone", 404);

    ResourceManager::getInstance()->updateAssets("project.manifest");
    ASSERT_TRUE(runUntil([&] { return server.count("/update/moreGame720.plist") >= 5; }));
    // Waits twice, 80 frames in all, so that a sixth request would have time to arrive before the
    // count is checked.
    settle();
    settle();
    EXPECT_EQ(server.count("/update/moreGame720.plist"), 5);
    EXPECT_EQ(ResourceManager::failCount, 0);
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(lookedUp("Mivorra/moreGame720.plist"), kListV1);
}

TEST_F(ResourceManagerTest, GarbageDownloadNeverReplacesTheGoodFile) {
    server.set("/update/version.manifest", "{\"version\": \"1.0.1\"}");
    server.set("/update/project.manifest",
               manifest("1.0.1", {entry("moreGame720.plist", kListV2)}, false));
    // The length is given because the text starts with a zero byte, which would end it at once as
    // a C string. Status is left at its default, so the request succeeds and it is the content
    // that fails against the manifest's hash.
    server.set("/update/moreGame720.plist", std::string("\0\xff garbage \x01", 13));

    ResourceManager::getInstance()->updateAssets("project.manifest");
    ASSERT_TRUE(runUntil([&] { return server.count("/update/moreGame720.plist") >= 5; }));
    settle();
    EXPECT_EQ(lookedUp("Mivorra/moreGame720.plist"), kListV1);
    // The bad download must not be left in the storage folder, where it would hide the shipped
    // file.
    EXPECT_FALSE(std::filesystem::exists(driver->dataDir() + "Mivorra/moreGame720.plist"));
    EXPECT_TRUE(driver->logContains("event->getEventCode():9"));
}

TEST_F(ResourceManagerTest, UnsafeManifestPathsWriteNothingOutsideTheStorageFolder) {
    // The process id keeps parallel runs apart, and the removal clears a file left by an earlier
    // run, which would otherwise look like a write.
    const std::string absolute = "/tmp/gcore-abs-" + std::to_string(::getpid()) + ".txt";
    std::filesystem::remove(absolute);
    server.set("/update/version.manifest", "{\"version\": \"1.0.1\"}");
    server.set("/update/project.manifest",
               manifest("1.0.1",
                        {entry("../evil.txt", "evil"), entry("a/../../evil2.txt", "evil"),
                         entry(absolute, "evil"), entry("ok.txt", "fine")},
                        false));
    // The server has an answer for the escaping paths, so a missing file is not just the result of
    // a 404. Counted from the storage folder Mivorra/, "a/../../evil2.txt" goes down one level and
    // up two, which would land it in the data folder itself.
    server.set("/update/../evil.txt", "evil");
    server.set("/update/evil.txt", "evil");
    server.set("/update/evil2.txt", "evil");
    server.set("/update" + absolute, "evil");
    server.set("/update/ok.txt", "fine");

    ResourceManager::getInstance()->updateAssets("project.manifest");
    runUntil([&] { return server.count("/update/ok.txt") > 0; });
    settle();
    EXPECT_FALSE(std::filesystem::exists(driver->dataDir() + "evil.txt"));
    EXPECT_FALSE(std::filesystem::exists(driver->dataDir() + "evil2.txt"));
    EXPECT_FALSE(std::filesystem::exists(driver->dataDir() + "../evil.txt"));
    EXPECT_FALSE(std::filesystem::exists(absolute));
    // One refused entry does not stop the update: the ordinary file in the same manifest is still
    // downloaded and readable.
    EXPECT_EQ(lookedUp("Mivorra/ok.txt"), "fine");
    for (const std::string& p :
         {std::string("/update/evil.txt"), std::string("/update/evil2.txt"), "/update" + absolute})
        EXPECT_EQ(server.count(p), 0) << p;
}

TEST_F(ResourceManagerTest, NoLocalManifestSkipsTheUpdate) {
    std::filesystem::remove(assets / "project.manifest");
    ResourceManager::getInstance()->updateAssets("project.manifest");
    EXPECT_TRUE(driver->logContains("Fail to update assets, step skipped."));
    // Unlike the run that finds itself up to date, a skipped update keeps its updater and sends no
    // finished event, so code waiting for that event gets nothing.
    EXPECT_NE(ResourceManager::getInstance()->updater(), nullptr);
    settle();
    EXPECT_EQ(server.total(), 0);
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(lookedUp("Mivorra/moreGame720.plist"), kListV1);
}

// What the server answers for the two update files. The status applies to the manifest; the
// version file is served with the default one.
struct BrokenAnswer {
    const char* name;
    const char* version;
    const char* manifestBody;
    int manifestStatus;
};

class BrokenAnswers : public ResourceManagerTest,
                      public ::testing::WithParamInterface<BrokenAnswer> {};

TEST_P(BrokenAnswers, AreLoggedAndThePreviousContentStays) {
    const BrokenAnswer& c = GetParam();
    server.set("/update/version.manifest", c.version);
    server.set("/update/project.manifest", c.manifestBody, c.manifestStatus);
    ResourceManager::getInstance()->updateAssets("project.manifest");
    // The result is ignored because a case may stop after the version file and make no second
    // request. It then waits out all the frames and the checks follow as usual.
    runUntil([&] { return server.total() >= 2; });
    settle();
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(lookedUp("Mivorra/moreGame720.plist"), kListV1);
    // Only the start of the message is compared, so any event code will do, whichever step the
    // answer breaks.
    EXPECT_TRUE(driver->logContains("event->getEventCode():")) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenAnswers,
    ::testing::Values(BrokenAnswer{"manifestNotJson", "{\"version\": \"1.0.1\"}",
                                   "this is not json", 200},
                      BrokenAnswer{"manifestEmpty", "{\"version\": \"1.0.1\"}", "", 200},
                      BrokenAnswer{"manifestMissing", "{\"version\": \"1.0.1\"}", "nope", 404},
                      BrokenAnswer{"versionGarbage", "\x01\x02 garbage", "{}", 200}),
    [](const auto& c) { return std::string(c.param.name); });

// A manifest that exists but cannot be parsed has the same outcome as an absent one: the skip is
// logged at once, inside updateAssets(), and the server sees no request.
TEST_F(ResourceManagerTest, LocalManifestThatIsNotJsonSkipsTheUpdate) {
    writeFile(assets / "project.manifest", "{ not json");
    ResourceManager::getInstance()->updateAssets("project.manifest");
    EXPECT_TRUE(driver->logContains("Fail to update assets, step skipped."));
    settle();
    EXPECT_EQ(server.total(), 0);
}

}  // namespace
