// The real program against an update server that misbehaves: files that never end, answers
// that redirect to another server, asset names that stand for the stored manifest in another
// case. The program must read no more than it asked for, stay with its own server, and write
// nothing it should not.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../support/LoopbackServer.h"
#include "../support/Md5.h"
#include "../support/TempDir.h"
#include "ProgramGame.h"

using engine::Value;
using testsupport::LoopbackServer;
using testsupport::Reply;
namespace fs = std::filesystem;

namespace {

// Peak resident memory of a running process, in kB (0 when unknown).
long peakKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

std::string entry(const std::string& name, const std::string& md5, size_t size) {
    return "\"" + name + "\": {\"md5\": \"" + md5 + "\", \"size\": " + std::to_string(size) + "}";
}

class HostileUpdateServer : public ::testing::Test {
  protected:
    void SetUp() override {
        if (access(e2etest::kProgram.c_str(), X_OK) != 0) GTEST_SKIP() << "program not built";
        ASSERT_GT(server.port(), 0);
        ASSERT_GT(elsewhere.port(), 0);
        server.set("/update/version.manifest", "{\"version\": \"9.0.0\"}");
    }
    std::string manifest(const std::vector<std::string>& entries) {
        std::string m = "{\"version\": \"9.0.0\", \"assets\": {";
        for (size_t i = 0; i < entries.size(); ++i) m += (i ? ", " : "") + entries[i];
        return m + "}}";
    }

    // One run of the program against the server until `done` holds for its log so far (or a
    // minute passed); returns the log and the peak memory while it ran.
    struct Run {
        std::vector<std::string> log;
        long peakKb = 0;
        bool done = false;
        size_t count(const std::string& text) const {
            size_t n = 0;
            for (const std::string& l : log) n += l.find(text) != std::string::npos;
            return n;
        }
    };
    Run run(const std::string& name, bool (*done)(const Run&)) {
        const std::string data = dir.file(name);
        e2etest::ProgramPipes p({"--automation", "--seed", "2", "--lang", "en", "--data", data,
                                 "--assets", e2etest::assetsDir(), "--server", server.url("")},
                                dir.file(name + ".stderr"));
        Run r;
        EXPECT_TRUE(p.started());
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!r.done && std::chrono::steady_clock::now() < end) {
            p.send(R"({"op":"advance","seconds":0.1})");
            p.readLine();
            p.send(R"({"op":"log"})");
            const Value answer = engine::Files::valueFromJson(p.readLine(), "answer");
            for (const Value& l : answer["lines"].asVector()) r.log.push_back(l.asString());
            r.done = done(r);
            if (!r.done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        r.peakKb = peakKb(p.pid());
        p.send(R"({"op":"quit"})");
        p.readLine();
        EXPECT_EQ(p.wait(), 0);
        return r;
    }

    LoopbackServer server;
    LoopbackServer elsewhere;  // another port: another server
    testsupport::TempDir dir;
};

TEST_F(HostileUpdateServer, FilesThatNeverEndAreReadNoFurtherThanTheirDeclaredSize) {
    constexpr int kFiles = 8;
    std::vector<std::string> entries;
    for (int i = 0; i < kFiles; ++i)
        entries.push_back(entry("endless/e" + std::to_string(i) + ".png",
                                testsupport::md5Hex(std::string(100, 'a' + i)), 100));
    server.set("/update/project.manifest", manifest(entries));
    // The resource manager tries the failed files four more times, then gives up.
    auto failedFiveTimes = [](const Run& r) { return r.count("event->getEventCode():9") >= 5; };

    // The same run with the files missing, for the memory a run takes anyway.
    const Run clean = run("clean", failedFiveTimes);
    ASSERT_TRUE(clean.done) << "the missing files were not given up";
    server.clearRequests();

    Reply endless;
    endless.kind = Reply::Kind::Endless;
    for (int i = 0; i < kFiles; ++i)
        server.set("/update/endless/e" + std::to_string(i) + ".png", endless);
    const Run hostile = run("endless", failedFiveTimes);
    ASSERT_TRUE(hostile.done) << "the endless files were not given up";

    int fileRequests = 0;
    for (const auto& req : server.requests())
        fileRequests += req.path.rfind("/update/endless/", 0) == 0;
    EXPECT_EQ(fileRequests, kFiles * 5) << "the first try and four retries of each";
    EXPECT_EQ(hostile.count("not updated: response body larger than 100 bytes"),
              size_t(kFiles * 5));
    // What the server got out is the first read and the socket buffers, not the body.
    const uint64_t sent = server.endlessBytes();
    EXPECT_LT(sent, uint64_t(fileRequests) * (256u << 10))
        << sent << " bytes sent for " << fileRequests << " requests";
    EXPECT_LT(hostile.peakKb, clean.peakKb + 16 * 1024)
        << "peak " << hostile.peakKb << " kB against " << clean.peakKb << " kB";
    std::printf(
        "endless bodies: %d requests, %llu bytes sent (%.1f kB each), peak %ld kB "
        "(%ld kB with the files missing)\n",
        fileRequests, (unsigned long long)sent, sent / 1024.0 / fileRequests, hostile.peakKb,
        clean.peakKb);
    EXPECT_FALSE(fs::exists(dir.file("endless/Mivorra/endless"))) << "nothing was kept";
}

// A redirect is followed on the program's own server only: one to another server is refused
// (logged) and nothing is asked of that server.
TEST_F(HostileUpdateServer, RedirectsAreFollowedOnTheSameServerOnly) {
    const std::string extra = "an extra file";
    const std::string served =
        manifest({entry("extra.txt", testsupport::md5Hex(extra), extra.size())});
    server.set("/update/extra.txt", extra);
    elsewhere.set("/update/project.manifest", served);
    server.set("/update/moved.manifest", served);
    struct Case {
        const char* what;
        std::string location;
        bool followed;
    } cases[] = {
        {"same", "/update/moved.manifest", true},
        {"elsewhere", elsewhere.url("/update/project.manifest"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reply hop;
        hop.status = 302;
        hop.headers = {{"Location", c.location}};
        server.set("/update/project.manifest", hop);
        server.clearRequests();
        const Run r = run(c.what, [](const Run& seen) {
            return seen.count("event->getEventCode():8") > 0 ||
                   seen.count("event->getEventCode():1") > 0;
        });
        ASSERT_TRUE(r.done);
        if (c.followed) {
            EXPECT_EQ(r.count("event->getEventCode():8"), 1u) << "the update finished";
            EXPECT_EQ(server.count("/update/moved.manifest"), 1);
            EXPECT_TRUE(fs::exists(dir.file(std::string(c.what) + "/Mivorra/set-9.0.0/extra.txt")));
        } else {
            EXPECT_EQ(r.count("event->getEventCode():1"), 1u) << "the manifest was not had";
            EXPECT_GE(r.count("refused: another scheme, host or port"), 1u);
            EXPECT_EQ(server.count("/update/extra.txt"), 0);
            EXPECT_FALSE(
                fs::exists(dir.file(std::string(c.what) + "/Mivorra/set-9.0.0/extra.txt")));
        }
    }
    EXPECT_EQ(elsewhere.total(), 0) << "nothing was asked of the other server";
}

// Names that differ from the stored manifest's only by case are refused: on a folder that
// ignores case they would overwrite it.
TEST_F(HostileUpdateServer, AssetsNamedLikeTheStoredManifestInAnotherCaseAreRefused) {
    const std::string extra = "an extra file";
    const std::string evil = "{\"version\": \"99\", \"assets\": {}}";
    const char* names[] = {"Project.manifest", "PROJECT.MANIFEST", "project.MANIFEST"};
    std::vector<std::string> entries = {
        entry("extra.txt", testsupport::md5Hex(extra), extra.size())};
    for (const char* n : names) {
        entries.push_back(entry(n, testsupport::md5Hex(evil), evil.size()));
        server.set(std::string("/update/") + n, evil);
    }
    server.set("/update/project.manifest", manifest(entries));
    server.set("/update/extra.txt", extra);
    const Run r =
        run("case", [](const Run& seen) { return seen.count("event->getEventCode():8") > 0; });
    ASSERT_TRUE(r.done) << "the update did not finish";
    EXPECT_EQ(r.count("rejected: names the stored manifest"), std::size(names));
    for (const char* n : names) EXPECT_EQ(server.count(std::string("/update/") + n), 0) << n;
    std::vector<std::string> kept;
    for (const auto& e : fs::recursive_directory_iterator(dir.file("case/Mivorra")))
        if (e.is_regular_file())
            kept.push_back(fs::relative(e.path(), dir.file("case/Mivorra")).generic_string());
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"project.manifest", "set-9.0.0/extra.txt"}));
    const Value stored =
        engine::Files::valueFromJson(engine::Files::instance()
                                         .readString(dir.file("case/Mivorra/project.manifest"))
                                         .value_or(""));
    EXPECT_EQ(stored["version"].asString(), "9.0.0") << "the stored manifest is the updater's own";
}

}  // namespace
