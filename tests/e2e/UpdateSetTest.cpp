// The asset update applied as one set, as the program meets it against a server named by
// --server: a run killed or abandoned while a file of the new version is still coming leaves
// the old set in force and the next run fetches only what is missing; downloads the manifest
// in force no longer vouches for are neither used nor kept; a downloaded list that does not
// load is set aside and fetched again.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../support/LoopbackServer.h"
#include "../support/Md5.h"
#include "../support/TempDir.h"
#include "ProgramGame.h"

using engine::Value;
using namespace e2etest;
using testsupport::Reply;
namespace fs = std::filesystem;

namespace {

std::string readAsset(const std::string& rel) {
    auto bytes = engine::Files::instance().readBytes(assetsDir() + "/" + rel);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

const char* const kList = "moreGame720.plist";
const char* const kJson = "Spine/newgame.json";
const char* const kAtlas = "Spine/newgame.atlas";

// A list of two games; the first is drawn with an animation the bundle does not have.
std::string newList() {
    std::string out = "<plist><dict>";
    const char* games[][3] = {{"ServedFirst", "newgame", "90"}, {"ServedSecond", "farm_fun", "89"}};
    for (int i = 0; i < 2; ++i)
        out += "<key>" + std::to_string(i) + "</key><dict><key>NAME</key><string>" + games[i][0] +
               "</string><key>WEIGH</key><integer>" + games[i][2] +
               "</integer><key>URL</key><string>" + games[i][1] +
               "</string><key>LINK_ANDROID</key><string>com.example.served" + std::to_string(i) +
               "</string><key>LINK_IOS</key><string>1</string></dict>";
    return out + "</dict></plist>";
}

std::set<std::string> shippedNames() {
    const std::string list = readAsset(std::string("Mivorra/") + kList);
    const Value root =
        engine::Files::valueFromPlistData(std::vector<uint8_t>(list.begin(), list.end()));
    std::set<std::string> names;
    for (const auto& [key, entry] : root.asMap()) names.insert(entry["NAME"].asString());
    return names;
}

// What the more-games panel shows: its pages' names and how many of them have an animation.
struct Panel {
    std::vector<std::string> names;
    size_t animations = 0;
    std::vector<float> closeBox;  // the close picture's world box
};
Panel panelOf(const Value& tree) {
    Panel p;
    for (const Value& panel :
         findAll(tree, [](const Value& n) { return isType(n, "MoreGamePanel"); })) {
        for (const Value& b :
             findAll(panel, [](const Value& n) { return isType(n, "RadioButton"); }))
            p.names.push_back(b["name"].asString());
        p.animations +=
            findAll(panel, [](const Value& n) { return n["name"].asString() == "saGame"; }).size();
        for (const Value& c :
             findAll(panel, [](const Value& n) { return n["name"].asString() == "spClose"; }))
            for (const Value& v : c["box"].asVector()) p.closeBox.push_back(v.asFloat());
    }
    std::sort(p.names.begin(), p.names.end());
    return p;
}

// Files of that name anywhere below `dir`.
int filesNamed(const std::string& dir, const std::string& name) {
    int n = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        n += it->path().filename() == name;
    return n;
}

class UpdateSets : public ::testing::Test {
  protected:
    void SetUp() override {
        if (access(kProgram.c_str(), X_OK) != 0) GTEST_SKIP() << "program not built";
        if (readAsset("project.manifest").empty()) GTEST_SKIP() << "assets not generated";
        ASSERT_GT(server.port(), 0);
        offline.stop();  // nothing listens there any more: every request is refused
    }

    // The server's version `version`: the shipped manifest with `files` changed or added and
    // `dropped` left out, each changed file served as `replies` says (else as it is).
    void publish(const std::string& version, const std::map<std::string, std::string>& files,
                 const std::map<std::string, Reply>& replies = {},
                 const std::set<std::string>& dropped = {}) {
        std::map<std::string, std::pair<std::string, long long>> assets;
        const Value shipped = engine::Files::valueFromJson(readAsset("project.manifest"));
        for (const auto& [key, e] : shipped["assets"].asMap())
            if (!dropped.count(key)) assets[key] = {e["md5"].asString(), e["size"].asInt64()};
        for (const auto& [path, body] : files) {
            assets[path] = {testsupport::md5Hex(body), (long long)body.size()};
            auto r = replies.find(path);
            server.set("/update/" + path, r == replies.end() ? Reply(200, body) : r->second);
        }
        std::string list;
        for (const auto& [key, a] : assets)
            list += (list.empty() ? "\"" : ", \"") + key + "\": {\"md5\": \"" + a.first +
                    "\", \"size\": " + std::to_string(a.second) + "}";
        server.set("/update/version.manifest", "{\"version\": \"" + version + "\"}");
        server.set("/update/project.manifest",
                   "{\"version\": \"" + version + "\", \"assets\": {" + list + "}}");
    }
    std::map<std::string, std::string> newSet() const {
        return {{kList, newList()},
                {kJson, readAsset("Mivorra/Spine/dino_world.json")},
                {kAtlas, readAsset("Mivorra/Spine/dino_world.atlas")}};
    }

    Game start(bool online, const std::string& assets = "") {
        log.clear();
        return Game({"--automation", "--seed", "2", "--lang", "en", "--data", data(), "--assets",
                     assets.empty() ? assetsDir() : assets, "--server",
                     online ? server.url("") : offline.url("")},
                    dir.file("stderr.txt"));
    }
    std::string data() const { return dir.file("data"); }
    // Log lines containing `text` so far in this run.
    int seen(Game& game, const std::string& text) {
        for (std::string& l : game.logLines()) log.push_back(std::move(l));
        return int(std::count_if(log.begin(), log.end(), [&](const std::string& l) {
            return l.find(text) != std::string::npos;
        }));
    }
    // Moves the game on (the transfers are polled per frame) until `done`, bounded.
    template <typename Done>
    bool until(Game& game, Done done, int tries = 300) {
        for (int i = 0; i < tries; ++i) {
            if (done()) return true;
            game.advance(0.1);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return done();
    }
    bool finished(Game& game) {
        return until(game, [&] { return seen(game, "event->getEventCode():8") > 0; });
    }
    Panel home(Game& game) {
        game.advance(5.0);  // past the loading scene
        return panelOf(game.tree());
    }
    void expectShippedList(const Panel& p) {
        const std::set<std::string> shipped = shippedNames();
        EXPECT_GT(p.names.size(), 0u) << "an empty panel";
        for (const std::string& n : p.names) EXPECT_TRUE(shipped.count(n)) << n;
        EXPECT_EQ(p.animations, p.names.size()) << "a page without its animation";
    }
    void expectNewList(const Panel& p) {
        EXPECT_EQ(p.names, (std::vector<std::string>{"ServedFirst", "ServedSecond"}));
        EXPECT_EQ(p.animations, 2u);
    }

    testsupport::LoopbackServer server, offline;
    testsupport::TempDir dir;
    std::vector<std::string> log;
};

TEST_F(UpdateSets, AnInterruptedOrAbandonedRunLeavesTheOldSetAndTheNextRunFetchesOnlyTheRest) {
    struct Case {
        const char* name;
        int signal;       // 0: the run gives up (the atlas fails five times)
        bool jsonInTime;  // the skeleton's json arrives before the end, else it drips too
    };
    const Case cases[] = {
        {"SIGKILL, the list in, the skeleton dripping", SIGKILL, false},
        {"SIGKILL, the list and the json in, the atlas dripping", SIGKILL, true},
        {"SIGTERM, the list in, the skeleton dripping", SIGTERM, false},
        {"SIGTERM, the list and the json in, the atlas dripping", SIGTERM, true},
        {"the atlas fails until the run gives up", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(data());
        server.clearRequests();
        const Reply drip(200, newSet()[kAtlas], Reply::Kind::Drip);
        std::map<std::string, Reply> replies = {{kAtlas, c.signal ? drip : Reply(500, "down")}};
        if (!c.jsonInTime) replies[kJson] = Reply(200, newSet()[kJson], Reply::Kind::Drip);
        publish("9.0.0", newSet(), replies);
        {
            Game game = start(true);
            ASSERT_TRUE(game.started());
            const int landed = c.jsonInTime ? 2 : 1;
            ASSERT_TRUE(until(game, [&] {
                return seen(game, "event->getEventCode():6") >= landed &&
                       server.count(std::string("/update/") + kAtlas) > 0;
            }));
            if (c.signal) {
                until(
                    game, [] { return false; }, 5);  // a few bytes of the drip come in
                EXPECT_NE(game.kill(c.signal), -1) << "still running";
            } else {
                EXPECT_TRUE(
                    until(game, [&] { return seen(game, "event->getEventCode():9") >= 5; }));
                EXPECT_EQ(game.quit(), 0);
            }
        }
        {
            Game game = start(false);
            ASSERT_TRUE(game.started());
            expectShippedList(home(game));
            EXPECT_EQ(game.quit(), 0);
        }
        // Online again: what the interrupted run verified is kept.
        server.clearRequests();
        publish("9.0.0", newSet());
        {
            Game game = start(true);
            ASSERT_TRUE(game.started());
            EXPECT_TRUE(finished(game));
            EXPECT_EQ(game.quit(), 0);
        }
        EXPECT_EQ(server.count(std::string("/update/") + kList), 0);
        EXPECT_EQ(server.count(std::string("/update/") + kJson), c.jsonInTime ? 0 : 1);
        EXPECT_EQ(server.count(std::string("/update/") + kAtlas), 1);
        Game game = start(false);
        ASSERT_TRUE(game.started());
        expectNewList(home(game));
        EXPECT_EQ(game.quit(), 0);
    }
}

TEST_F(UpdateSets, DownloadsTheManifestInForceNoLongerListsAreNotUsedAndAreRemoved) {
    // The shipped close picture's place, and a smaller picture to stand in for it.
    Panel clean;
    {
        Game game = start(false);
        ASSERT_TRUE(game.started());
        clean = home(game);
        EXPECT_EQ(game.quit(), 0);
    }
    ASSERT_EQ(clean.closeBox.size(), 4u);
    std::map<std::string, std::string> files = newSet();
    files["moregamex.png"] = readAsset("Mivorra/ourgame_back.png");

    // A bundle newer than the stored manifest: the game was upgraded since the download.
    testsupport::TempDir upgraded;
    for (const auto& e : fs::directory_iterator(assetsDir()))
        if (e.path().filename() != "project.manifest")
            fs::create_symlink(e.path(), upgraded.file(e.path().filename()));
    std::string manifest = readAsset("project.manifest");
    const size_t at = manifest.find("\"version\"");
    ASSERT_NE(at, std::string::npos);
    manifest.replace(at, manifest.find('}', at) - at, "\"version\": \"99.0.0\"\n");
    upgraded.write("project.manifest", manifest);

    struct Case {
        const char* name;
        bool dropInNewVersion;  // else: start with the upgraded bundle
    };
    for (const Case& c : {Case{"a newer manifest drops the picture and the list", true},
                          Case{"the bundle is newer than the stored manifest", false}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(data());
        publish("9.0.0", files);
        {
            Game game = start(true);
            ASSERT_TRUE(game.started());
            ASSERT_TRUE(finished(game));
            EXPECT_EQ(game.quit(), 0);
        }
        {
            Game game = start(false);  // the download is in use
            ASSERT_TRUE(game.started());
            const Panel p = home(game);
            expectNewList(p);
            EXPECT_NE(p.closeBox, clean.closeBox);
            EXPECT_EQ(game.quit(), 0);
        }
        if (c.dropInNewVersion) {
            publish("9.0.1", {}, {}, {"moregamex.png", kList});
            Game game = start(true);
            ASSERT_TRUE(game.started());
            EXPECT_TRUE(finished(game));
            EXPECT_EQ(game.quit(), 0);
        }
        Game game = start(false, c.dropInNewVersion ? "" : upgraded.path());
        ASSERT_TRUE(game.started());
        const Panel p = home(game);
        EXPECT_EQ(p.closeBox, clean.closeBox) << "the shipped close picture";
        expectShippedList(p);
        if (!c.dropInNewVersion) {
            EXPECT_EQ(seen(game, "is older than the bundle (99.0.0)"), 1);
        }
        EXPECT_EQ(game.quit(), 0);
        EXPECT_EQ(filesNamed(data() + "/Mivorra", "moregamex.png"), 0) << "not removed";
        EXPECT_EQ(filesNamed(data() + "/Mivorra", kList), 0) << "not removed";
    }
}

TEST_F(UpdateSets, ADownloadedListThatIsNoListIsSetAsideAndFetchedAgain) {
    const std::string notAList = "{\"this is\": \"not a property list\"}";
    publish("9.0.0", {{kList, notAList}});
    {
        Game game = start(true);
        ASSERT_TRUE(game.started());
        ASSERT_TRUE(finished(game));
        expectShippedList(home(game));  // at once, in the run that met it
        EXPECT_EQ(game.quit(), 0);
    }
    EXPECT_EQ(filesNamed(data() + "/Mivorra", std::string(kList) + ".bad"), 1);
    EXPECT_EQ(filesNamed(data() + "/Mivorra", kList), 0);
    EXPECT_EQ(server.count(std::string("/update/") + kList), 1);

    // The next check fetches it again.
    Game game = start(true);
    ASSERT_TRUE(game.started());
    EXPECT_TRUE(finished(game));
    EXPECT_EQ(server.count(std::string("/update/") + kList), 2);
    EXPECT_EQ(seen(game, "event->getEventCode():4"), 0) << "not up to date while a file is missing";
    EXPECT_EQ(game.quit(), 0);
}

}  // namespace
