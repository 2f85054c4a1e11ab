// The asset update against a server that fails the ways a phone's network does: each failure
// is logged, the failed files are fetched again four times and then left, and the content on
// hand stays readable the whole time. Nothing half-written is left in the storage folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "ReliabilityFixture.h"
#include "engine/app/Stage.h"
#include "engine/files/Files.h"
#include "engine/testing/Driver.h"
#include "publisher/ResourceManager.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TempDir.h"

using namespace engine;
using testsupport::Reply;
using Kind = testsupport::Reply::Kind;

namespace {

// The two texts have the same length, so a size check can't tell them apart; only the checksum
// can.
const std::string kOld = "<plist><dict><key>v</key><string>old</string></dict></plist>";
const std::string kNew = "<plist><dict><key>v</key><string>new</string></dict></plist>";

// Builds one member of a manifest's "assets" object. Checksum and size are both worked out from
// `content`, so the manifest describes exactly that text, whatever the server later sends for the
// path. Nothing is escaped, so a path must not contain quotes.
std::string entry(const std::string& path, const std::string& content) {
    return "\"" + path + "\": {\"md5\": \"" + reliability::md5Hex(content) +
           "\", \"size\": " + std::to_string(content.size()) + "}";
}

class AssetUpdateFaults : public ::testing::Test {
  protected:
    // A fatal failure here skips the test body, but TearDown still runs. The bundled list and its
    // manifest are written before the driver is given their folder.
    void SetUp() override {
        ASSERT_GT(server.port(), 0);
        assets.write("Mivorra/moreGame720.plist", kOld);
        assets.write("project.manifest", manifest("1.0.0", kOld, true));
        DriverOptions o;
        o.assetsDir = assets.path();
        o.logToStderr = false;
        driver = std::make_unique<Driver>(o);
        // This count is static and outlives a test, so a case must not start with what an earlier
        // one left.
        ResourceManager::failCount = 0;
        Stage::instance().getEventDispatcher().addCustomListener(
            ResourceManager::EVENT_FINISHED, [this](CustomEvent&) { ++finished; });
    }
    void TearDown() override { driver.reset(); }

    // With `addresses` the manifest also says where to look for updates, as the bundled one must;
    // those served by the tests leave that out. The asset key has no folder: "/u/" plus the key
    // gives the path the server answers, while the game reads the file under "Mivorra/".
    std::string manifest(const std::string& version, const std::string& list, bool addresses) {
        std::string m = "{\"version\": \"" + version + "\"";
        if (addresses) {
            m += ", \"packageUrl\": \"" + server.url("/u/") + "\"";
            m += ", \"remoteManifestUrl\": \"" + server.url("/u/project.manifest") + "\"";
            m += ", \"remoteVersionUrl\": \"" + server.url("/u/version.manifest") + "\"";
        }
        return m + ", \"assets\": {" + entry("moreGame720.plist", list) + "}}";
    }
    // A file that can't be read gives a marker text, so the comparison fails with a clear message.
    std::string lookedUp() {
        return Files::instance().readString("Mivorra/moreGame720.plist").value_or("<missing>");
    }
    // What the storage folder holds that is not a finished file.
    std::vector<std::string> leftovers() {
        std::vector<std::string> out;
        // The length is tested first because the subtraction is unsigned: for a two-letter name, 2
        // - 4 would wrap round and `compare` would throw.
        for (const std::string& f : reliability::filesBelow(driver->dataDir() + "Mivorra"))
            if (f.size() >= 4 && f.compare(f.size() - 4, 4, ".tmp") == 0) out.push_back(f);
        return out;
    }
    // The condition never holds, so the run uses up its whole limit of 30. That gives a late
    // request or event time to show itself before a test checks that there was none.
    void settle() {
        reliability::runUntil(
            *driver, [] { return false; }, 30);
    }

    // Members are destroyed in reverse order, so the server and the folder outlive the driver.
    testsupport::LoopbackServer server;
    testsupport::TempDir assets;
    std::unique_ptr<Driver> driver;
    int finished = 0;
};

// One bad answer for the listed file; the version file and manifest are served intact.
struct FileFault {
    const char* name;
    Reply answer;
};
// GoogleTest finds this by argument lookup and prints the case's name instead of its raw bytes, so
// it has to stay in the type's namespace.
void PrintTo(const FileFault& c, std::ostream* os) {
    *os << c.name;
}

// The fixture already derives from `Test`, so only the parameter interface is added;
// `TestWithParam` would bring in a second `Test` base.
class FileFaults : public AssetUpdateFaults, public ::testing::WithParamInterface<FileFault> {};

TEST_P(FileFaults, AreRetriedFourTimesThenLeftWithTheOldFileReadable) {
    server.set("/u/version.manifest", "{\"version\": \"1.0.1\"}");
    server.set("/u/project.manifest", manifest("1.0.1", kNew, false));
    server.set("/u/moreGame720.plist", GetParam().answer);

    ResourceManager::getInstance()->updateAssets("project.manifest");
    // While the run goes on, the game keeps reading what it had.
    ASSERT_TRUE(reliability::runUntil(*driver, [&] {
        EXPECT_EQ(lookedUp(), kOld);
        // The fifth request ends the wait, but its answer may still be on the way. The two settles
        // that follow let it fail and would expose a sixth.
        return server.count("/u/moreGame720.plist") >= 5;
    }));
    settle();
    settle();
    EXPECT_EQ(server.count("/u/moreGame720.plist"), 5) << "one try and four retries";
    EXPECT_EQ(ResourceManager::failCount, 0);
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(lookedUp(), kOld);
    // With no copy in storage, the old text read above can only come from the bundled assets.
    EXPECT_FALSE(std::filesystem::exists(driver->dataDir() + "Mivorra/moreGame720.plist"));
    EXPECT_TRUE(leftovers().empty());
    EXPECT_TRUE(driver->logContains("event->getEventCode():9"));
    EXPECT_TRUE(driver->logContains("event->getEventCode():7")) << "the failed file is reported";
}

// The last two cases arrive complete with status 200. One is a byte longer than the manifest says;
// the other has the right size, so only its checksum gives it away.
INSTANTIATE_TEST_SUITE_P(
    Network, FileFaults,
    ::testing::Values(FileFault{"serverError500", Reply{500, "oops", Kind::Normal, 0}},
                      FileFault{"connectionDropped", Reply{200, kNew, Kind::Drop, 0}},
                      FileFault{"bodyCutOff", Reply{200, kNew, Kind::Truncate, 0}},
                      FileFault{"notHttp", Reply{200, kNew, Kind::Garbage, 0}},
                      FileFault{"checksumMismatch", Reply{200, kNew + " ", Kind::Normal, 0}},
                      FileFault{"sameSizeWrongBytes",
                                Reply{200, std::string(kNew.size(), 'x'), Kind::Normal, 0}}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(AssetUpdateFaults, ASlowServerStillDeliversAndTheGameRunsMeanwhile) {
    server.set("/u/version.manifest", Reply{200, "{\"version\": \"1.0.1\"}", Kind::Normal, 400});
    server.set("/u/project.manifest",
               Reply{200, manifest("1.0.1", kNew, false), Kind::Normal, 400});
    server.set("/u/moreGame720.plist", Reply{200, kNew, Kind::Normal, 600});

    ResourceManager::getInstance()->updateAssets("project.manifest");
    const uint64_t framesBefore = driver->frames();
    // The three answers are held back one after another, hence a far higher limit than in
    // `settle`.
    ASSERT_TRUE(reliability::runUntil(
        *driver, [&] { return finished > 0; }, 1500));
    // Frames kept coming while the answers were late: nothing waited on the network.
    EXPECT_GT(driver->frames() - framesBefore, 50u);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(lookedUp(), kNew);
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(AssetUpdateFaults, AFixedServerAfterTwoFailuresDeliversOnTheRetry) {
    server.set("/u/version.manifest", "{\"version\": \"1.0.1\"}");
    server.set("/u/project.manifest", manifest("1.0.1", kNew, false));
    server.set("/u/moreGame720.plist", Reply{200, kNew, Kind::Drop, 0});
    ResourceManager::getInstance()->updateAssets("project.manifest");
    // Two requests have been seen when the good answer is put in place, so the third should
    // succeed. The bound of 4 leaves room for one more that slips in before the swap.
    ASSERT_TRUE(
        reliability::runUntil(*driver, [&] { return server.count("/u/moreGame720.plist") >= 2; }));
    server.set("/u/moreGame720.plist", kNew);
    ASSERT_TRUE(reliability::runUntil(*driver, [&] { return finished > 0; }));
    EXPECT_EQ(lookedUp(), kNew);
    EXPECT_LE(server.count("/u/moreGame720.plist"), 4);
}

struct ManifestFault {
    const char* name;
    Reply version;
    Reply manifest;
    // The test waits for this many requests before it settles, so the fault has been met by then.
    int requests;  // version file, then the manifest when the version file came
};
void PrintTo(const ManifestFault& c, std::ostream* os) {
    *os << c.name;
}

class ManifestFaults : public AssetUpdateFaults,
                       public ::testing::WithParamInterface<ManifestFault> {};

TEST_P(ManifestFaults, AreLoggedOnlyAndTheOldContentStays) {
    const ManifestFault& c = GetParam();
    server.set("/u/version.manifest", c.version);
    server.set("/u/project.manifest", c.manifest);
    ResourceManager::getInstance()->updateAssets("project.manifest");
    ASSERT_TRUE(reliability::runUntil(*driver, [&] { return server.total() >= c.requests; }));
    settle();
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(server.count("/u/moreGame720.plist"), 0);
    EXPECT_EQ(lookedUp(), kOld);
    // The table mixes broken transfers with a text that isn't JSON, so either code is accepted.
    EXPECT_TRUE(driver->logContains("event->getEventCode():1") ||
                driver->logContains("event->getEventCode():2"))
        << c.name;
    EXPECT_FALSE(driver->logContains("event->getEventCode():9")) << "no retries for a manifest";
}

// An intact, newer version than the bundled 1.0.0, which makes the run go on to the manifest.
const Reply kNewVersion{200, "{\"version\": \"1.0.1\"}", Kind::Normal, 0};

// Version faults expect 1 request, so their manifest reply stays empty; manifest faults expect 2.
// The cut-off manifest would be valid JSON if it arrived whole, so the broken transfer is what
// fails it.
INSTANTIATE_TEST_SUITE_P(
    Network, ManifestFaults,
    ::testing::Values(
        ManifestFault{"versionServerError", Reply{500, "x", Kind::Normal, 0}, {}, 1},
        ManifestFault{"versionDropped", Reply{200, "", Kind::Drop, 0}, {}, 1},
        ManifestFault{"versionNotHttp", Reply{200, "", Kind::Garbage, 0}, {}, 1},
        ManifestFault{"manifestServerError", kNewVersion, Reply{500, "x", Kind::Normal, 0}, 2},
        ManifestFault{"manifestDropped", kNewVersion, Reply{200, "{}", Kind::Drop, 0}, 2},
        ManifestFault{"manifestCutOff", kNewVersion,
                      Reply{200, "{\"version\": \"1.0.1\", \"assets\": {}}", Kind::Truncate, 0}, 2},
        ManifestFault{"manifestNotHttp", kNewVersion, Reply{200, "", Kind::Garbage, 0}, 2},
        ManifestFault{"manifestNotJson", kNewVersion, Reply{200, "<html>", Kind::Normal, 0}, 2}),
    [](const auto& c) { return std::string(c.param.name); });

}  // namespace
