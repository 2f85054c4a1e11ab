// Hostile data met by the real program: downloaded pictures that claim or inflate to huge
// sizes, downloaded files outside the cross-promotion folder, screenshot paths that cannot or
// must not be written, blank and non-UTF-8 protocol lines and a hand-edited store.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../support/ArchiveBytes.h"
#include "../support/LoopbackServer.h"
#include "../support/Md5.h"
#include "../support/TempDir.h"
#include "ProgramGame.h"
#include "engine/files/Files.h"
#include "engine/scene/TextureArchive.h"

using engine::Value;
namespace fs = std::filesystem;

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Peak resident memory of a running process, in kB (0 when unknown).
long peakKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// A small, valid picture (as an archive, which the decoder knows by its bytes).
std::string smallPicture(int w, int h) {
    engine::DecodedImage img{w, h, std::vector<uint8_t>(size_t(w) * h * 4, 200)};
    const auto bytes = engine::encodeTextureArchive(img, nullptr);
    return std::string(bytes.begin(), bytes.end());
}

class Program : public e2etest::ProgramPipes {
  public:
    using ProgramPipes::ProgramPipes;
    // The answer line as it came, checked to be valid UTF-8 JSON.
    Value ask(const std::string& request, std::string* raw = nullptr) {
        EXPECT_TRUE(send(request));
        const std::string line = readLine();
        EXPECT_FALSE(line.empty()) << "no answer to " << request;
        EXPECT_TRUE(engine::Files::isValidUtf8(line)) << "answer to " << request << " is not UTF-8";
        if (raw) *raw = line;
        return engine::Files::valueFromJson(line, "answer");
    }
};

// World box of the first node of the tree that `match` accepts; empty when none does.
std::vector<float> boxOf(const Value& node, const std::function<bool(const Value&)>& match) {
    if (match(node)) {
        std::vector<float> box;
        for (const Value& v : node["box"].asVector()) box.push_back(v.asFloat());
        return box;
    }
    if (node.has("children"))
        for (const Value& c : node["children"].asVector())
            if (auto b = boxOf(c, match); !b.empty()) return b;
    return {};
}

auto named(const std::string& name) {
    return [name](const Value& n) { return n["name"].asString() == name; };
}
auto showing(const std::string& texture) {
    return [texture](const Value& n) { return n["texture"].asString() == texture; };
}

class HostileData : public ::testing::Test {
  protected:
    testsupport::TempDir dir;
    std::string data() const { return dir.file("data"); }
    std::vector<std::string> args(const std::string& dataDir) const {
        return {"--automation", "--seed", "5", "--start", "home", "--data", dataDir};
    }

    struct Home {
        Value tree;
        long peakKb = 0;
        std::string log;
    };
    // The home screen with the data folder as it is, and what the run cost.
    Home home(const std::string& dataDir) {
        Home h;
        Program p(args(dataDir), dir.file("stderr.txt"));
        EXPECT_TRUE(p.started());
        p.ask(R"({"op":"advance","seconds":5})");
        h.tree = p.ask(R"({"op":"tree"})")["scene"];
        h.peakKb = peakKb(p.pid());
        p.ask(R"({"op":"quit"})");
        EXPECT_EQ(p.wait(), 0);
        h.log = readAll(dir.file("stderr.txt"));
        return h;
    }
};

TEST_F(HostileData, DownloadedPicturesAreCappedSetAsideAndScopedToCrossPromotion) {
    const Home clean = home(dir.file("clean"));
    EXPECT_EQ(clean.log.find("cannot parse plist"), std::string::npos)
        << "a clean start logs no failed frame list";
    ASSERT_FALSE(boxOf(clean.tree, named("spNext")).empty());

    struct Planted {
        const char* file;  // below the data folder, as an update would leave it
        std::string bytes;
        std::function<bool(const Value&)> node;
        bool used;      // the picture shown is this file, not the shipped one
        bool setAside;  // renamed "<file>.bad"
    };
    const Planted cases[] = {
        // 33 bytes claiming 16384 x 16384: 1 GiB before inflating anything.
        {"Mivorra/ourgame_next.png", testsupport::archiveHeader(16384, 16384, std::string(1, '\0')),
         named("spNext"), false, true},
        // A well-formed archive of 8192 x 4096 pixels: 128 MiB from 130 kB.
        {"Mivorra/ourgame_back.png", testsupport::zeroArchive(8192, 4096), named("spBack"), false,
         true},
        // Replacing cross-promotion pictures is what updates are for.
        {"Mivorra/moregamex.png", smallPicture(10, 10), named("spClose"), true, false},
        // Anything else in the data folder never stands in for a shipped file.
        {"Home/Home/OUR_GAMES.png", smallPicture(10, 10), showing("Home/Home/OUR_GAMES.png"), false,
         false},
    };
    // As an update leaves them: a stored manifest in force that lists the downloads with their
    // md5, and the files in its set.
    testsupport::TempDir planted;
    auto bundled = engine::Files::instance().readString(e2etest::assetsDir() + "/project.manifest");
    ASSERT_TRUE(bundled);
    Value manifest = engine::Files::valueFromJson(*bundled);
    engine::ValueMap assets = manifest["assets"].asMap();
    for (const Planted& c : cases) {
        const std::string rel = c.file;
        if (rel.rfind("Mivorra/", 0) != 0) {
            planted.write(rel, c.bytes);
            continue;
        }
        planted.write("Mivorra/set-9.9.9/" + rel.substr(8), c.bytes);
        engine::ValueMap entry;
        entry["md5"] = Value(testsupport::md5Hex(c.bytes));
        entry["size"] = Value(int64_t(c.bytes.size()));
        assets[rel.substr(8)] = Value(entry);
    }
    std::string list;
    for (const auto& [rel, e] : assets)
        list += (list.empty() ? "\"" : ", \"") + rel + "\": {\"md5\": \"" + e["md5"].asString() +
                "\", \"size\": " + std::to_string(e["size"].asInt64()) + "}";
    planted.write("Mivorra/project.manifest",
                  "{\"version\": \"9.9.9\", \"assets\": {" + list + "}}");
    auto where = [&](const std::string& rel) {
        return rel.rfind("Mivorra/", 0) == 0 ? planted.file("Mivorra/set-9.9.9/" + rel.substr(8))
                                             : planted.file(rel);
    };

    const Home h = home(planted.path());
    for (const Planted& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<float> box = boxOf(h.tree, c.node), shipped = boxOf(clean.tree, c.node);
        ASSERT_EQ(box.size(), 4u);
        if (c.used)
            EXPECT_NE(box, shipped);
        else
            EXPECT_EQ(box, shipped) << "the shipped picture is shown";
        const std::string path = where(c.file);
        EXPECT_EQ(fs::exists(path + ".bad"), c.setAside);
        EXPECT_EQ(fs::exists(path), !c.setAside);
    }
    EXPECT_LT(h.peakKb, clean.peakKb + 64 * 1024)
        << "peak " << h.peakKb << " kB against " << clean.peakKb << " kB for a clean start";

    // Set aside for good: the next start does not meet them again.
    const Home again = home(planted.path());
    EXPECT_EQ(again.log.find("does not decode"), std::string::npos);
}

TEST_F(HostileData, ScreenshotsAreWrittenWhollyOrNotAtAllAndReplaceOnlyWhenAllowed) {
    const std::string outside = dir.write("outside.png", "keep me");
    const std::string asked = dir.write("asked.png", "replace me");
    const std::string inData = dir.file("data/mine.png");
    fs::create_directories(dir.file("data"));
    std::ofstream(inData) << "old frame";
    Program p(args(data()));
    ASSERT_TRUE(p.started());
    p.ask(R"({"op":"advance","seconds":1})");

    struct Shot {
        std::string path;
        bool replace;
        const char* error;  // in the error text; null: written
    };
    const Shot cases[] = {
        {"/dev/full", false, "not a regular file"},
        {"/dev/full", true, "not a regular file"},
        {outside, false, "it exists (add \"replace\":true to replace it)"},
        {asked, true, nullptr},
        {inData, false, nullptr},
        {dir.file("x.png\\u0000.txt"), false, "NUL"},
        {dir.file("missing-folder/x.png"), false, "No such file"},
    };
    for (const Shot& c : cases) {
        SCOPED_TRACE(c.path);
        const Value a = p.ask(R"({"op":"screenshot","path":")" + c.path + R"(","replace":)" +
                              (c.replace ? "true" : "false") + "}");
        EXPECT_EQ(a["ok"].asBool(), c.error == nullptr);
        if (c.error) {
            EXPECT_NE(a["error"].asString().find(c.error), std::string::npos)
                << a["error"].asString();
        }
    }
    EXPECT_EQ(readAll(outside), "keep me");
    EXPECT_EQ(readAll(asked).rfind("\x89PNG", 0), 0u);
    EXPECT_EQ(readAll(inData).rfind("\x89PNG", 0), 0u);
    EXPECT_FALSE(fs::exists(dir.file("x.png"))) << "not written under a shorter name";
    p.ask(R"({"op":"quit"})");
    EXPECT_EQ(p.wait(), 0);
    // Nothing half-written or temporary is left beside the targets.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"asked.png", "data", "outside.png"}));
    for (const auto& e : fs::directory_iterator("/dev"))
        EXPECT_NE(e.path().filename().string().rfind(".full.", 0), 0u) << e.path();

    // The flag follows the same rule and says why it failed in its exit status.
    Program flag({"--screenshot", outside, "--data", data()}, dir.file("flag.txt"));
    EXPECT_EQ(flag.wait(), 1);
    EXPECT_NE(readAll(dir.file("flag.txt")).find("add --replace to replace it"), std::string::npos);
    EXPECT_EQ(readAll(outside), "keep me");
    Program replace({"--screenshot", outside, "--replace", "--data", data()});
    EXPECT_EQ(replace.wait(), 0);
    EXPECT_EQ(readAll(outside).rfind("\x89PNG", 0), 0u);
}

TEST_F(HostileData, AFullDiskFailsTheScreenshotAndLeavesNoFile) {
    // A file-size limit makes every write past 16 kB fail as a full disk does (SIGXFSZ is
    // ignored, so the write returns an error); the limit and the disposition pass to the child.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    void (*savedSignal)(int) = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 16 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    auto protocol = std::make_unique<Program>(args(data()));
    auto flag = std::make_unique<Program>(
        std::vector<std::string>{"--screenshot", dir.file("flag.png"), "--after", "5", "--start",
                                 "home", "--data", dir.file("data2")});
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, savedSignal);

    ASSERT_TRUE(protocol->started());
    protocol->ask(R"({"op":"advance","seconds":5})");
    const Value a =
        protocol->ask(R"({"op":"screenshot","path":")" + dir.file("full.png") + R"("})");
    EXPECT_FALSE(a["ok"].asBool());
    EXPECT_NE(a["error"].asString().find("File too large"), std::string::npos)
        << a["error"].asString();
    protocol->ask(R"({"op":"quit"})");
    EXPECT_EQ(protocol->wait(), 0);
    EXPECT_EQ(flag->wait(), 1);
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_TRUE(e.is_directory()) << "left behind: " << e.path();
}

TEST_F(HostileData, EveryLineIsAnsweredInValidUtf8) {
    // A store edited by hand with bytes that are not UTF-8.
    dir.write("data/UserDefault.json",
              "{\"GMPlayPubKey\":{\"t\":\"s\",\"v\":\"pub\xff\xfe\xc0\xaf\"},"
              "\"k\xff\":{\"t\":\"i\",\"v\":1}}");
    Program p(args(data()));
    ASSERT_TRUE(p.started());
    for (const char* blank : {"", "   ", "\t", "\r"}) {
        const Value a = p.ask(blank);
        EXPECT_FALSE(a["ok"].asBool());
        EXPECT_EQ(a["error"].asString(), "empty request");
    }
    Value a = p.ask("{\"op\":\"fly\xff\xfe\"}");
    EXPECT_FALSE(a["ok"].asBool());
    EXPECT_EQ(a["error"].asString().rfind("malformed request", 0), 0u) << a["error"].asString();
    a = p.ask(R"({"op":"prefs"})");
    EXPECT_TRUE(a["ok"].asBool());
    p.ask(R"({"op":"log"})");
    p.ask(R"({"op":"quit"})");
    EXPECT_EQ(p.wait(), 0);
}

TEST_F(HostileData, PublisherTextThatIsNotUtf8IsStoredRepaired) {
    testsupport::LoopbackServer server;
    ASSERT_GT(server.port(), 0);
    server.set("/pubinfo.txt", "Store;pub\xff\xfe\xc0\xaf;page;42");
    Program p({"--automation", "--seed", "5", "--start", "home", "--data", data(), "--server",
               server.url("")});
    ASSERT_TRUE(p.started());
    p.ask(R"({"op":"advance","seconds":3})");  // the home scene asks for the publisher files
    for (int i = 0; i < 100 && server.count("/pubinfo.txt") == 0; ++i) {
        p.ask(R"({"op":"advance","seconds":0.1})");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (int i = 0; i < 20; ++i) p.ask(R"({"op":"advance","seconds":0.1})");
    EXPECT_EQ(p.ask(R"({"op":"prefs"})")["prefs"]["GMPlayPubKey"].asString(),
              "pub\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd")
        << "one U+FFFD per byte that is not UTF-8";
    p.ask(R"({"op":"quit"})");
    EXPECT_EQ(p.wait(), 0);
    const std::string store = readAll(dir.file("data/UserDefault.json"));
    EXPECT_NE(store.find("GMPlayPubKey"), std::string::npos);
    EXPECT_TRUE(engine::Files::isValidUtf8(store));
}

}  // namespace
