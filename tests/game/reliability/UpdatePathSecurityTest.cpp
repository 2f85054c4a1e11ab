// Names in a downloaded manifest are data from the network: through the game's asset update
// no name, however it is spelled, writes outside the writable folder's "Mivorra/", follows a
// link out of it, or replaces the stored manifest; the good files of the same run still come.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ReliabilityFixture.h"
#include "engine/app/Stage.h"
#include "engine/files/Files.h"
#include "engine/testing/Driver.h"
#include "publisher/ResourceManager.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TempDir.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Every rejected name is served with kEvil and every good one with kFine, so the content of a file
// tells which entry it came from.
const std::string kEvil = "evil";
const std::string kFine = "fine";

// The name goes into the JSON as it stands, so callers write the JSON escapes themselves. Checksum
// and size match the content ("fine" gives size 4), which leaves the name as the only reason to
// turn an entry down.
std::string jsonEntry(const std::string& escapedName, const std::string& content) {
    return "\"" + escapedName + "\": {\"md5\": \"" + reliability::md5Hex(content) +
           "\", \"size\": " + std::to_string(content.size()) + "}";
}

class UpdatePaths : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_GT(server.port(), 0);
        assets.write("Mivorra/moreGame720.plist", "shipped list");
        assets.write("project.manifest", bundle());
        DriverOptions o;
        o.assetsDir = assets.path();
        o.logToStderr = false;
        driver = std::make_unique<Driver>(o);
        ResourceManager::failCount = 0;
        storage = driver->dataDir() + "Mivorra/";
        fs::create_directories(storage);
        // Links planted in the storage folder that lead out of it: one where a file's folder
        // would go, one as the very folder the new version is staged in.
        fs::create_directory_symlink(outside.path(), storage + "link");
        fs::create_directory_symlink(outside.path(), storage + "set-2.0.0");
        server.set("/u/version.manifest", "{\"version\": \"2.0.0\"}");
        for (const char* p : {"/u/ok.txt", "/u/deep/ok2.txt"}) server.set(p, kFine);
    }
    void TearDown() override { driver.reset(); }

    std::string bundle() {
        return "{\"version\": \"1.0.0\", \"packageUrl\": \"" + server.url("/u/") +
               "\", \"remoteManifestUrl\": \"" + server.url("/u/project.manifest") +
               "\", \"remoteVersionUrl\": \"" + server.url("/u/version.manifest") +
               "\", \"assets\": {}}";
    }
    void run(const std::string& remoteManifest) {
        server.set("/u/project.manifest", remoteManifest);
        ResourceManager::getInstance()->updateAssets("project.manifest");
        reliability::runUntil(*driver, [&] { return server.count("/u/project.manifest") > 0; });
        reliability::runUntil(
            *driver, [] { return false; }, 60);
    }
    // Every file below the data folder that is not where downloads and the store belong.
    std::vector<std::string> strayFiles() {
        std::vector<std::string> out;
        for (const std::string& f : reliability::filesBelow(driver->dataDir()))
            if (f.rfind("Mivorra/", 0) != 0 && f != "UserDefault.json" &&
                f != "UserDefault.json.lock")
                out.push_back(f);
        return out;
    }

    testsupport::LoopbackServer server;
    testsupport::TempDir assets;
    testsupport::TempDir outside;
    std::unique_ptr<Driver> driver;
    std::string storage;
};

TEST_F(UpdatePaths, HostileNamesAreRejectedAndTheGoodFilesStillCome) {
    const std::string absolute = outside.path() + "/abs.txt";
    const std::string longName(600, 'a');
    const std::string longPart = std::string(300, 'b') + "/x.txt";
    std::string deep;
    for (int i = 0; i < 300; ++i) deep += "d/";
    deep += "x.txt";
    const std::vector<std::string> hostile = {
        "../escape.txt",
        "a/../../escape2.txt",
        "..",
        absolute,
        "//double-slash.txt",
        "link/through-link.txt",
        "a\\\\..\\\\..\\\\backslash.txt",
        "ctrl\\u0001.txt",
        "nul\\u0000.txt",
        "new\\nline.txt",
        "lone\\udc80surrogate.txt",
        longName,
        longPart,
        deep,
        "./dot.txt",
        "a//b.txt",
        "partial.tmp",
        "project.manifest",
        "Project.manifest",
        "PROJECT.MANIFEST",
        "",
    };
    std::string m = "{\"version\": \"2.0.0\", \"assets\": {";
    for (const std::string& h : hostile) m += jsonEntry(h, kEvil) + ", ";
    m += jsonEntry("ok.txt", kFine) + ", " + jsonEntry("deep/ok2.txt", kFine) + "}}";
    for (const std::string& h : hostile) server.set("/u/" + h, kEvil);
    run(m);

    EXPECT_EQ(Files::instance().readString("Mivorra/ok.txt").value_or(""), kFine);
    EXPECT_EQ(Files::instance().readString("Mivorra/deep/ok2.txt").value_or(""), kFine);
    EXPECT_TRUE(reliability::filesBelow(outside.path()).empty()) << "written through a link";
    EXPECT_TRUE(strayFiles().empty()) << strayFiles().front();
    // The planted links are gone, so "link/through-link.txt" is a plain file of the set.
    for (const std::string& f : reliability::filesBelow(storage)) {
        EXPECT_NE(fs::path(f).filename(), "escape.txt");
        EXPECT_TRUE(f == "set-2.0.0/ok.txt" || f == "set-2.0.0/deep/ok2.txt" ||
                    f == "set-2.0.0/link/through-link.txt" || f == "project.manifest")
            << f;
    }
    EXPECT_FALSE(fs::is_symlink(storage + "set-2.0.0"));
    // The stored manifest is the updater's own, never a downloaded file.
    EXPECT_NE(reliability::readFile(storage + "project.manifest"), kEvil);
    EXPECT_TRUE(driver->logContains("rejected"));
    EXPECT_EQ(server.count("/u/../escape.txt") + server.count("/u/escape.txt"), 0);
}

TEST_F(UpdatePaths, AManifestThatIsNotUtf8IsRefusedWhole) {
    for (const std::string& name : {std::string("bad\xff\xfe.txt"), std::string("\xc0\xaf.txt")}) {
        const std::string m = "{\"version\": \"2.0.0\", \"assets\": {" + jsonEntry(name, kEvil) +
                              ", " + jsonEntry("ok.txt", kFine) + "}}";
        run(m);
        EXPECT_FALSE(fs::exists(storage + "set-2.0.0/ok.txt"))
            << "a manifest that is not UTF-8 is not used";
        EXPECT_TRUE(driver->logContains("event->getEventCode():2"));
    }
    EXPECT_TRUE(reliability::filesBelow(outside.path()).empty());
    EXPECT_TRUE(strayFiles().empty());
}

}  // namespace
