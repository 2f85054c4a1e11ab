// Files and documents that are not what a reader expects: nesting deep enough to overflow a
// recursive parser, FIFOs, devices and folders where a file should be, files far too large,
// invalid UTF-8, and stores the user made read-only.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "TestSupport.h"
#include "engine/files/Files.h"
#include "engine/files/JsonDocument.h"
#include "engine/storage/Preferences.h"

using namespace engine;
using filestest::LogCapture;
using filestest::readText;
using filestest::ScratchDir;
using filestest::writeText;

namespace fs = std::filesystem;

namespace {

// Close is repeated separately rather than derived from open, so an empty close gives text that
// never ends its containers. For example nested(2, "[", "1", "]") is "[[1]]", and nested(2, "[",
// "", "") is "[[".
std::string nested(size_t depth, const std::string& open, const std::string& inner,
                   const std::string& close) {
    std::string s;
    for (size_t i = 0; i < depth; ++i) s += open;
    s += inner;
    for (size_t i = 0; i < depth; ++i) s += close;
    return s;
}

// ---- one JSON reader for outside documents ----

TEST(JsonDocument, NestingIsBoundedWithoutRecursion) {
    // The first three rows pin both sides of the limit: kMaxJsonDepth levels parse and one more
    // does not. The mixed row opens an array and an object on each repetition, so 400 repetitions
    // make 800 levels.
    struct Case {
        const char* what;
        std::string text;
        bool ok;
    } cases[] = {
        {"arrays at the limit", nested(kMaxJsonDepth, "[", "1", "]"), true},
        {"objects at the limit", nested(kMaxJsonDepth, "{\"a\":", "1", "}"), true},
        {"arrays one past", nested(kMaxJsonDepth + 1, "[", "", "]"), false},
        {"110,000 open arrays", std::string(110000, '['), false},
        {"105,000 open objects", nested(105000, "{\"a\":", "", ""), false},
        {"mixed, past the limit", nested(400, "[{\"k\":", "0", "}]"), false},
    };
    for (const Case& c : cases) {
        rapidjson::Document doc;
        std::string error;
        EXPECT_EQ(JsonDocument::parse(doc, c.text, error), c.ok) << c.what;
        if (c.ok) continue;
        // A refused text must leave no partly built tree behind, so the document has to be null
        // again.
        EXPECT_TRUE(doc.IsNull()) << c.what;
        EXPECT_NE(error.find("nested deeper than 512 at offset"), std::string::npos)
            << c.what << ": " << error;
        // The tree reader says the same.
        LogCapture logs;
        // This reader returns only a null Value on failure and puts the reason in the log, so the
        // capture has to exist before the call.
        EXPECT_TRUE(Files::valueFromJson(c.text, "deep.json").isNull()) << c.what;
        EXPECT_TRUE(logs.contains("nested too deeply")) << c.what;
    }
}

TEST(JsonDocument, MalformedTextAndInvalidUtf8AreErrors) {
    // The explicit length 5 keeps the NUL inside the string. Without it the text would end at the
    // first "{}" and parse; with it, offset 2 is the NUL itself. The last two rows use the same
    // bytes to show that UTF-8 is checked only on request.
    struct Case {
        const char* what;
        std::string text;
        bool validate;
        const char* says;  // nullptr: parses
    } cases[] = {
        {"good", R"({"a":[1,"x"]})", true, nullptr},
        {"data after a NUL", std::string("{}\0{}", 5), false, "unexpected data at offset 2"},
        {"trailing data", "{} x", false, "at offset 3"},
        {"unterminated", "{\"a\":", false, "at offset 5"},
        {"invalid UTF-8, not checked", "[\"\xff\xfe\xc0\xaf\"]", false, nullptr},
        {"invalid UTF-8, checked", "[\"\xff\xfe\xc0\xaf\"]", true, "Invalid encoding"},
    };
    for (const Case& c : cases) {
        rapidjson::Document doc;
        std::string error;
        EXPECT_EQ(JsonDocument::parse(doc, c.text, error, c.validate), c.says == nullptr) << c.what;
        if (c.says) {
            EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
        }
    }
}

TEST(Utf8, InvalidSequencesBecomeReplacementCharacters) {
    // Each bad byte turns into its own U+FFFD, not one for the whole sequence: the three surrogate
    // bytes ed a0 80 give three, and the two left of a cut sequence give two. Well-formed
    // multi-byte characters pass unchanged.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"plain", "plain"},
        {"\xe0\xb8\x81 \xf0\x9f\x90\xb1", "\xe0\xb8\x81 \xf0\x9f\x90\xb1"},
        {"a\xff", "a\xef\xbf\xbd"},
        {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},                  // overlong "/"
        {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // a surrogate
        {"\xe0\xb8", "\xef\xbf\xbd\xef\xbf\xbd"},                  // cut short
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Files::toValidUtf8(c.in), c.out);
        EXPECT_TRUE(Files::isValidUtf8(Files::toValidUtf8(c.in)));
        // Text is valid exactly when the conversion leaves it alone, so the rows with equal in and
        // out also test the accepting side.
        EXPECT_EQ(Files::isValidUtf8(c.in), c.in == c.out);
    }
}

// ---- reads refuse what is not a regular file, and what is too large ----

TEST(ReadFile, OnlyRegularFilesWithinTheCapAreRead) {
    ScratchDir dir;
    writeText(dir / "file.txt", "content");
    // A plain blocking open of a FIFO that has no writer would wait for one, so a reader that
    // forgot the file type would hang here rather than fail.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
    // Reading this link would never reach an end of file.
    fs::create_symlink("/dev/zero", dir / "zero");
    fs::create_directories(dir / "folder");
    writeText(dir / "sparse", "");
    // 65u << 20 is 65 MiB of zeros added by changing the size alone. The last row expects TooLarge
    // at kMaxFileBytes, so that cap has to stay below this size.
    fs::resize_file(dir / "sparse", 65u << 20);
    // "content" is 7 bytes, so a cap of 6 is the closest one that must refuse it. An empty says is
    // found in any string and puts no condition on the error.
    struct Case {
        const char* name;
        size_t cap;
        Files::ReadStatus status;
        const char* says;
    } cases[] = {
        {"file.txt", 100, Files::ReadStatus::Ok, ""},
        {"file.txt", 6, Files::ReadStatus::TooLarge, "larger than 6 bytes"},
        {"missing", 100, Files::ReadStatus::Missing, "No such file"},
        {"fifo", 100, Files::ReadStatus::NotRegular, "not a regular file"},
        {"zero", 100, Files::ReadStatus::NotRegular, "not a regular file"},
        {"folder", 100, Files::ReadStatus::NotRegular, "not a regular file"},
        {"sparse", Files::kMaxFileBytes, Files::ReadStatus::TooLarge, "larger than"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out;
        std::string error;
        EXPECT_EQ(Files::readFile(dir / c.name, c.cap, out, error), c.status) << c.name;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
        // A refused read must hand back no bytes at all, not the part that fitted under the cap.
        EXPECT_EQ(out.size(), c.status == Files::ReadStatus::Ok ? 7u : 0u) << c.name;
    }
    // Writing never waits for a reader of a FIFO either.
    std::string error;
    // Opening a FIFO for writing blocks until a reader appears, and with O_NONBLOCK it fails with
    // a system error instead. The exact comparison below requires the plain reason, not that
    // error's text.
    EXPECT_EQ(Files::openRegular(dir / "fifo", O_WRONLY | O_CREAT | O_TRUNC, error), -1);
    EXPECT_EQ(error, "not a regular file");
    const int fd = Files::openRegular(dir / "new.txt", O_WRONLY | O_CREAT | O_TRUNC, error);
    EXPECT_GE(fd, 0) << error;
    // However the open avoids waiting on a FIFO, the descriptor it returns must be in ordinary
    // blocking mode. The caller owns it and closes it.
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    close(fd);
}

TEST(ReadFile, ALookupPassesOverWhatIsNotAFileAndSaysWhy) {
    ScratchDir dir;
    Files& files = Files::instance();
    writeText(dir / "assets/Home/Home/play.png", "shipped");
    writeText(dir / "assets/Language/en.json", "{}");
    fs::create_directories(dir / "dl/Home/Home");
    // The download folder gets a FIFO under the same relative name as the shipped picture, so the
    // lookup meets both. The ge.json FIFO has no regular file to fall back on.
    ASSERT_EQ(mkfifo((dir / "dl/Home/Home/play.png").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo((dir / "assets/Language/ge.json").c_str(), 0644), 0);
    files.setSearchPaths({dir / "assets"});
    files.setDownloadPath(dir / "dl");
    // A download that is not a file does not hide the shipped one.
    EXPECT_EQ(files.fullPath("Home/Home/play.png"), dir / "assets/Home/Home/play.png");
    EXPECT_EQ(files.readString("Home/Home/play.png"), "shipped");
    LogCapture logs;
    EXPECT_FALSE(files.readString("Language/ge.json"));
    EXPECT_TRUE(logs.contains("cannot read Language/ge.json: not a regular file"));
    // A true from exists() is no promise that the content can be read: readString has just refused
    // this same name.
    EXPECT_TRUE(files.exists("Language/ge.json"));
    // The text "{}" is 2 bytes, one more than the cap passed here.
    EXPECT_FALSE(files.readString("Language/en.json", 1));
    EXPECT_TRUE(logs.contains("cannot read Language/en.json: larger than 1 bytes"));
    // Files is shared by the whole process, so the paths are cleared before the scratch folder
    // they name is deleted.
    files.setSearchPaths({});
    files.setDownloadPath("");
}

// ---- the store ----

TEST(PreferencesHostile, AStoreThatIsNoUsableFileIsMovedAsideUnread) {
    // The lambdas capture nothing, which is what lets them convert to a plain function pointer.
    // The last row holds a well-formed entry stretched to one byte over the cap, so only its size
    // can be the reason to refuse it.
    struct Case {
        const char* what;
        void (*make)(const std::string& path);
    } cases[] = {
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
        {"a link to /dev/zero", [](const std::string& p) { fs::create_symlink("/dev/zero", p); }},
        {"over the cap",
         [](const std::string& p) {
             writeText(p, R"({"LEVEL":{"t":"i","v":2}})");
             fs::resize_file(p, Preferences::kMaxFileBytes + 1);
         }},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        const std::string path = dir / "UserDefault.json";
        c.make(path);
        LogCapture logs;
        Preferences prefs;
        EXPECT_FALSE(prefs.open(path)) << c.what;
        EXPECT_TRUE(prefs.all().empty()) << c.what;
        EXPECT_TRUE(logs.contains("are unusable")) << c.what;
        // symlink_status looks at the link itself and not at its target, so the check also holds
        // for the /dev/zero row.
        EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << c.what << ": moved aside";
        EXPECT_TRUE(fs::exists(fs::symlink_status(path + ".bad"))) << c.what;
        // With the bad entry out of the way, the same object can write a new store at that path.
        // The value 5 differs from the 2 in the oversized file, so old content cannot pass for
        // new.
        prefs.setInt("LEVEL", 5);
        ASSERT_TRUE(prefs.flush()) << c.what;
        EXPECT_EQ(Preferences(path).getInt("LEVEL"), 5) << c.what;
    }
}

TEST(PreferencesHostile, AReadOnlyStoreOrFolderIsReadAndNeverWritten) {
    ScratchDir dir;
    const std::string kept = R"({"LANGUAGE":{"t":"s","v":"fr"}})";
    writeText(dir / "file/UserDefault.json", kept);
    // Replacing a file by rename needs write permission on its folder, not on the file. Mode 0444
    // alone would therefore not stop such a flush; the store has to respect the file's mode
    // itself.
    ASSERT_EQ(chmod((dir / "file/UserDefault.json").c_str(), 0444), 0);
    fs::create_directories(dir / "folder");
    writeText(dir / "folder/UserDefault.json", kept);
    ASSERT_EQ(chmod((dir / "folder").c_str(), 0555), 0);
    for (const char* where : {"file", "folder"}) {
        const std::string path = dir / (std::string(where) + "/UserDefault.json");
        LogCapture logs;
        Preferences prefs(path);
        EXPECT_TRUE(prefs.readOnly()) << where;
        EXPECT_EQ(prefs.getString("LANGUAGE"), "fr") << where;
        prefs.setBool("bMusic", true);
        // Both flushes must report failure, while the counts below allow one warning and no other
        // log line for the pair.
        EXPECT_FALSE(prefs.flush()) << where;
        EXPECT_FALSE(prefs.flush()) << where;
        EXPECT_EQ(readText(path), kept) << where;
        size_t warnings = 0;
        for (const std::string& l : logs.lines) warnings += l.find("will not be kept") != l.npos;
        EXPECT_EQ(warnings, 1u) << where << ": said once, not at every flush";
        EXPECT_EQ(logs.lines.size(), 1u) << where;
    }
    struct stat st {};
    ASSERT_EQ(stat((dir / "file/UserDefault.json").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u) << "the user's choice is kept";
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir / "folder")) names.push_back(e.path());
    EXPECT_EQ(names.size(), 1u) << "nothing new in a folder that cannot be written";
    // Entries can be removed only from a writable folder, so the mode is restored before
    // ScratchDir deletes the tree.
    chmod((dir / "folder").c_str(), 0755);
}

TEST(PreferencesHostile, InvalidUtf8IsReplacedOnReadAndOnWrite) {
    ScratchDir dir;
    const std::string path = dir / "UserDefault.json";
    // Bad bytes stand in a value and in a key. The value's four become four U+FFFD, and the key is
    // afterwards found only under its repaired name.
    const std::string text =
        "{\"GMPlayPubKey\":{\"t\":\"s\",\"v\":\"pub:\xff\xfe\xc0\xaf\"},"
        "\"k\xff\":{\"t\":\"i\",\"v\":1},\"ok\":{\"t\":\"b\",\"v\":true}}";
    writeText(path, text);
    LogCapture logs;
    Preferences prefs;
    // False here does not mean empty: the repaired entries are loaded all the same, as the getters
    // below show.
    EXPECT_FALSE(prefs.open(path)) << "reported as damaged";
    EXPECT_TRUE(logs.contains("invalid UTF-8"));
    EXPECT_EQ(readText(path + ".bad"), text) << "the original is kept for a look";
    EXPECT_EQ(prefs.getString("GMPlayPubKey"),
              "pub:\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");
    EXPECT_EQ(prefs.getInt("k\xef\xbf\xbd"), 1);
    EXPECT_TRUE(prefs.getBool("ok"));
    // The setters get bad bytes too: a lead byte with nothing after it, and a byte that UTF-8
    // never uses, in a key.
    prefs.setString("fanpageNameKey", "page\xc3");
    prefs.setString("x\xfe", "y");
    ASSERT_TRUE(prefs.flush());
    EXPECT_TRUE(Files::isValidUtf8(readText(path)));
    // The map in memory is checked as well as the file, so repair at the time of writing alone
    // would not be enough.
    for (const auto& [key, v] : prefs.all()) {
        EXPECT_TRUE(Files::isValidUtf8(key));
        EXPECT_TRUE(Files::isValidUtf8(v.asString()));
    }
}

}  // namespace
