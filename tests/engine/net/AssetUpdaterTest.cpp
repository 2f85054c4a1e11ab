/*
 * Runs AssetUpdater against a loopback server and a temporary folder tree, and checks events,
 * requests and files on disk. A test writes the bundled manifest, sets what the server answers,
 * makes an updater and polls the client until the run has an outcome. The updater compares
 * versions first, then fetches the files whose content differs into a folder named set- plus the
 * version, which comes into force once the whole run succeeds. The tests cover that path, failed
 * and retried downloads, names that must be refused, leftovers of interrupted runs and an updater
 * released from its own listener.
 */
#include "engine/net/AssetUpdater.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "NetTestUtil.h"
#include "engine/files/Files.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/Md5.h"

namespace fs = std::filesystem;
using engine::AssetUpdateEvent;
using engine::AssetUpdater;
using engine::HttpClient;
using engine::RefPtr;
using testsupport::LoopbackServer;
using testsupport::Reply;

namespace {

using testsupport::md5Hex;

std::string lowerText(std::string s) {
    // tolower is undefined for negative values, which a plain char can hold, hence the cast.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    // A file that can't be opened gives empty text, so a comparison with expected content fails
    // instead of throwing.
    ss << in.rdbuf();
    return ss.str();
}

void writeText(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// One "assets" entry: the key is written into the JSON as given (so tests can use escapes).
struct Entry {
    // Not escaped here: the C++ literal "dir\\\\win.txt" puts two backslashes into the JSON, which
    // the parser reads as one.
    std::string jsonKey;
    std::string md5;
    long size;
};

// No entries give "{}", still a valid object, which tests use for a bundle that lists nothing.
std::string assetsJson(const std::vector<Entry>& entries) {
    std::string s = "{";
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i) s += ",";
        s += "\"" + entries[i].jsonKey + "\":{\"md5\":\"" + entries[i].md5 +
             "\",\"size\":" + std::to_string(entries[i].size) + "}";
    }
    return s + "}";
}

// Entries whose content is known: md5 and size of that content.
std::vector<Entry> filesOf(const std::map<std::string, std::string>& files) {
    std::vector<Entry> out;
    for (const auto& [path, content] : files)
        out.push_back({path, md5Hex(content), static_cast<long>(content.size())});
    return out;
}

// The codes that end a run. waitForOutcome stops on them, so an outcome left out of this list
// would make it wait until its time limit. A failed single file (ERROR_UPDATING) is not among
// them, because the run goes on to UPDATE_FAILED.
bool isTerminal(int code) {
    return code == AssetUpdateEvent::ERROR_NO_LOCAL_MANIFEST ||
           code == AssetUpdateEvent::ERROR_DOWNLOAD_MANIFEST ||
           code == AssetUpdateEvent::ERROR_PARSE_MANIFEST ||
           code == AssetUpdateEvent::ALREADY_UP_TO_DATE ||
           code == AssetUpdateEvent::UPDATE_FINISHED || code == AssetUpdateEvent::UPDATE_FAILED;
}

// Lays out one temporary root per test: bundle stands for the shipped files, storage for what the
// updater writes, and outside for a place it must leave alone.
class AssetUpdaterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(server.port(), 0);
        char tmpl[] = "/tmp/ap-net-updater-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        root = tmpl;
        bundle = root / "bundle";
        storage = root / "data" / "Mivorra";
        outside = root / "outside";
        // storage is left uncreated on purpose, so a test can check that a run which stops early
        // has written nothing.
        fs::create_directories(bundle);
        fs::create_directories(outside);
    }
    void TearDown() override { fs::remove_all(root); }

    // The three addresses point at this test's server, whose port is known only at run time, so
    // the manifest can't be a constant.
    std::string manifestJson(const std::string& version, const std::vector<Entry>& assets) {
        return "{\"version\":\"" + version + "\",\"packageUrl\":\"" + server.url("/pkg/") +
               "\",\"remoteManifestUrl\":\"" + server.url("/project.manifest") +
               "\",\"remoteVersionUrl\":\"" + server.url("/version.manifest") +
               "\",\"assets\":" + assetsJson(assets) + "}";
    }
    void writeBundle(const std::string& version, const std::vector<Entry>& assets) {
        writeText(bundle / "project.manifest", manifestJson(version, assets));
    }
    // What an earlier run that finished leaves: the stored manifest and its set.
    void plantLive(const std::string& version, const std::map<std::string, std::string>& files) {
        // The version in the stored manifest and the folder name have to agree: 1.5.0 goes with
        // set-1.5.0.
        writeText(storage / "project.manifest", manifestJson(version, filesOf(files)));
        for (const auto& [path, content] : files)
            writeText(storage / ("set-" + version) / path, content);
    }
    static fs::path live(const RefPtr<AssetUpdater>& u) { return u->liveFolder(); }
    // The server's side of a release: version file, manifest and the files themselves.
    void publish(const std::string& version, const std::map<std::string, std::string>& files) {
        server.set("/version.manifest", "{\"version\":\"" + version + "\"}");
        // md5 and size are taken from the very content that is served, so downloads verify unless
        // a test replaces an answer afterwards.
        server.set("/project.manifest", manifestJson(version, filesOf(files)));
        for (const auto& [path, content] : files) server.set("/pkg/" + path, content);
    }

    // Each call reads the manifests from disk again, so a second updater in the same test plays
    // the part of the next program start.
    RefPtr<AssetUpdater> makeUpdater() {
        auto lookup = [this](const std::string& name) -> std::string {
            fs::path p = bundle / name;
            // An empty string tells the updater that the bundle has no such file.
            return fs::exists(p) ? p.string() : std::string();
        };
        auto u = AssetUpdater::create("project.manifest", storage.string() + "/", lookup, &client);
        u->setEventListener([this](const AssetUpdateEvent& e) { events.push_back(e); });
        return u;
    }

    // Waits (bounded) for the run's outcome, then lets the client go quiet.
    void waitForOutcome() {
        // Only events added from here on count, so the outcome of an earlier run in the same test
        // does not end this wait at once.
        size_t from = events.size();
        nettest::pollUntil(client, [&] {
            for (size_t i = from; i < events.size(); ++i)
                if (isTerminal(events[i].code)) return true;
            return false;
        });
        // Polling on after the outcome lets late events arrive, which gives the checks for exactly
        // one outcome their meaning.
        nettest::pollIdle(client);
    }
    void run(const RefPtr<AssetUpdater>& u) {
        u->update();
        waitForOutcome();
    }

    int countOf(int code) const {
        int n = 0;
        for (const auto& e : events) n += e.code == code;
        return n;
    }
    // Ids come in order of arrival, which depends on the transfers; tests expecting several sort
    // them first.
    std::vector<std::string> idsOf(int code) const {
        std::vector<std::string> ids;
        for (const auto& e : events)
            if (e.code == code) ids.push_back(e.assetId);
        return ids;
    }
    int packageRequests() const {
        int n = 0;
        // rfind with position 0 can match only at the start, so this counts the paths that begin
        // with /pkg/.
        for (const auto& r : server.requests()) n += r.path.rfind("/pkg/", 0) == 0;
        return n;
    }
    // Lists files relative to dir, sorted so that they compare with a literal list. A folder that
    // does not exist counts as empty. A link to a folder is neither listed nor entered, since the
    // iterator does not follow such links by default.
    std::vector<std::string> filesBelow(const fs::path& dir) const {
        std::vector<std::string> out;
        if (!fs::exists(dir)) return out;
        for (auto& e : fs::recursive_directory_iterator(dir))
            if (!e.is_directory()) out.push_back(fs::relative(e.path(), dir).string());
        std::sort(out.begin(), out.end());
        return out;
    }

    // Declared before client and therefore destroyed after it, so the server outlasts the client's
    // connections.
    LoopbackServer server;
    HttpClient client;
    nettest::LogCapture logs;
    std::vector<AssetUpdateEvent> events;
    fs::path root, bundle, storage, outside;
};

TEST_F(AssetUpdaterTest, UpToDateEndsWithOneOutcomeAndNoDownload) {
    writeBundle("1.0.0", filesOf({{"moreGame720.plist", "list"}}));
    publish("1.0.0", {{"moreGame720.plist", "list"}});
    auto u = makeUpdater();
    ASSERT_TRUE(u->isLocalManifestLoaded());
    run(u);
    EXPECT_EQ(countOf(AssetUpdateEvent::ALREADY_UP_TO_DATE), 1);
    // Counts every terminal code, so a second outcome of a different kind would show up as well.
    int outcomes = 0;
    for (const auto& e : events) outcomes += isTerminal(e.code);
    EXPECT_EQ(outcomes, 1);
    EXPECT_EQ(server.count("/version.manifest"), 1);
    EXPECT_EQ(server.count("/project.manifest"), 0);
    EXPECT_EQ(packageRequests(), 0);
    EXPECT_EQ(u->state(), AssetUpdater::State::UpToDate);
    // Progress reports of the version file carry the updater's own id.
    for (const auto& e : events) {
        if (e.code == AssetUpdateEvent::UPDATE_PROGRESSION) {
            EXPECT_EQ(e.assetId, AssetUpdater::VERSION_ID);
        }
    }
}

// Follows one installation through three versions: from the bundle to 1.1.0, a restart that finds
// nothing to do, then 1.2.0 built on the downloaded set.
TEST_F(AssetUpdaterTest, NewVersionDownloadsOnlyChangedFilesAndIsRememberedAfterwards) {
    writeBundle("1.0.0", filesOf({{"moreGame720.plist", "list v1"},
                                  {"icons/cat.png", "cat v1"},
                                  {"icons/dog.png", "dog v1"}}));
    publish("1.1.0", {{"moreGame720.plist", "list v2"},
                      {"icons/cat.png", "cat v1"},
                      {"icons/dog.png", "dog v1"},
                      {"anim/new file.json", "new"}});
    auto u = makeUpdater();
    run(u);

    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().code, AssetUpdateEvent::UPDATE_FINISHED);
    EXPECT_EQ(countOf(AssetUpdateEvent::UPDATE_FINISHED), 1);
    EXPECT_EQ(countOf(AssetUpdateEvent::NEW_VERSION_FOUND), 1);
    auto updated = idsOf(AssetUpdateEvent::ASSET_UPDATED);
    std::sort(updated.begin(), updated.end());
    // cat.png and dog.png have the md5 the bundle already lists; the changed list and the new file
    // remain, hence two requests.
    EXPECT_EQ(updated, (std::vector<std::string>{"anim/new file.json", "moreGame720.plist"}));
    EXPECT_EQ(packageRequests(), 2);
    // The space is escaped in the request only; the event id and the file on disk keep it as it
    // is.
    EXPECT_EQ(server.count("/pkg/anim/new%20file.json"), 1);
    // The trailing slash matters: as paths, "set-1.1.0/" and "set-1.1.0" compare unequal.
    EXPECT_EQ(live(u), storage / "set-1.1.0/");
    EXPECT_EQ(readText(live(u) / "moreGame720.plist"), "list v2");
    EXPECT_EQ(readText(live(u) / "anim/new file.json"), "new");
    EXPECT_FALSE(fs::exists(live(u) / "icons/cat.png"));  // unchanged: the bundled one serves
    // Reports whose id starts with '@' are passed over, so the value kept is the last one given
    // for an asset.
    float lastPercent = -1;
    for (const auto& e : events)
        if (e.code == AssetUpdateEvent::UPDATE_PROGRESSION && e.assetId[0] != '@')
            lastPercent = e.percent;
    EXPECT_FLOAT_EQ(lastPercent, 100.0f);
    // An exact listing also shows that no temporary file stayed behind.
    EXPECT_EQ(filesBelow(storage),
              (std::vector<std::string>{"project.manifest", "set-1.1.0/anim/new file.json",
                                        "set-1.1.0/moreGame720.plist"}));

    // The next start knows it has 1.1.0: up to date, nothing fetched but the version file.
    events.clear();
    server.clearRequests();
    auto again = makeUpdater();
    // Known before any update call: the stored manifest is read on creation and wins over the
    // bundle's 1.0.0.
    EXPECT_EQ(again->currentVersion(), "1.1.0");
    run(again);
    EXPECT_EQ(countOf(AssetUpdateEvent::ALREADY_UP_TO_DATE), 1);
    EXPECT_EQ(packageRequests(), 0);

    // And 1.2.0 changes one file relative to what was downloaded.
    events.clear();
    server.clearRequests();
    // Compared with 1.1.0 only dog.png has other content. The new set holds it and the two files
    // carried over, while cat.png still comes from the bundle.
    publish("1.2.0", {{"moreGame720.plist", "list v2"},
                      {"icons/cat.png", "cat v1"},
                      {"icons/dog.png", "dog v3"},
                      {"anim/new file.json", "new"}});
    run(again);
    EXPECT_EQ(idsOf(AssetUpdateEvent::ASSET_UPDATED), std::vector<std::string>{"icons/dog.png"});
    EXPECT_EQ(packageRequests(), 1);
    EXPECT_EQ(readText(live(again) / "icons/dog.png"), "dog v3");
    // The files that stayed the same were taken over into the new set; the old set is gone.
    EXPECT_EQ(filesBelow(storage),
              (std::vector<std::string>{"project.manifest", "set-1.2.0/anim/new file.json",
                                        "set-1.2.0/icons/dog.png", "set-1.2.0/moreGame720.plist"}));
}

// Each case spoils the only file of 2.0.0 in a different way while 1.5.0 is in force. The old set
// has to stay in use untouched, and once the server answers properly the same updater has to reach
// 2.0.0.
TEST_F(AssetUpdaterTest, BadDownloadsKeepTheOldFileAndCanBeRetried) {
    struct Case {
        const char* name;
        std::string manifestMd5;
        long manifestSize;
        Reply reply;
    };
    const std::string good = "list v2";
    Reply evil;
    evil.body = "list v9";  // same size, other bytes
    Reply right;
    right.body = good;
    Reply missing;
    missing.status = 404;
    Reply dropped;
    dropped.kind = Reply::Kind::Drop;
    Reply longer;
    longer.body = good + std::string(100000, 'x');
    Reply endless;
    endless.kind = Reply::Kind::Endless;
    // In the size case the md5 is right, so the declared 999 against the real 7 bytes is the sole
    // reason to refuse it.
    std::vector<Case> cases = {
        {"md5 mismatch", md5Hex(good), static_cast<long>(good.size()), evil},
        {"size mismatch", md5Hex(good), 999, right},
        {"not found", md5Hex(good), static_cast<long>(good.size()), missing},
        {"dropped", md5Hex(good), static_cast<long>(good.size()), dropped},
        {"longer than declared", md5Hex(good), static_cast<long>(good.size()), longer},
        {"endless", md5Hex(good), static_cast<long>(good.size()), endless},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from an empty storage folder, or the 2.0.0 set finished by the case
        // before would leave nothing to download.
        fs::remove_all(storage);
        events.clear();
        // BUNDLED, OLD and the served text all differ, so the content read back tells which copy
        // is in use.
        writeBundle("1.0.0", filesOf({{"moreGame720.plist", "BUNDLED"}}));
        plantLive("1.5.0", {{"moreGame720.plist", "OLD"}});
        server.set("/version.manifest", "{\"version\":\"2.0.0\"}");
        server.set("/project.manifest",
                   manifestJson("2.0.0", {{"moreGame720.plist", c.manifestMd5, c.manifestSize}}));
        server.set("/pkg/moreGame720.plist", c.reply);

        auto u = makeUpdater();
        run(u);
        // The run fails once as a whole, while ERROR_UPDATING names the file that caused it.
        EXPECT_EQ(countOf(AssetUpdateEvent::UPDATE_FAILED), 1);
        EXPECT_EQ(countOf(AssetUpdateEvent::UPDATE_FINISHED), 0);
        EXPECT_EQ(idsOf(AssetUpdateEvent::ERROR_UPDATING),
                  std::vector<std::string>{"moreGame720.plist"});
        EXPECT_EQ(readText(live(u) / "moreGame720.plist"), "OLD");
        EXPECT_EQ(u->failedAssets(), std::vector<std::string>{"moreGame720.plist"});
        // No temporary file is left behind, and the version is not claimed.
        EXPECT_EQ(filesBelow(storage),
                  (std::vector<std::string>{"project.manifest", "set-1.5.0/moreGame720.plist"}));
        EXPECT_EQ(u->currentVersion(), "1.5.0");
        // Read no further than the declared size: the transfer stops at once (what the server
        // got out is the first read and the socket buffers).
        if (c.reply.body.size() > good.size() || c.reply.kind == Reply::Kind::Endless) {
            // The limit in the log message is the size from the manifest, 7 bytes here, not a
            // fixed maximum.
            EXPECT_TRUE(logs.contains("larger than " + std::to_string(good.size())));
        }
        // 512 << 10 is 524,288 bytes, room enough for buffering but a bound that a transfer left
        // running would pass.
        EXPECT_LT(server.endlessBytes(), 512u << 10);

        // The server is mended: the retry replaces the file and finishes the run.
        server.set("/project.manifest",
                   manifestJson("2.0.0", filesOf({{"moreGame720.plist", good}})));
        server.set("/pkg/moreGame720.plist", good);
        if (c.manifestSize == 999) {
            // The stale manifest of this run still says 999; a new run reads the mended one.
            run(u);
        } else {
            // Works from the manifest the failed run already holds. In these cases it gives the
            // same md5 and size as the mended one, so the retry can succeed.
            u->downloadFailedAssets();
            waitForOutcome();
        }
        EXPECT_EQ(events.back().code, AssetUpdateEvent::UPDATE_FINISHED);
        EXPECT_EQ(readText(live(u) / "moreGame720.plist"), good);
        EXPECT_EQ(u->currentVersion(), "2.0.0");
        EXPECT_FALSE(fs::exists(storage / "set-1.5.0")) << "the old set is removed";
    }
}

// Twelve entries are offered. Ten names are refused, each with its own ERROR_UPDATING, while
// good.txt and link/evil.txt are stored inside the set.
TEST_F(AssetUpdaterTest, UnsafePathsWriteNothingOutsideTheStorageFolder) {
    fs::create_directories(storage);
    // Links planted where the updater writes: a folder of the storage, and the very folder the
    // new version is staged in. Neither is followed.
    fs::create_symlink(outside, storage / "link");
    fs::create_directory_symlink(outside, storage / "set-2.0.0");
    std::string absolute = (outside / "abs.txt").string();
    const std::string body = "payload";
    const std::string sum = md5Hex(body);
    const long size = static_cast<long>(body.size());
    // The three spellings of project.manifest would be a single file on a file system that ignores
    // case, so each of them is refused, not just the exact one.
    std::vector<Entry> assets = {
        {"../escape.txt", sum, size},    {"icons/../../escape2.txt", sum, size},
        {absolute, sum, size},           {"", sum, size},
        {"dir\\\\win.txt", sum, size},   {"nul\\u0000.txt", sum, size},
        {"a//b.txt", sum, size},         {"link/evil.txt", sum, size},
        {"project.manifest", sum, size}, {"good.txt", sum, size},
        {"Project.manifest", sum, size}, {"PROJECT.MANIFEST", sum, size},
    };
    // The bundle lists nothing, so every remote entry counts as new and none is skipped as
    // unchanged.
    writeBundle("1.0.0", {});
    server.set("/version.manifest", "{\"version\":\"2.0.0\"}");
    server.set("/project.manifest", manifestJson("2.0.0", assets));
    // Serve the payload wherever a careless client might look for it.
    for (const char* p : {"/pkg/../escape.txt", "/escape.txt", "/escape2.txt", "/pkg/escape2.txt",
                          "/pkg/link/evil.txt", "/pkg/good.txt", "/pkg/project.manifest",
                          "/pkg/Project.manifest", "/pkg/PROJECT.MANIFEST"})
        server.set(p, body);

    auto u = makeUpdater();
    run(u);

    EXPECT_TRUE(filesBelow(outside).empty());
    EXPECT_FALSE(fs::exists(root / "escape.txt"));
    EXPECT_FALSE(fs::exists(root / "data" / "escape.txt"));
    EXPECT_FALSE(fs::exists(root / "data" / "escape2.txt"));
    EXPECT_EQ(readText(storage / "set-2.0.0/good.txt"), body);
    // The link planted under the set's name has been replaced by a real folder; writing through it
    // would have put good.txt into outside.
    EXPECT_FALSE(fs::is_symlink(storage / "set-2.0.0"));
    auto rejected = idsOf(AssetUpdateEvent::ERROR_UPDATING);
    std::sort(rejected.begin(), rejected.end());
    // Ids appear as parsed, not as escaped in the JSON. The length 8 is needed for the name with a
    // NUL, because a plain literal would end after "nul". Both lists are sorted, so the order of
    // refusal does not matter.
    std::vector<std::string> expected = {"",
                                         "../escape.txt",
                                         "a//b.txt",
                                         "dir\\win.txt",
                                         "icons/../../escape2.txt",
                                         std::string("nul\0.txt", 8),
                                         "project.manifest",
                                         "Project.manifest",
                                         "PROJECT.MANIFEST",
                                         absolute};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(rejected, expected);
    // A refused name must not cause a request either, so the paths the server saw are checked as
    // well as the files.
    for (const auto& r : server.requests()) {
        EXPECT_EQ(r.path.find(".."), std::string::npos) << r.path;
        EXPECT_NE(lowerText(r.path), "/pkg/project.manifest");
    }
    // The stored manifest is the updater's own, not the payload.
    EXPECT_NE(readText(storage / "project.manifest"), body);
    // The planted link was removed at start, so "link/evil.txt" lands inside the set.
    for (const auto& f : filesBelow(storage))
        EXPECT_TRUE(f == "set-2.0.0/good.txt" || f == "set-2.0.0/link/evil.txt" ||
                    f == "project.manifest")
            << f;
    EXPECT_TRUE(logs.contains("rejected"));
}

// Calls the name check directly, without a server or a run. Relative names with forward slashes
// and valid UTF-8 pass; empty, absolute, dotted, control-character and overlong names do not.
TEST_F(AssetUpdaterTest, PathRulesForRemoteNames) {
    struct Case {
        std::string path;
        bool safe;
    };
    const std::vector<Case> cases = {
        {"moreGame720.plist", true},
        {"icons/cat.png", true},
        {"Bilder/Kätzchen.png", true},
        {"", false},
        {"/etc/passwd", false},
        {"../x", false},
        {"a/../b", false},
        {"a/..", false},
        {"./a", false},
        {"a/./b", false},
        {"a/", false},
        {"moreGame720.plist.tmp", false},
        {"a\\b", false},
        {std::string("a\0b", 3), false},
        {"a\nb", false},
        {"\xff\xfe.png", false},
        {"\xc0\xaf.png", false},         // overlong "/"
        {"\xed\xa0\x80.png", false},     // surrogate
        {std::string(600, 'a'), false},  // too long
        {std::string(300, 'a'), false},  // one part too long
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_EQ(AssetUpdater::isSafeRelativePath(c.path, &why), c.safe) << c.path;
        // A refusal has to come with a reason in why.
        if (!c.safe) {
            EXPECT_FALSE(why.empty());
        }
    }
}

// The bundled manifest is in turn absent, not JSON, not an object, and an object whose addresses
// use the file scheme. In all four cases the updater has nothing to start from.
TEST_F(AssetUpdaterTest, NoLocalManifestReportsCodeZeroAndFetchesNothing) {
    // The cast is needed because a bare nullptr has a type of its own, and the list could then not
    // be deduced as one of const char*.
    for (const char* content : {static_cast<const char*>(nullptr), "not json", "[1,2]",
                                "{\"version\":\"1\",\"packageUrl\":\"file:///x/\","
                                "\"remoteManifestUrl\":\"file:///m\"}"}) {
        SCOPED_TRACE(content ? content : "(missing)");
        events.clear();
        fs::remove(bundle / "project.manifest");
        if (content) writeText(bundle / "project.manifest", content);
        auto u = makeUpdater();
        EXPECT_FALSE(u->isLocalManifestLoaded());
        u->update();
        // One poll is enough, since the answer depends on no transfer.
        client.poll();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].code, AssetUpdateEvent::ERROR_NO_LOCAL_MANIFEST);
        // Checks the number as well as the name, so the constant can't be renumbered unnoticed.
        EXPECT_EQ(events[0].code, 0);
    }
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(fs::exists(storage));
}

// The first two rows fail at the version file and the rest at the manifest. An answer that does
// not arrive gives the download code; one that arrives but can't be used gives the parse code.
TEST_F(AssetUpdaterTest, BrokenServerAnswersStopTheRunWithTheirCode) {
    struct Case {
        const char* name;
        std::string versionBody;
        int versionStatus;
        std::string manifestBody;
        int expected;
    };
    const std::vector<Case> cases = {
        {"version not found", "", 404, "", AssetUpdateEvent::ERROR_DOWNLOAD_MANIFEST},
        {"version garbage", "\x01\x02garbage", 200, "", AssetUpdateEvent::ERROR_PARSE_MANIFEST},
        {"manifest not found", "{\"version\":\"2\"}", 200, "",
         AssetUpdateEvent::ERROR_DOWNLOAD_MANIFEST},
        {"manifest not JSON", "{\"version\":\"2\"}", 200, "<html>oops</html>",
         AssetUpdateEvent::ERROR_PARSE_MANIFEST},
        {"manifest not an object", "{\"version\":\"2\"}", 200, "[]",
         AssetUpdateEvent::ERROR_PARSE_MANIFEST},
        {"manifest without version", "{\"version\":\"2\"}", 200, "{\"assets\":{}}",
         AssetUpdateEvent::ERROR_PARSE_MANIFEST},
        {"assets not an object", "{\"version\":\"2\"}", 200, "{\"version\":\"2\",\"assets\":[]}",
         AssetUpdateEvent::ERROR_PARSE_MANIFEST},
        {"invalid UTF-8", "{\"version\":\"2\"}", 200,
         "{\"version\":\"2\",\"assets\":{\"\xff\":{\"md5\":\"00\"}}}",
         AssetUpdateEvent::ERROR_PARSE_MANIFEST},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        server.clearRequests();
        writeBundle("1", filesOf({{"moreGame720.plist", "OLD"}}));
        server.set("/version.manifest", c.versionBody, c.versionStatus);
        // An empty manifestBody stands for a manifest the server does not have.
        if (c.manifestBody.empty())
            server.set("/project.manifest", "", 404);
        else
            server.set("/project.manifest", c.manifestBody);
        auto u = makeUpdater();
        run(u);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().code, c.expected);
        // Stopped means that the run broke off before any asset was tried; a run whose files
        // failed ends in Failed instead.
        EXPECT_EQ(u->state(), AssetUpdater::State::Stopped);
        EXPECT_EQ(packageRequests(), 0);
        // An empty live folder means that no downloaded set is in force and the bundle's files are
        // used.
        EXPECT_EQ(u->liveFolder(), "");
        EXPECT_TRUE(filesBelow(storage).empty()) << "nothing written";
    }
}

TEST_F(AssetUpdaterTest, FailedFilesCanBeRetriedFromInsideTheListener) {
    // The game's policy: retry on the first four failures, then give up.
    writeBundle("1", {});
    server.set("/version.manifest", "{\"version\":\"2\"}");
    server.set("/project.manifest", manifestJson("2", filesOf({{"a.txt", "A"}, {"b.txt", "B"}})));
    server.set("/pkg/a.txt", "A");
    server.set("/pkg/b.txt", "gone", 404);
    auto u = makeUpdater();
    int failures = 0;
    u->setEventListener([&](const AssetUpdateEvent& e) {
        events.push_back(e);
        // The counter goes up on every failure, also on the last. Failures one to four start a
        // retry and the fifth does not, which makes one attempt plus four retries: five requests
        // for b.txt.
        if (e.code == AssetUpdateEvent::UPDATE_FAILED && failures++ < 4) u->downloadFailedAssets();
    });
    u->update();
    // Waits for the fifth failure and for the client to be idle, because each earlier
    // UPDATE_FAILED is followed by another attempt.
    nettest::pollUntil(client, [&] { return failures == 5 && client.pendingCount() == 0; });
    EXPECT_EQ(failures, 5);
    EXPECT_EQ(server.count("/pkg/b.txt"), 5);
    EXPECT_EQ(server.count("/pkg/a.txt"), 1);  // the good file is not fetched again
    EXPECT_EQ(countOf(AssetUpdateEvent::UPDATE_FINISHED), 0);
    EXPECT_EQ(u->state(), AssetUpdater::State::Failed);
    EXPECT_EQ(u->liveFolder(), "") << "the bundle's content stays in force";
    EXPECT_EQ(readText(fs::path(u->setFolder("2")) / "a.txt"), "A") << "verified, kept aside";

    // A new start still knows it lacks version 2 but already has a.txt.
    server.set("/pkg/b.txt", "B");
    server.clearRequests();
    events.clear();
    auto next = makeUpdater();
    // Version 2 was never completed, so the folder holding a.txt does not count as installed and
    // the bundle's version is reported.
    EXPECT_EQ(next->currentVersion(), "1");
    run(next);
    EXPECT_EQ(events.back().code, AssetUpdateEvent::UPDATE_FINISHED);
    // The copy of a.txt left by the failed run still matches the manifest's md5, so b.txt is all
    // that is fetched.
    EXPECT_EQ(server.count("/pkg/a.txt"), 0);
    EXPECT_EQ(readText(live(next) / "a.txt"), "A");
    EXPECT_EQ(readText(live(next) / "b.txt"), "B");
}

TEST_F(AssetUpdaterTest, AnInterruptedRunsStagedFilesAreKeptOnlyWhileTheyStillMatch) {
    struct Case {
        const char* name;
        std::string staged;  // a.txt as the interrupted run left it
        int fetches;         // of a.txt by the next run
    };
    for (const Case& c : {Case{"intact", "A", 0}, Case{"changed since", "X", 1}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(storage);
        events.clear();
        server.clearRequests();
        writeBundle("1", {});
        publish("2", {{"a.txt", "A"}, {"b.txt", "B"}});
        // Left by an interrupted run for version 2, and by one for a version since passed by.
        writeText(storage / "set-2/a.txt", c.staged);
        writeText(storage / "set-1.5/old.txt", "old");
        auto u = makeUpdater();
        EXPECT_EQ(u->liveFolder(), "") << "staged files are not in use";
        run(u);
        EXPECT_EQ(events.back().code, AssetUpdateEvent::UPDATE_FINISHED);
        EXPECT_EQ(server.count("/pkg/a.txt"), c.fetches);
        EXPECT_EQ(server.count("/pkg/b.txt"), 1);
        EXPECT_EQ(readText(live(u) / "a.txt"), "A");
        // The leftover set-1.5 is gone too, though no stored manifest ever named it.
        EXPECT_EQ(filesBelow(storage),
                  (std::vector<std::string>{"project.manifest", "set-2/a.txt", "set-2/b.txt"}));
    }
}

// Server and storage both have version 2, so going by the version alone would report up to date
// and leave the set without b.txt.
TEST_F(AssetUpdaterTest, ASetInForceThatLostAFileGetsItBackFromTheSameVersion) {
    writeBundle("1", {});
    publish("2", {{"a.txt", "A"}, {"b.txt", "B"}});
    plantLive("2", {{"a.txt", "A"}, {"b.txt", "B"}});
    auto u = makeUpdater();
    const std::string b = (live(u) / "b.txt").string();
    // Takes b.txt out of use as the file layer does with a download it can't use; the next run has
    // to notice the gap.
    ASSERT_TRUE(engine::Files::instance().setAsideDownload(b, "is unusable"));
    run(u);
    EXPECT_EQ(countOf(AssetUpdateEvent::ALREADY_UP_TO_DATE), 0);
    EXPECT_EQ(events.back().code, AssetUpdateEvent::UPDATE_FINISHED);
    EXPECT_EQ(server.count("/pkg/b.txt"), 1);
    EXPECT_EQ(server.count("/pkg/a.txt"), 0);
    EXPECT_EQ(readText(b), "B");
    // Asked about the storage folder, the call answers with names relative to the set in force,
    // without the set-2 prefix.
    EXPECT_EQ(engine::Files::instance().downloads(storage.string() + "/"),
              (std::set<std::string>{"a.txt", "b.txt"}));
    // Complete again: the next run is up to date.
    events.clear();
    run(u);
    EXPECT_EQ(countOf(AssetUpdateEvent::ALREADY_UP_TO_DATE), 1);
}

// The stored manifest is used only if it can be parsed and is newer than the bundle's: 0.9 loses
// to 1.10, 1.11 wins, and broken JSON falls back to 1.10.
TEST_F(AssetUpdaterTest, StoredCopyOlderThanTheBundleIsIgnored) {
    writeText(storage / "project.manifest", manifestJson("0.9", filesOf({{"a.txt", "old"}})));
    writeBundle("1.10", filesOf({{"a.txt", "bundled"}}));
    EXPECT_EQ(makeUpdater()->currentVersion(), "1.10");
    writeText(storage / "project.manifest", manifestJson("1.11", filesOf({{"a.txt", "newer"}})));
    EXPECT_EQ(makeUpdater()->currentVersion(), "1.11");
    writeText(storage / "project.manifest", "{broken");
    EXPECT_EQ(makeUpdater()->currentVersion(), "1.10");
}

TEST_F(AssetUpdaterTest, ListenerMayDropTheLastReferenceMidRun) {
    std::map<std::string, std::string> files;
    // Ten files make sure that work is left when the first one has been reported.
    for (int i = 0; i < 10; ++i) {
        const std::string n = std::to_string(i);
        files[std::string("f").append(n).append(".txt")] = std::string("v2-").append(n);
    }
    writeBundle("1", {});
    publish("2", files);
    auto u = makeUpdater();
    RefPtr<AssetUpdater> held = u;
    // Leaves held as the only reference. The listener captures held by reference, so it does not
    // keep the updater alive itself.
    u = nullptr;
    int updatedAfterDrop = 0;
    bool dropped = false;
    held->setEventListener([&](const AssetUpdateEvent& e) {
        if (dropped) {
            ++updatedAfterDrop;
            return;
        }
        if (e.code == AssetUpdateEvent::ASSET_UPDATED) {
            dropped = true;
            // The updater is released while it is still calling this listener, so it has to last
            // until the call returns and must not begin further downloads.
            held = nullptr;  // what a listener that ends the run does
        }
    });
    held->update();
    nettest::pollUntil(client, [&] { return dropped && client.pendingCount() == 0; });
    EXPECT_TRUE(dropped);
    EXPECT_EQ(client.pendingCount(), 0u);
    // The reports of the event being handled may finish; nothing starts afterwards.
    EXPECT_LE(updatedAfterDrop, 2);
    // A run left to itself would ask for all ten files, so a smaller number shows that the rest
    // was given up.
    EXPECT_LT(packageRequests(), 10);
}

}  // namespace

namespace {

// A local server stands in for the bundled one: every address keeps its path under the new base.
TEST_F(AssetUpdaterTest, AServerBaseRedirectsEveryAddressAndKeepsItsPath) {
    const std::string list = "the served list";
    std::string bundled = manifestJson("1.0.0", filesOf({{"moreGame720.plist", "old"}}));
    const std::string local = server.url("");
    // Swaps the local base for a foreign one in all three addresses. The loop ends because the
    // replacement does not contain the text searched for. Names under .invalid do not resolve, so
    // an address that missed the redirect would fail the run.
    for (size_t at; (at = bundled.find(local)) != std::string::npos;)
        bundled.replace(at, local.size(), "https://publisher.example.invalid:8443");
    writeText(bundle / "project.manifest", bundled);
    publish("1.0.1", {{"moreGame720.plist", list}});

    auto u = makeUpdater();
    ASSERT_TRUE(u->isLocalManifestLoaded());
    // A scheme other than HTTP is refused, and the address read next shows that a refused base
    // changes nothing.
    EXPECT_FALSE(u->setServerBase("ftp://127.0.0.1/"));
    EXPECT_EQ(u->packageUrl(), "https://publisher.example.invalid:8443/pkg/");
    // The base is given with a trailing slash, which must not turn into a double slash before pkg.
    ASSERT_TRUE(u->setServerBase(local + "/"));
    EXPECT_EQ(u->packageUrl(), local + "/pkg/");
    run(u);
    EXPECT_EQ(countOf(AssetUpdateEvent::UPDATE_FINISHED), 1);
    EXPECT_EQ(server.count("/version.manifest"), 1);
    EXPECT_EQ(server.count("/project.manifest"), 1);
    EXPECT_EQ(server.count("/pkg/moreGame720.plist"), 1);
    EXPECT_EQ(readText(live(u) / "moreGame720.plist"), list);
}

}  // namespace
