// Stored preferences when the writable folder fails: a full disk (a file-size limit, which
// even root cannot write past), a folder that is a file, names that look like temporaries.
// The flush answers false with a logged line, and the store already on disk stays readable
// with its previous values.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "engine/storage/Preferences.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

using namespace engine;

namespace {

using testsupport::LogCapture;

// A store on disk with known values; returns its path.
std::string writeOldStore(const testsupport::TempDir& dir) {
    const std::string path = dir.file("UserDefault.json");
    Preferences p(path);
    p.setString("GMLanguage", "fr");
    p.setBool("bMusic", true);
    p.setInt("LEVEL", 3);
    EXPECT_TRUE(p.flush());
    return path;
}

void expectOldStore(const std::string& path) {
    Preferences back(path);
    EXPECT_EQ(back.getString("GMLanguage"), "fr");
    EXPECT_TRUE(back.getBool("bMusic"));
    EXPECT_EQ(back.getInt("LEVEL"), 3);
    EXPECT_FALSE(back.has("big"));
    EXPECT_FALSE(std::filesystem::exists(path + ".bad")) << "the old store was not broken";
}

TEST(StorageFaults, AFullDiskFailsTheFlushAndKeepsThePreviousStore) {
    testsupport::TempDir dir;
    const std::string path = writeOldStore(dir);
    // The limit applies to the child only; a child that cannot write reports through its exit
    // code: 0 flush failed and was logged, 1 flush claimed success, 2 nothing logged.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        LogCapture log;
        Preferences p(path);
        p.setString("big", std::string(64 * 1024, 'x'));
        const bool flushed = p.flush();
        // The values stay in memory for a later flush.
        const bool kept = p.getString("big").size() == 64 * 1024;
        _exit(flushed ? 1 : (!log.contains("cannot flush preferences") || !kept) ? 2 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    expectOldStore(path);
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        const std::string name = e.path().filename();
        EXPECT_TRUE(name == "UserDefault.json" || name == "UserDefault.json.lock")
            << "no partial file left: " << name;
    }
}

TEST(StorageFaults, AWritableFolderThatIsAFileFailsTheFlush) {
    testsupport::TempDir dir;
    const std::string notAFolder = dir.write("data", "a file, not a folder");
    LogCapture log;
    Preferences p(notAFolder + "/UserDefault.json");
    p.setInt("LEVEL", 2);
    EXPECT_FALSE(p.flush());
    EXPECT_TRUE(log.contains("cannot flush preferences"));
    EXPECT_EQ(p.getInt("LEVEL"), 2);
    std::ifstream in(notAFolder);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "a file, not a folder");
}

// Each write takes a temporary name of its own: what already has a temporary-looking name (a
// folder, another writer's file) neither blocks the flush nor is touched by it, while the
// store's own leftovers from a writer that died before its rename are cleared.
TEST(StorageFaults, NamesThatLookLikeTemporariesNeitherBlockTheFlushNorAreTouched) {
    testsupport::TempDir dir;
    const std::string path = writeOldStore(dir);
    std::filesystem::create_directories(path + ".tmp/blocker");
    std::ofstream(path + ".other.tmp") << "someone else's";
    std::ofstream(path + ".A1b2C3.tmp") << "{\"half";  // a writer that died before its rename
    LogCapture log;
    Preferences p(path);
    p.setString("big", "new value");
    EXPECT_TRUE(p.flush());
    EXPECT_EQ(Preferences(path).getString("big"), "new value");
    EXPECT_EQ(Preferences(path).getInt("LEVEL"), 3);
    EXPECT_TRUE(std::filesystem::exists(path + ".tmp/blocker"));
    EXPECT_TRUE(std::filesystem::exists(path + ".other.tmp"));
    EXPECT_FALSE(std::filesystem::exists(path + ".A1b2C3.tmp")) << "the leftover is cleared";
}

TEST(StorageFaults, AStoreThatBecameAFolderIsLoggedAndTheGameStartsEmpty) {
    testsupport::TempDir dir;
    const std::string path = dir.file("UserDefault.json");
    std::filesystem::create_directories(path);
    LogCapture log;
    Preferences p(path);
    EXPECT_TRUE(p.all().empty());
    EXPECT_FALSE(log.lines.empty());
    p.setInt("LEVEL", 1);
    EXPECT_FALSE(p.flush());
}

}  // namespace
