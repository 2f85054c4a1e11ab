// The asset update and the publisher files as the program fetches them from a server named by
// --server: a more-games list that one run downloads is the list the next run shows, with the
// generated bundle (its manifest, its list) as the starting point.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "../support/LoopbackServer.h"
#include "../support/Md5.h"
#include "../support/TempDir.h"
#include "ProgramGame.h"

using engine::Value;
using namespace e2etest;

namespace {

// A missing file and an empty one both give an empty string, which SetUp takes as a sign that the
// assets were not generated.
std::string readAsset(const std::string& rel) {
    auto bytes = engine::Files::instance().readBytes(assetsDir() + "/" + rel);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// Adds the quotes without escaping anything, so it suits only text free of quotes and backslashes,
// such as asset keys and hex digests.
std::string inQuotes(const std::string& s) {
    return "\"" + s + "\"";
}

// A list of two games, drawn with the animations the bundle already has.
std::string servedList(const Value& shipped) {
    // Only the names and weights are new. The URL and link come from the shipped entries "0" and
    // "1", so the shipped list must have both for the pages to be drawn.
    std::string out = "<plist><dict>";
    const char* names[] = {"ServedFirst", "ServedSecond"};
    for (int i = 0; i < 2; ++i) {
        const Value& e = shipped[std::to_string(i)];
        // The weights come out as 90 for ServedFirst and 89 for ServedSecond.
        out += "<key>" + std::to_string(i) + "</key><dict><key>NAME</key><string>" +
               std::string(names[i]) + "</string><key>WEIGH</key><integer>" +
               std::to_string(90 - i) + "</integer><key>URL</key><string>" + e["URL"].asString() +
               "</string><key>LINK_ANDROID</key><string>" + e["LINK_ANDROID"].asString() +
               "</string><key>LINK_IOS</key><string>1</string>" + "</dict>";
    }
    return out + "</dict></plist>";
}

// Names of the more-games pages, in page order.
std::vector<std::string> pageNames(const Value& tree) {
    // Only radio buttons inside a MoreGamePanel count; those elsewhere in the tree are ignored. A
    // tree without such a panel gives an empty list.
    std::vector<std::string> names;
    for (const Value& panel :
         findAll(tree, [](const Value& n) { return isType(n, "MoreGamePanel"); }))
        for (const Value& b :
             findAll(panel, [](const Value& n) { return isType(n, "RadioButton"); }))
            names.push_back(b["name"].asString());
    return names;
}

// Matches anywhere in a line, so whatever the log puts before or after the text does not matter.
bool logged(Game& game, const std::string& text) {
    for (const std::string& l : game.logLines())
        if (l.find(text) != std::string::npos) return true;
    return false;
}

// The parameter is the window size as --size takes it, so the whole scenario runs once per screen
// shape.
class UpdateServer : public ::testing::TestWithParam<const char*> {
  protected:
    // A skip here also skips the test body, so a tree without the built program or the generated
    // assets does not count as a failure. A server without a port does.
    void SetUp() override {
        if (access(kProgram.c_str(), X_OK) != 0) GTEST_SKIP() << "program not built";
        if (readAsset("project.manifest").empty()) GTEST_SKIP() << "assets not generated";
        ASSERT_GT(server.port(), 0);
    }
    // Each call uses the same data folder and server. That is what ties the runs together: the
    // second one finds what the first one stored.
    Game start() {
        return Game({"--automation", "--size", GetParam(), "--seed", "2", "--lang", "en", "--data",
                     data.file("data"), "--assets", assetsDir(), "--server", server.url("")},
                    data.file("stderr.txt"));
    }
    testsupport::LoopbackServer server;
    testsupport::TempDir data;
};

// Serves an update in which only the list differs, lets a first run fetch it along with the
// publisher files, then starts a second run that must show the new list without fetching it again.
TEST_P(UpdateServer, AListDownloadedInOneRunIsTheListTheNextRunShows) {
    // The server's next version: the shipped manifest with the list changed.
    const Value shippedManifest = engine::Files::valueFromJson(readAsset("project.manifest"));
    const std::string shippedList = readAsset("Mivorra/moreGame720.plist");
    const std::vector<uint8_t> listBytes(shippedList.begin(), shippedList.end());
    const std::string list = servedList(engine::Files::valueFromPlistData(listBytes));
    std::string listKey, assets;
    // Rebuilds the asset table entry by entry. The other assets keep their shipped digest and
    // size, so the list is the one asset that differs from the bundle.
    for (const auto& [key, entry] : shippedManifest["assets"].asMap()) {
        std::string md5 = entry["md5"].asString();
        long long size = entry["size"].asInt64();
        // The file name has 17 characters, and this asks whether the key ends with it. The length
        // test comes first because a shorter key would make the subtraction wrap around and
        // compare throw.
        if (key.size() >= 17 && key.compare(key.size() - 17, 17, "moreGame720.plist") == 0) {
            listKey = key;
            // Digest and size have to describe exactly the text served under this key further
            // down, so list must not change after this point.
            md5 = testsupport::md5Hex(list);
            size = (long long)list.size();
        }
        assets += (assets.empty() ? "" : ", ") + inQuotes(key) + ": {\"md5\": " + inQuotes(md5) +
                  ", \"size\": " + std::to_string(size) + "}";
    }
    ASSERT_FALSE(listKey.empty()) << "the shipped manifest names no list";
    server.set("/update/version.manifest", "{\"version\": \"9.0.0\"}");
    server.set("/update/project.manifest",
               "{\"version\": \"9.0.0\", \"assets\": {" + assets + "}}");
    server.set("/update/" + listKey, list);
    // The fields are split by semicolons: the second turns up below as GMPlayPubKey and the fourth
    // as fanpageIDKey.
    server.set("/pubinfo.txt", "Served Studio;pub:Served Studio;servedpage;4242");
    server.set("/Mivorra.plist", "<plist><dict><key>isValid</key><true/></dict></plist>");

    std::vector<std::string> shippedNames;
    {
        // The inner block ends the first game before the second one opens the same data folder.
        Game game = start();
        ASSERT_TRUE(game.started());
        bool finished = false;
        // Game time moves as fast as it is asked to, but the download takes real time, hence the
        // sleep in each round. The limit is 300 rounds, or 30 s of game time and about 6 s of
        // sleeping.
        for (int i = 0; i < 300 && !finished; ++i) {
            game.advance(0.1);
            finished = logged(game, "event->getEventCode():8");
            if (!finished) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_TRUE(finished) << "the update did not finish";
        game.advance(4.0);  // past the loading scene: the home scene asks for the publisher files
        // This only waits until the request has reached the server; the answer still has to be
        // taken in by the frames that follow.
        for (int i = 0; i < 100 && server.count("/Mivorra.plist") == 0; ++i) {
            game.advance(0.1);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        for (int i = 0; i < 20; ++i) game.advance(0.1);  // the answers are polled per frame
        const Value prefs = game.prefs();
        EXPECT_EQ(prefs["GMPlayPubKey"].asString(), "pub:Served Studio");
        EXPECT_EQ(prefs["fanpageIDKey"].asString(), "4242");
        EXPECT_EQ(game.quit(), 0);
    }
    // Exactly one download of the list is allowed, while the publisher file may be asked for more
    // than once.
    EXPECT_EQ(server.count("/update/" + listKey), 1);
    EXPECT_GE(server.count("/pubinfo.txt"), 1);

    Game game = start();
    ASSERT_TRUE(game.started());
    game.advance(4.0);
    // Run by run the pages shown wear their weights down, so the order may change; the list
    // may not.
    std::vector<std::string> names = pageNames(game.tree());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"ServedFirst", "ServedSecond"}));
    // The server counts across both runs, so a total still at 1 means the second run fetched
    // nothing.
    EXPECT_EQ(server.count("/update/" + listKey), 1) << "the second run is up to date";
    EXPECT_EQ(game.quit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Screens, UpdateServer,
                         ::testing::Values("1334x616", "1334x750", "1334x1000"), [](const auto& c) {
                             std::string s = c.param;
                             return "h" + s.substr(s.find('x') + 1);
                         });

}  // namespace
