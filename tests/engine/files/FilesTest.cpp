/*
 * Tests how a file name becomes a path, how files are read whole, how property lists and JSON turn
 * into Value trees, how a file is replaced in one step, and which paths count as inside a folder.
 * Name lookup runs on the one Files::instance(), so search paths and downloads set by one test
 * stay in force until something resets them. The parsers, the atomic writer and the path check are
 * static calls that take what they need as arguments. Failures are mostly checked twice: by the
 * returned value, and by the log line a LogCapture collects while it is in scope.
 */
#include <gtest/gtest.h>
#include <plist/plist.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "TestSupport.h"
#include "engine/files/Files.h"

using namespace engine;
using namespace std::string_literals;
using filestest::LogCapture;
using filestest::readText;
using filestest::ScratchDir;
using filestest::writeText;

namespace {

// Views the string's bytes without copying, so the string must outlive the span. Passing a
// temporary, as in bytesOf(nestedXml(200)), works because the temporary lives until the end of the
// full call expression.
std::span<const uint8_t> bytesOf(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Three folders with overlapping names, where each file's text tells which folder it came from.
// z.png is in dl and a, x.png in a and b, y.png just in b, so a wrong search order shows up as a
// wrong path.
class FilesLookup : public ::testing::Test {
  protected:
    void SetUp() override {
        writeText(dir / "dl/z.png", "dl-z");
        writeText(dir / "a/x.png", "a-x");
        writeText(dir / "a/z.png", "a-z");
        writeText(dir / "b/x.png", "b-x");
        writeText(dir / "b/y.png", "b-y");
        writeText(dir / "b/Home/white.png", "b-white");
        // One folder is given without a trailing slash and one with it. searchPaths() is expected
        // to return both with the slash.
        files.setSearchPaths({dir / "a", dir / "b/"});
        files.setDownloadPath(dir / "dl");
        // Only downloads in force are found: dl/x.png is a left-over no set names.
        writeText(dir / "dl/x.png", "dl-x");
        files.setDownloads(dir / "dl", dir / "dl", {"z.png"});
    }
    // The Files instance outlives the fixture, so without this reset later tests would search
    // folders that belonged to this one.
    void TearDown() override {
        files.setSearchPaths({});
        files.setDownloadPath("");
        files.clearDownloads();
    }
    ScratchDir dir;
    Files& files = Files::instance();
};

}  // namespace

TEST_F(FilesLookup, SearchOrderIsDownloadsThenSearchPathsInOrder) {
    // A set search path comes back in the order given and ends in a slash, so a name can be
    // appended directly.
    EXPECT_EQ(files.searchPaths(), (std::vector<std::string>{dir / "a/", dir / "b/"}));
    struct Case {
        const char* name;
        std::string expected;
    } cases[] = {
        {"x.png", dir / "a/x.png"},   // first search path wins; no download in force
        {"y.png", dir / "b/y.png"},   // only in the second
        {"z.png", dir / "dl/z.png"},  // downloads shadow the assets
        {"Home/white.png", dir / "b/Home/white.png"},
        {"missing.png", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        // An unknown name and the empty name both give an empty path, and exists() has to agree
        // with that in each row.
        EXPECT_EQ(files.fullPath(c.name), c.expected) << c.name;
        EXPECT_EQ(files.exists(c.name), !c.expected.empty()) << c.name;
    }
    // Without a download path the entry for z.png no longer shadows the assets, so the lookup
    // falls through to a/z.png.
    files.setDownloadPath("");
    EXPECT_EQ(files.fullPath("z.png"), dir / "a/z.png");
    // As a plain search path the same folder goes to the end of the list. dl/z.png is on disk and
    // searchable, yet a/z.png is met first.
    files.addSearchPath(dir / "dl");
    EXPECT_EQ(files.fullPath("z.png"), dir / "a/z.png");
    EXPECT_EQ(*files.readString("Home/white.png"), "b-white");
}

TEST_F(FilesLookup, ADownloadSetAsideIsNoLongerFoundAndCountsAsMissing) {
    // setAsideDownload takes a full path rather than a lookup name, so the resolved path is
    // fetched first. The ASSERT makes sure it is the download and not the shipped z.png.
    const std::string download = files.fullPath("z.png");
    ASSERT_EQ(download, dir / "dl/z.png");
    // Two refusals come before the accepted call: a file outside the downloads, and one in the
    // download folder that the set does not name. A refusal must leave the file where it is.
    EXPECT_FALSE(files.setAsideDownload(dir / "a/z.png", "is bad")) << "a shipped file";
    EXPECT_FALSE(files.setAsideDownload(dir / "dl/x.png", "is bad")) << "not in force";
    EXPECT_TRUE(std::filesystem::exists(dir / "dl/x.png"));
    // Accepting moves the file to z.png.bad and takes its entry out of the set. z.png was the one
    // entry, so downloads() is empty afterwards.
    EXPECT_TRUE(files.setAsideDownload(download, "is bad"));
    EXPECT_EQ(files.fullPath("z.png"), dir / "a/z.png") << "the shipped file again";
    EXPECT_TRUE(files.downloads(dir / "dl").empty());
    EXPECT_TRUE(std::filesystem::exists(dir / "dl/z.png.bad"));
    EXPECT_FALSE(std::filesystem::exists(dir / "dl/z.png"));
}

TEST_F(FilesLookup, AbsoluteNamesAreUsedAsGiven) {
    const std::string abs = dir / "b/y.png";
    EXPECT_EQ(files.fullPath(abs), abs);
    // An absolute name comes back unchanged even when nothing is there, whereas a relative miss
    // gives an empty path. Callers holding absolute names need exists() to tell the difference.
    EXPECT_EQ(files.fullPath(dir / "nothing.png"), dir / "nothing.png");
    EXPECT_FALSE(files.exists(dir / "nothing.png"));
    EXPECT_EQ(*files.readString(abs), "b-y");
}

TEST_F(FilesLookup, ReadsWholeFilesAndLogsFailures) {
    writeText(dir / "a/empty.txt", "");
    // An empty file is a successful read of zero bytes. The result must hold a value here, or it
    // could not be told from a failed read.
    EXPECT_EQ(files.readBytes("empty.txt")->size(), 0u);
    auto bytes = files.readBytes("x.png");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "a-x");

    LogCapture logs;
    EXPECT_FALSE(files.readBytes("missing.png"));
    // The message carries the name as the caller passed it, not a resolved path.
    EXPECT_TRUE(logs.contains("cannot read missing.png"));
    // A folder can be found under a search path like a file, but reading it has to fail rather
    // than give an empty string.
    std::filesystem::create_directories(dir / "a/folder");
    EXPECT_FALSE(files.readString("folder"));
    EXPECT_TRUE(logs.contains("cannot read folder"));
}

TEST(Files, WritablePathEndsWithSlashAndIsCreatedOnDemand) {
    ScratchDir dir;
    Files& files = Files::instance();
    files.setWritablePath(dir / "data/nested");
    // Setting the path creates nothing; the folder appears when writablePath() is called. This
    // check therefore has to come before that call.
    EXPECT_FALSE(std::filesystem::exists(dir / "data/nested"));
    EXPECT_EQ(files.writablePath(), dir / "data/nested/");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "data/nested"));
}

// ---- property lists ----

namespace {

// Covers the scalar kinds, an escaped ampersand, a negative number, and containers inside the
// root. Any change here needs the same change in expectedMap().
const char* kXmlPlist = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>name</key><string>Mivorra &amp; friends</string>
  <key>count</key><integer>42</integer>
  <key>negative</key><integer>-7</integer>
  <key>ratio</key><real>0.25</real>
  <key>isValid</key><true/>
  <key>off</key><false/>
  <key>when</key><date>2024-01-31T12:00:00Z</date>
  <key>blob</key><data>aGVsbG8=</data>
  <key>list</key><array><string>a</string><integer>1</integer></array>
  <key>frames</key><dict><key>cat.png</key><dict><key>rotated</key><false/></dict></dict>
</dict>
</plist>
)";

// What kXmlPlist must give in both encodings. Dates and data blocks have no Value type of their
// own in this result: the date stays as its text and the data as its base64 text, undecoded.
ValueMap expectedMap() {
    ValueMap frame{{"rotated", Value(false)}};
    return ValueMap{
        {"name", Value("Mivorra & friends")},
        {"count", Value(int64_t{42})},
        {"negative", Value(int64_t{-7})},
        {"ratio", Value(0.25)},
        {"isValid", Value(true)},
        {"off", Value(false)},
        {"when", Value("2024-01-31T12:00:00Z")},
        {"blob", Value("aGVsbG8=")},
        {"list", Value(ValueVector{Value("a"), Value(int64_t{1})})},
        {"frames", Value(ValueMap{{"cat.png", Value(frame)}})},
    };
}

// The length is passed explicitly because binary plists contain zero bytes. The buffer belongs to
// libplist, so it is copied out and then released with the library's own function.
std::string toBinary(plist_t p) {
    char* out = nullptr;
    uint32_t len = 0;
    plist_to_bin(p, &out, &len);
    std::string s(out, len);
    plist_to_bin_free(out);
    return s;
}

// A binary plist from raw objects: 8-byte offsets, references of `refSize` bytes.
std::string makeBplist(const std::vector<std::string>& objects, uint64_t top = 0,
                       char refSize = 1) {
    // The header takes 8 bytes, so the first object sits at offset 8.
    std::string out = "bplist00";
    std::vector<uint64_t> offsets;
    for (const auto& o : objects) {
        offsets.push_back(out.size());
        out += o;
    }
    // The offset table starts right after the last object. For the three objects of the small
    // test, 3, 2 and 2 bytes long, the offsets are 8, 11 and 13 and the table is at 15.
    const uint64_t tableAt = out.size();
    auto be64 = [](uint64_t v) {
        std::string b(8, '\0');
        // Fills from the last byte to the first, giving big-endian order: 0x0102 puts 2 in b[7]
        // and 1 in b[6].
        for (int i = 7; i >= 0; --i, v >>= 8) b[i] = static_cast<char>(v & 0xFF);
        return b;
    };
    for (uint64_t o : offsets) out += be64(o);
    // The 32-byte trailer: six filler bytes, the width of an offset, the width of a reference,
    // then three 8-byte numbers for object count, root index and table position. The widths must
    // match what was written above, or the reader would split the bytes wrongly.
    out += std::string(6, '\0') + '\x08' + refSize;
    out += be64(objects.size()) + be64(top) + be64(tableAt);
    return out;
}

// Arrays nested `depth` levels and properly closed. The opening plist tag is 21 characters long,
// and the bad-data test cuts it off with substr(21), so changing the tag means changing that
// number.
std::string nestedXml(int depth) {
    std::string s = "<plist version=\"1.0\">";
    for (int i = 0; i < depth; ++i) s += "<array>";
    for (int i = 0; i < depth; ++i) s += "</array>";
    return s + "</plist>";
}

}  // namespace

// Object 0 refers to objects 1 and 2, the key and the value. The key's marker and its letter are
// separate literals because a hex escape takes in every hex digit that follows, and the letter a
// is one.
TEST(Plist, HandMadeBinaryAndModerateNestingParse) {
    // {"a": 5}
    const std::string bin = makeBplist({"\xd1\x01\x02",
                                        "\x51"
                                        "a",
                                        "\x10\x05"});
    EXPECT_EQ(Files::valueMapFromPlistData(bytesOf(bin), "small.bplist"),
              (ValueMap{{"a", Value(int64_t{5})}}));
    // 200 levels must still parse, while the bad-data test lists 300 as too deep. A depth limit
    // has to lie between the two.
    const Value nested = Files::valueFromPlistData(bytesOf(nestedXml(200)), "nested.plist");
    EXPECT_EQ(nested.type(), Value::Type::Vector);
}

TEST(Plist, XmlAndBinaryGiveTheSameValues) {
    const ValueMap xml = Files::valueMapFromPlistData(bytesOf(kXmlPlist), "test.plist");
    EXPECT_EQ(xml, expectedMap());

    // Re-encode the same document as a binary plist with libplist itself.
    plist_t p = nullptr;
    plist_from_xml(kXmlPlist, static_cast<uint32_t>(strlen(kXmlPlist)), &p);
    ASSERT_NE(p, nullptr);
    const std::string bin = toBinary(p);
    plist_free(p);
    // The magic shows that the next call really gets binary input. Without this check the test
    // could end up comparing the XML reader with itself.
    ASSERT_EQ(bin.compare(0, 8, "bplist00"), 0);
    EXPECT_EQ(Files::valueMapFromPlistData(bytesOf(bin), "test.bplist"), expectedMap());
}

TEST(Plist, ReadsFromTheSearchPaths) {
    ScratchDir dir;
    writeText(dir / "Mivorra/moreGame720.plist", kXmlPlist);
    Files& files = Files::instance();
    files.setSearchPaths({dir.path()});
    EXPECT_EQ(files.readValueMapFromPlist("Mivorra/moreGame720.plist"), expectedMap());
    LogCapture logs;
    // A file that cannot be read gives an empty map, the same as an empty dictionary would, so the
    // log line is what tells them apart.
    EXPECT_TRUE(files.readValueMapFromPlist("Mivorra/none.plist").empty());
    EXPECT_TRUE(logs.contains("cannot read Mivorra/none.plist"));
    // Puts the shared instance back. The checks above are EXPECTs, which do not leave the test
    // early, so this line is reached even when one of them fails.
    files.setSearchPaths({});
}

TEST(Plist, RootThatIsNotADictionaryGivesAnEmptyMap) {
    const std::string array =
        "<plist version=\"1.0\"><array><string>a</string><integer>2</integer></array></plist>";
    LogCapture logs;
    EXPECT_TRUE(Files::valueMapFromPlistData(bytesOf(array), "list.plist").empty());
    EXPECT_TRUE(logs.contains("list.plist: root is not a dictionary"));

    // The same bytes are fine for valueFromPlistData, which takes any root. Insisting on a
    // dictionary is the rule of the map variant alone.
    const Value any = Files::valueFromPlistData(bytesOf(array), "list.plist");
    EXPECT_EQ(any, Value(ValueVector{Value("a"), Value(int64_t{2})}));
}

TEST(Plist, BadDataIsALoggedErrorAndAnEmptyMap) {
    plist_t p = nullptr;
    plist_from_xml(kXmlPlist, static_cast<uint32_t>(strlen(kXmlPlist)), &p);
    const std::string bin = toBinary(p);
    plist_free(p);
    const std::string xml = kXmlPlist;

    // 2000 arrays opened and none closed, so input can be both very deep and malformed.
    std::string deep;
    for (int i = 0; i < 2000; ++i) deep += "<array>";
    deep = "<plist version=\"1.0\">" + deep;

    // The truncated and wrecked binaries lose their last 10 or have their last 32 bytes
    // overwritten, which is where the trailer lies. In the "naive count" row the closing tag sits
    // inside a comment, so a scan that counts tags as plain text would reckon one level too few.
    struct Case {
        const char* what;
        // Held as a std::string with its own length because several rows contain zero bytes, where
        // a C string would end.
        std::string data;
    } cases[] = {
        {"empty", ""},
        {"truncated xml", xml.substr(0, xml.size() / 2)},
        {"truncated binary", bin.substr(0, bin.size() - 10)},
        {"binary header only", "bplist00"},
        {"binary with a wrecked trailer", bin.substr(0, bin.size() - 32) + std::string(32, '\xff')},
        {"not a plist", "hello, world"},
        {"unclosed nesting", deep},
        {"mismatched tags", "<plist><dict><key>a</key><string>b</dict></plist>"},
        {"closed nesting too deep", nestedXml(300)},
        {"nesting hidden from a naive count",
         "<plist><!-- </array> -->" + nestedXml(300).substr(21)},
        {"NUL character reference in a key",
         "<plist><dict><key>a&#0;b</key><string>x</string></dict></plist>"},
        {"raw NUL byte", "<plist><dict><key>a\0b</key><true/></dict></plist>"s},
        {"binary key with a NUL", makeBplist({"\xd1\x01\x02",
                                              std::string("\x53"
                                                          "a\0b",
                                                          4),
                                              "\x10\x05"})},
        {"binary UTF-16 key with a NUL",
         makeBplist({"\xd1\x01\x02", std::string("\x62\x00\x61\x00\x00", 5), "\x10\x05"})},
        {"binary reference cycle", makeBplist({"\xa1\x00"})},
        {"binary reference out of range", makeBplist({"\xa1\x07"})},
        {"binary self-multiplying arrays",
         [] {
             // Each of the 40 arrays refers twice to the next one, and object 40 is a number. The
             // input is just 490 bytes and 40 levels deep, but copying it out as a tree would make
             // 2^40 leaves, so a depth limit alone does not stop it.
             std::vector<std::string> objs;
             for (int i = 0; i < 40; ++i)
                 objs.push_back(std::string("\xa2") + char(i + 1) + char(i + 1));
             objs.push_back("\x10\x01");
             return makeBplist(objs);
         }()},
        {"binary nested too deep",
         [] {
             // A chain of 300 arrays, each holding the next, with a number as object 300. That
             // index does not fit in one byte, so references are two bytes, high byte first: 300
             // is written as 1 and 44. The last argument of makeBplist has to say 2 to match.
             std::vector<std::string> objs;
             for (int i = 1; i <= 300; ++i)
                 objs.push_back(std::string("\xa1") + char(i >> 8) + char(i & 0xFF));
             objs.push_back("\x10\x01");
             return makeBplist(objs, 0, 2);
         }()},
    };
    for (const auto& c : cases) {
        // A fresh capture for each row, so a message logged for an earlier row cannot satisfy this
        // one.
        LogCapture logs;
        EXPECT_TRUE(Files::valueMapFromPlistData(bytesOf(c.data), "bad.plist").empty()) << c.what;
        EXPECT_TRUE(logs.contains("bad.plist")) << c.what;
    }
}

// ---- JSON ----

TEST(Json, ParsesIntoValues) {
    const Value v = Files::valueFromJson(
        R"({"en": {"CAT": "Cat", "n": 3, "big": 9007199254740993, "r": 1.5,
            "ok": true, "none": null, "list": [1, "two", [3]], "e": 1e3,
            "huge": -9223372036854775809}})",
        "en.json");
    const Value& en = v["en"];
    EXPECT_EQ(en["CAT"].asString(), "Cat");
    EXPECT_EQ(en["n"].type(), Value::Type::Int);
    // This is 2^53 + 1, which a double cannot hold. Reading it by way of a double would give a
    // number ending in 992.
    EXPECT_EQ(en["big"].asInt64(), 9007199254740993);
    EXPECT_EQ(en["r"].asDouble(), 1.5);
    // A number written with an exponent stays a Double, even when its value is whole.
    EXPECT_EQ(en["e"], Value(1000.0));
    // One below the smallest int64, so it cannot be an Int and falls back to Double instead of
    // wrapping round.
    EXPECT_EQ(en["huge"].type(), Value::Type::Double);
    EXPECT_TRUE(en["ok"].asBool());
    // A null member is kept as a key with a null value, so has() can tell it from an absent key.
    EXPECT_TRUE(en.has("none"));
    EXPECT_TRUE(en["none"].isNull());
    EXPECT_EQ(en["list"], Value(ValueVector{Value(1), Value("two"), Value(ValueVector{Value(3)})}));
}

TEST(Json, BadTextIsALoggedErrorAndNull) {
    // A parser that recurses once per bracket with no limit could run out of stack on this.
    const std::string deep(100000, '[');
    struct Case {
        const char* what;
        // The row with the embedded NUL passes its length, 5, so the bytes after the NUL are part
        // of the text. Stopping at the NUL would see a valid empty object.
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"unterminated object", "{\"a\": 1"},
        {"missing value", "{\"a\":}"},
        {"bad literal", "nul"},
        {"trailing data", "{} x"},
        {"embedded NUL", std::string("{}\0{}", 5)},
        {"deep nesting", deep},
        {"number out of range", "[1e400]"},
    };
    // An empty result alone would not do as proof of an error, since the text null parses to the
    // same Value. Hence the check of the log as well.
    for (const auto& c : cases) {
        LogCapture logs;
        EXPECT_TRUE(Files::valueFromJson(c.text, "bad.json").isNull()) << c.what;
        EXPECT_TRUE(logs.contains("cannot parse json bad.json")) << c.what;
    }
}

// ---- atomic writes ----

// The names in `dir`, sorted.
std::vector<std::string> namesIn(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        out.push_back(e.path().filename());
    // directory_iterator gives no particular order, so the names are sorted before tests compare
    // them with fixed lists.
    std::sort(out.begin(), out.end());
    return out;
}

TEST(WriteFileAtomic, ReplacesTheFileAndLeavesNoTemporary) {
    ScratchDir dir;
    const std::string path = dir / "store.json";
    ASSERT_TRUE(Files::writeFileAtomic(path, std::string_view("first")));
    ASSERT_TRUE(Files::writeFileAtomic(path, std::string_view("second")));
    EXPECT_EQ(readText(path), "second");
    // Listing the whole folder catches a left-over temporary whatever its name is.
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"store.json"});

    // A name that looks like a temporary is neither in the way nor touched.
    writeText(path + ".tmp", "stale");
    // Also goes through the overload for bytes; the writes above used text.
    ASSERT_TRUE(Files::writeFileAtomic(path, std::vector<uint8_t>{'3'}));
    EXPECT_EQ(readText(path), "3");
    EXPECT_EQ(readText(path + ".tmp"), "stale");
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"store.json", "store.json.tmp"}));

    // A name as long as a file name may be still gets a temporary that fits.
    const std::string longest = dir / std::string(255, 'n');
    // The name has 255 characters already. Adding a suffix such as .Ab12Cd.tmp would make it 266,
    // more than common file systems allow, so the temporary's name has to be shortened.
    ASSERT_TRUE(Files::writeFileAtomic(longest, std::string_view("long")));
    EXPECT_EQ(readText(longest), "long");
}

TEST(WriteFileAtomic, TemporariesAreKnownByTheirPath) {
    // The first argument is a full path, the second a bare file name. A match is the file's own
    // name, a dot, a six-character tag and .tmp.
    EXPECT_TRUE(Files::isTemporaryOf("/d/store.json", "store.json.Ab12Cd.tmp"));
    EXPECT_FALSE(Files::isTemporaryOf("/d/store.json", "store.json.tmp"));
    // This would be a temporary of store.json.bad, a different file. Accepting it would let one
    // file's cleanup claim another's temporary.
    EXPECT_FALSE(Files::isTemporaryOf("/d/store.json", "store.json.bad.Ab12Cd.tmp"));
    EXPECT_FALSE(Files::isTemporaryOf("/d/store.json", "other.json.Ab12Cd.tmp"));
    EXPECT_FALSE(Files::isTemporaryOf("/d/store.json", "store.json.Ab12Cd.png"));
    EXPECT_FALSE(Files::isTemporaryOf("/d/store.json", "store.json"));
}

// Programs writing the same file at the same moment each leave it whole: no write fails
// because another took or removed its temporary.
TEST(WriteFileAtomic, WritersOfOnePathAtOnceEachSucceedAndLeaveAWholeFile) {
    ScratchDir dir;
    const std::string path = dir / "shared.json";
    constexpr int kWriters = 8, kWrites = 40;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        // The child must leave through _exit: returning would run the rest of the tests and this
        // test's destructors a second time in the copied process.
        if (pid == 0) {
            setLogToStderr(false);
            // Each writer has its own letter and length, from 1000 times 'a' for the first to 1007
            // times 'h' for the last, so a mixture of two writes is visible.
            const std::string text(1000 + w, char('a' + w));
            int failed = 0;
            for (int i = 0; i < kWrites; ++i) failed += !Files::writeFileAtomic(path, text);
            _exit(failed ? 1 : 0);
        }
        children.push_back(pid);
    }
    // The children are waited for before the file is read, so the checks below see the final state
    // after 8 times 40 writes.
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a write failed";
    }
    const std::string got = readText(path);
    ASSERT_GE(got.size(), 1000u);
    // The ASSERT above ensures there is a first character to compare with. One repeated letter
    // throughout means that no second writer's bytes got in.
    EXPECT_EQ(got, std::string(got.size(), got[0])) << "one writer's whole text";
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"shared.json"});
}

TEST(WriteFileAtomic, FailureIsLoggedAndKeepsTheOldFile) {
    ScratchDir dir;
    writeText(dir / "plainfile", "x");
    // A parent that is a regular file, a parent that does not exist, a place in /proc where no
    // file can be made, and a path with no file name at its end. Missing parent folders are not
    // created by the writer.
    const std::string paths[] = {dir / "plainfile/child.json", dir / "no/such/dir/f.json",
                                 "/proc/ap-test-file", dir / "folder/"};
    for (const auto& p : paths) {
        LogCapture logs;
        EXPECT_FALSE(Files::writeFileAtomic(p, std::string_view("new"))) << p;
        EXPECT_TRUE(logs.contains("cannot write " + p)) << p;
    }

    // A full disk (a file-size limit, which even root cannot write past) in a child: the old
    // file stays and no temporary is left. Exit 0: failed and logged; 1: claimed success; 2:
    // nothing logged.
    const std::string kept = dir / "kept.json";
    writeText(kept, "old");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default SIGXFSZ ends the process. Ignored, it lets the write return an error, which
        // is the path under test.
        signal(SIGXFSZ, SIG_IGN);
        // Two bytes are allowed, and the new text has 14.
        rlimit limit{2, 2};
        setrlimit(RLIMIT_FSIZE, &limit);
        LogCapture logs;
        const bool written = Files::writeFileAtomic(kept, std::string_view("new and longer"));
        _exit(written ? 1 : logs.contains("cannot write " + kept) ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << WEXITSTATUS(status);
    EXPECT_EQ(readText(kept), "old");
    // The listing also shows that the four failed writes above left nothing behind.
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"kept.json", "plainfile"}));
}

// ---- path safety ----

TEST(IsInside, PathSafetyTable) {
    ScratchDir dir;
    const std::string root = dir / "root";
    std::filesystem::create_directories(root + "/sub");
    std::filesystem::create_directories(dir / "outside");
    writeText(root + "/sub/file.png", "x");
    // These links cover the ways a path can look harmless and end elsewhere: out of the root, to a
    // missing target, to itself, or back to the root. rootlink lies outside and points at the
    // root, so the root can be reached under a second name.
    std::filesystem::create_directory_symlink(dir / "outside", root + "/out");
    std::filesystem::create_directory_symlink(root + "/sub", root + "/in");
    std::filesystem::create_symlink(dir / "nowhere/x", root + "/dangling");
    std::filesystem::create_symlink(root + "/loop", root + "/loop");
    std::filesystem::create_directory_symlink(root, root + "/self");
    std::filesystem::create_directory_symlink(root, dir / "rootlink");

    // One character over the 255 that the table accepts as a single name.
    const std::string longName(256, 'n');
    // Grows by 9 characters a time and stops at 4104. Each part is just 8 characters long, so what
    // is wrong with this path is its total length.
    std::string tooLong;
    while (tooLong.size() <= 4096) tooLong += "abcdefgh/";

    // Relative paths are taken from the root and need not exist yet. A ".." is refused even where
    // it would land inside, as in sub/../a.png, and the root does not count as inside itself.
    struct Case {
        std::string path;
        bool inside;
    } cases[] = {
        {"a.png", true},
        {"sub/file.png", true},
        {"new/folders/a.png", true},
        {"./sub//file.png", true},
        {"caf\xc3\xa9.png", true},
        {std::string(255, 'n'), true},
        {root + "/sub/a.png", true},
        {dir / "rootlink/sub/a.png", true},  // root named through a link
        {"in/a.png", true},                  // link that stays inside
        {"", false},
        {".", false},
        {"sub/..", false},
        {"sub/../a.png", false},
        {"../outside/a.png", false},
        {"/etc/passwd", false},
        {root + "/../outside/a.png", false},
        {dir / "rootx/a.png", false},  // shares a prefix with the root, not a parent
        {"out/a.png", false},          // link that leads out
        {"out", false},
        {"dangling", false},
        {"loop/a.png", false},
        {"self", false},  // the root itself
        {"sub/file.png/x", false},
        {longName, false},
        {tooLong, false},
        {"\xff\xfe.png", false},
        {"\xc0\xaf.png", false},      // overlong "/"
        {"\xed\xa0\x80.png", false},  // surrogate
        {"caf\xc3", false},           // cut sequence
        {"a\x01.png", false},
        {std::string("a\0b", 3), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Files::isInside(root, c.path), c.inside) << "path: " << c.path;
    }
    // The root may be written with a trailing slash or through a link. An empty root contains
    // nothing.
    EXPECT_TRUE(Files::isInside(root + "/", "a.png"));
    EXPECT_TRUE(Files::isInside(dir / "rootlink", "a.png"));
    EXPECT_FALSE(Files::isInside("", "a.png"));
}

TEST(Files, CreateDirectoriesAndNormalise) {
    ScratchDir dir;
    EXPECT_TRUE(Files::createDirectories(dir / "x/y/z"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "x/y/z"));
    writeText(dir / "file", "f");
    LogCapture logs;
    // A regular file stands where a parent folder is needed, so creation fails.
    EXPECT_FALSE(Files::createDirectories(dir / "file/sub"));
    EXPECT_TRUE(logs.contains("cannot create folder " + dir / "file/sub"));

    // Drops "." parts, doubled slashes and the trailing slash by text alone. ".." stays, because
    // removing "a/.." would change the target if a were a link. A path that reduces to nothing
    // becomes "." rather than an empty string.
    EXPECT_EQ(Files::lexicallyNormal("a//./b/"), "a/b");
    EXPECT_EQ(Files::lexicallyNormal("/a/../b"), "/a/../b");
    EXPECT_EQ(Files::lexicallyNormal("./"), ".");
}
