// The real program against hostile files where it reads: a store, a stored manifest or an asset
// that is a FIFO, a link to /dev/zero or far too large; nesting deep enough to overflow a
// recursive parser; read-only stores and data folders; a termination signal while the program
// waits for input. It must answer, say what it refused, and keep or leave alone what it should.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../support/TempDir.h"
#include "ProgramPipes.h"
#include "engine/files/Files.h"
#include "engine/storage/Preferences.h"

using engine::Value;

namespace fs = std::filesystem;

namespace {

std::string readAll(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::string error;
    engine::Files::readFile(path, 256u << 20, bytes, error);
    return std::string(bytes.begin(), bytes.end());
}

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class HostileFiles : public ::testing::Test {
  protected:
    testsupport::TempDir dir;
    const std::string data = dir.file("data");
    const std::string store = dir.file("data/UserDefault.json");
    const std::string log = dir.file("stderr.txt");

    void SetUp() override { fs::create_directories(data); }

    std::vector<std::string> args(std::vector<std::string> extra = {}) {
        std::vector<std::string> a = {"--automation", "--seed", "3", "--data", data};
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }
    // Starts the program, lets the home scene come up (it writes and flushes settings), asks
    // for the store and quits. Returns the raw prefs answer ("" when there was none).
    std::string runHome(std::vector<std::string> extra = {}) {
        e2etest::ProgramPipes p(args(std::move(extra)), log);
        EXPECT_TRUE(p.started());
        p.send(R"({"op":"advance","seconds":6})");
        EXPECT_NE(p.readLine(20000), "") << "no answer: the program is stuck";
        p.send(R"({"op":"prefs"})");
        const std::string prefs = p.readLine(20000);
        p.send(R"({"op":"quit"})");
        p.readLine(20000);
        EXPECT_EQ(p.wait(20000), 0);
        return prefs;
    }
    // A symbolic-link copy of the generated assets, where single files can be replaced.
    std::string assetsCopy() {
        const fs::path from = fs::path(AP_BINARY_DIR) / "assets";
        const fs::path to = dir.file("assets");
        for (const auto& e : fs::recursive_directory_iterator(from)) {
            const fs::path target = to / fs::relative(e.path(), from);
            if (e.is_directory())
                fs::create_directories(target);
            else
                fs::create_symlink(e.path(), target);
        }
        return to;
    }
};

// A store that cannot be read as a file: not read at all (it might never end), moved aside as
// ".bad", and the game starts with a fresh store it can keep.
TEST_F(HostileFiles, AStoreThatIsNoUsableFileIsSetAsideAndTheGameStarts) {
    struct Case {
        const char* what;
        void (*make)(const std::string& path);
    } cases[] = {
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
        {"a link to /dev/zero", [](const std::string& p) { fs::create_symlink("/dev/zero", p); }},
        {"100 MB",
         [](const std::string& p) {
             std::ofstream(p) << "{}";
             fs::resize_file(p, 100u << 20);
         }},
        {"valid but over the cap",
         [](const std::string& p) {
             std::ofstream(p) << R"({"LEVEL":{"t":"i","v":2},"big":{"t":"s","v":")"
                              << std::string(engine::Preferences::kMaxFileBytes, 'x') << "\"}}";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(data);
        fs::create_directories(data);
        c.make(store);
        const std::string prefs = runHome();
        EXPECT_NE(prefs.find(R"("SETTING_DEFAULT":true)"), std::string::npos) << prefs;
        EXPECT_EQ(prefs.find(R"("LEVEL")"), std::string::npos) << "nothing of it was read";
        EXPECT_EQ(count(readAll(log), "UserDefault.json are unusable"), 1u) << readAll(log);
        EXPECT_TRUE(fs::exists(fs::symlink_status(store + ".bad"))) << "kept for a look";
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(store))) << "a fresh store";
        engine::Preferences back(store);
        EXPECT_TRUE(back.getBool("SETTING_DEFAULT")) << "the fresh store keeps the settings";
    }
}

// A damaged store is reported once: the program reads its store once.
TEST_F(HostileFiles, DamageOfTheStoreIsLoggedOnce) {
    std::ofstream(store) << R"({"LEVEL":{"t":"i","v":2},"x":)";
    runHome();
    EXPECT_EQ(count(readAll(log), "UserDefault.json are damaged"), 1u) << readAll(log);
}

// Text in a hand-edited store that is not UTF-8 is replaced, so the store and the protocol's
// answer stay valid UTF-8 (and so JSON every reader can take).
TEST_F(HostileFiles, InvalidUtf8InAHandEditedStoreNeverReachesTheAnswerOrTheFile) {
    std::ofstream(store) << "{\"GMPlayPubKey\":{\"t\":\"s\",\"v\":\"pub:\xff\xfe\xc0\xaf\"},"
                            "\"k\xff\":{\"t\":\"i\",\"v\":1}}";
    const std::string prefs = runHome();
    ASSERT_FALSE(prefs.empty());
    EXPECT_TRUE(engine::Files::isValidUtf8(prefs)) << prefs;
    EXPECT_FALSE(engine::Files::valueFromJson(prefs, "answer").isNull());
    EXPECT_NE(prefs.find("k\xef\xbf\xbd\":1"), std::string::npos) << prefs;
    EXPECT_TRUE(engine::Files::isValidUtf8(readAll(store)));
    EXPECT_NE(readAll(log).find("invalid UTF-8"), std::string::npos);
}

// The user made the store read-only: it is read, the program says once that settings will not
// be kept, and the file stays as it was, read-only.
TEST_F(HostileFiles, AReadOnlyStoreIsReadAndNeverWritten) {
    const std::string kept = R"({"LANGUAGE":{"t":"s","v":"fr"}})";
    std::ofstream(store) << kept;
    ASSERT_EQ(chmod(store.c_str(), 0444), 0);
    const std::string prefs = runHome();
    EXPECT_NE(prefs.find(R"("LANGUAGE":"fr")"), std::string::npos) << prefs;
    EXPECT_NE(prefs.find(R"("SETTING_DEFAULT":true)"), std::string::npos) << "play goes on";
    EXPECT_EQ(readAll(store), kept);
    struct stat st {};
    ASSERT_EQ(stat(store.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    EXPECT_EQ(count(readAll(log), "settings will not be kept"), 1u) << readAll(log);
}

// A data folder that cannot be written: said once, the game plays, nothing is written there.
TEST_F(HostileFiles, ADataFolderThatCannotBeWrittenIsLeftUntouched) {
    ASSERT_EQ(chmod(data.c_str(), 0555), 0);
    const std::string prefs = runHome();
    EXPECT_NE(prefs.find(R"("SETTING_DEFAULT":true)"), std::string::npos) << prefs;
    std::vector<std::string> written;
    for (const auto& e : fs::directory_iterator(data)) written.push_back(e.path().filename());
    EXPECT_TRUE(written.empty()) << written.front();
    EXPECT_EQ(count(readAll(log), "cannot be written: settings"), 1u) << readAll(log);
    chmod(data.c_str(), 0755);
}

// A stored update manifest nested deeper than any reader allows crashed every launch: now it
// is refused, set aside, and the next launch is clean.
TEST_F(HostileFiles, ADeeplyNestedStoredManifestIsSetAsideAndTheGameStarts) {
    const std::string manifest = data + "/Mivorra/project.manifest";
    fs::create_directories(data + "/Mivorra");
    std::ofstream(manifest) << std::string(110000, '[');
    EXPECT_NE(runHome(), "");
    EXPECT_NE(readAll(log).find("nested deeper than"), std::string::npos) << readAll(log);
    EXPECT_FALSE(fs::exists(manifest));
    EXPECT_TRUE(fs::exists(manifest + ".bad"));
    EXPECT_NE(runHome(), "") << "the next launch starts too";
    EXPECT_EQ(readAll(log).find("stored manifest"), std::string::npos) << readAll(log);
}

// Automation lines nested deep enough to overflow a recursive parser (inside the line cap).
TEST_F(HostileFiles, ADeeplyNestedRequestIsRefusedAndTheNextOneAnswered) {
    e2etest::ProgramPipes p(args(), log);
    ASSERT_TRUE(p.started());
    std::string objects;
    for (int i = 0; i < 105000; ++i) objects += "{\"a\":";
    for (const std::string& deep : {std::string(105000, '['), objects}) {
        ASSERT_TRUE(p.send(deep));
        const std::string a = p.readLine(20000);
        EXPECT_NE(a.find(R"("ok":false)"), std::string::npos) << a.substr(0, 200);
        EXPECT_NE(a.find("nested deeper than"), std::string::npos) << a.substr(0, 200);
    }
    ASSERT_TRUE(p.send(R"({"op":"advance","seconds":1})"));
    EXPECT_NE(p.readLine(20000).find(R"("ok":true)"), std::string::npos);
}

// An asset that is a FIFO is refused where it is read (the sheet the home scene's title and
// play button are drawn from at start, the Easy scene's string table) instead of blocking the
// program for good.
TEST_F(HostileFiles, AnAssetThatIsAFifoIsRefusedWithoutBlocking) {
    const std::string assets = assetsCopy();
    struct Case {
        const char* file;
        const char* start;
        const char* said;
    } cases[] = {
        {"Home/Home/home_set.png", "home", "Home/Home/home_set.png (not a regular file)"},
        {"Language/en.json", "easy", "Language/en.json: not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = assets + "/" + c.file;
        fs::remove(path);
        ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        EXPECT_NE(runHome({"--assets", assets, "--start", c.start}), "");
        EXPECT_NE(readAll(log).find(c.said), std::string::npos) << readAll(log);
        fs::remove(path);
        fs::create_symlink(fs::path(AP_BINARY_DIR) / "assets" / c.file, path);
    }
}

// The analytics log, appended at every report, is a FIFO: refused, play goes on.
TEST_F(HostileFiles, AnAnalyticsLogThatIsAFifoIsRefusedWithoutBlocking) {
    const std::string analytics = data + "/analytics.jsonl";
    ASSERT_EQ(mkfifo(analytics.c_str(), 0644), 0);
    EXPECT_NE(runHome(), "");
    EXPECT_NE(readAll(log).find("analytics.jsonl: not a regular file"), std::string::npos)
        << readAll(log);
}

// A termination signal while the program waits for the next request ends it promptly, with
// the store flushed.
TEST_F(HostileFiles, ATerminationSignalWhileWaitingForInputEndsTheProgram) {
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        fs::remove(store);
        e2etest::ProgramPipes p(args(), log);
        ASSERT_TRUE(p.started());
        ASSERT_TRUE(p.send(R"({"op":"advance","seconds":6})"));
        ASSERT_NE(p.readLine(20000), "");
        p.sendSignal(sig);
        EXPECT_EQ(p.wait(10000), 0) << "still running 10 s after the signal";
        EXPECT_TRUE(engine::Preferences(store).getBool("SETTING_DEFAULT")) << "flushed";
    }
}

// ... and while it is blocked writing answers nobody reads (the pipe is full).
TEST_F(HostileFiles, ATerminationSignalWhileBlockedInAWriteEndsTheProgram) {
    e2etest::ProgramPipes p(args(), log);
    ASSERT_TRUE(p.started());
    ASSERT_TRUE(p.send(R"({"op":"advance","seconds":6})"));
    ASSERT_NE(p.readLine(20000), "");
    for (int i = 0; i < 300; ++i) ASSERT_TRUE(p.send(R"({"op":"tree"})"));
    usleep(500000);  // answers fill the pipe; the program now waits in a write
    p.sendSignal(SIGTERM);
    EXPECT_EQ(p.wait(10000), 0) << "still running 10 s after the signal, or not cleanly ended";
    EXPECT_TRUE(engine::Preferences(store).getBool("SETTING_DEFAULT")) << "flushed";
}

}  // namespace
