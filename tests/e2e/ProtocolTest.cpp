// The real program through its automation protocol: spawned with pipes, one JSON request per
// line in, one answer per line out.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../support/TempDir.h"
#include "ProgramPipes.h"
#include "engine/base/Log.h"
#include "engine/files/Files.h"
#include "engine/storage/Preferences.h"

using engine::Value;

namespace {

// The program on pipes; a request that cannot be written or gets no answer fails the test.
class Program : public e2etest::ProgramPipes {
  public:
    using ProgramPipes::ProgramPipes;

    // This hides the base's bool send. ASSERT_TRUE needs a void function and returns from this
    // helper alone, so after a failed write ask still goes on to its read.
    void send(const std::string& line) { ASSERT_TRUE(ProgramPipes::send(line)); }
    // Sends one line and reads one line back, so requests and answers stay paired as long as each
    // request gets exactly one answer. An empty line counts as no answer; that failure is not
    // fatal, and the line is still handed to the parser.
    Value ask(const std::string& request) {
        send(request);
        const std::string line = readLine();
        EXPECT_FALSE(line.empty()) << "no answer to " << request;
        return engine::Files::valueFromJson(line, "answer");
    }
};

// Takes the size from the PNG header alone, without decoding the image: 8 signature bytes, then
// the length and name of the first chunk, then width at byte 16 and height at byte 20. A missing
// file, one under 24 bytes or a wrong signature gives false and leaves w and h as they were.
bool pngSize(const std::string& path, int& w, int& h) {
    std::ifstream f(path, std::ios::binary);
    // Unsigned, so that bytes of 0x80 and up do not turn negative when they are widened for the
    // shifts.
    unsigned char b[24];
    if (!f.read(reinterpret_cast<char*>(b), 24)) return false;
    if (std::memcmp(b, "\x89PNG\r\n\x1a\n", 8) != 0) return false;
    // The most significant byte comes first: 00 00 05 36 gives (5 << 8) | 0x36 = 1280 + 54 = 1334.
    w = (b[16] << 24) | (b[17] << 16) | (b[18] << 8) | b[19];
    h = (b[20] << 24) | (b[21] << 16) | (b[22] << 8) | b[23];
    return true;
}

class Protocol : public ::testing::Test {
  protected:
    // gtest builds a new fixture for each test, so no stored data passes from one test to the
    // next. The directory also outlives the Program, which is a local of the test body.
    testsupport::TempDir dir;
    // Extra flags go after the common ones. The "data" name matters: QuitFlushesStoredPreferences
    // looks for the stored file under it.
    std::vector<std::string> args(std::vector<std::string> extra = {}) {
        std::vector<std::string> a = {"--automation", "--seed", "5", "--data", dir.file("data")};
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }
};

TEST_F(Protocol, AnswersEveryRequestOnItsOwnLine) {
    // The design width stays 1334, so this aspect gives a height of 1334 * 9 / 19.5 = 615.7,
    // rounded to the 616 expected below.
    Program p(args({"--aspect", "19.5:9"}), dir.file("stderr.txt"));
    ASSERT_TRUE(p.started());

    Value a = p.ask(R"({"op":"advance","seconds":1})");
    EXPECT_TRUE(a["ok"].asBool());
    EXPECT_DOUBLE_EQ(a["time"].asDouble(), 1.0);
    // 12.13 s is 606.5 frames of 0.02 s, so 607 are run: 12.14 s on top of the first second makes
    // 13.14.
    a = p.ask(R"({"op":"advance","seconds":12.13})");
    EXPECT_DOUBLE_EQ(a["time"].asDouble(), 13.14) << "whole 0.02 s frames until the time passed";

    a = p.ask(R"({"op":"tree"})");
    ASSERT_TRUE(a["ok"].asBool());
    const Value& scene = a["scene"];
    EXPECT_FALSE(scene["type"].asString().empty());
    const engine::ValueVector& box = scene["box"].asVector();
    ASSERT_EQ(box.size(), 4u);
    EXPECT_FLOAT_EQ(box[2].asFloat(), 1334);
    EXPECT_FLOAT_EQ(box[3].asFloat(), 616) << "the height follows the 19.5:9 screen";
    EXPECT_EQ(scene["children"].type(), Value::Type::Vector);

    // The touch phases go in the order of a real gesture, and the key is released after it is
    // pressed. Only tap and drag move the clock here, which the time check after the loop relies
    // on.
    for (const char* ok :
         {R"({"op":"touch","phase":"began","x":10,"y":10})",
          R"({"op":"touch","phase":"moved","x":20,"y":10})",
          R"({"op":"touch","phase":"ended","x":20,"y":10})", R"({"op":"tap","x":667,"y":300})",
          R"({"op":"drag","from":[100,100],"to":[400,300],"seconds":0.3})",
          R"({"op":"key","key":"back","phase":"pressed"})",
          R"({"op":"key","key":"back","phase":"released"})", R"({"op":"app","event":"background"})",
          R"({"op":"app","event":"foreground"})"}) {
        EXPECT_TRUE(p.ask(ok)["ok"].asBool()) << ok;
    }
    // Advancing by zero reads the clock without running a frame. The tap added 0.02 s and the drag
    // 0.3 s, so 13.14 becomes 13.46; the small tolerance allows for rounding in the sum.
    a = p.ask(R"({"op":"advance","seconds":0})");
    EXPECT_NEAR(a["time"].asDouble(), 13.46, 1e-9) << "tap is one frame, drag 15";

    const std::string shot = dir.file("shot.png");
    // The path is pasted into the JSON unescaped, so it must not contain quotes or backslashes.
    a = p.ask(R"({"op":"screenshot","path":")" + shot + R"("})");
    EXPECT_TRUE(a["ok"].asBool());
    int w = 0, h = 0;
    ASSERT_TRUE(pngSize(shot, w, h));
    EXPECT_EQ(w, 1334);
    EXPECT_EQ(h, 616);

    a = p.ask(R"({"op":"audio"})");
    EXPECT_TRUE(a["ok"].asBool());
    EXPECT_EQ(a["calls"].type(), Value::Type::Vector);
    a = p.ask(R"({"op":"analytics"})");
    EXPECT_TRUE(a["ok"].asBool());
    // The type is checked, not the content: each list has to be present even when nothing was
    // recorded in it.
    for (const char* k : {"screens", "events", "host", "urls"})
        EXPECT_EQ(a[k].type(), Value::Type::Vector) << k;

    // Asking for the log also empties it. This has to be the first log request of the test, or the
    // line written at startup would already be gone.
    a = p.ask(R"({"op":"log"})");
    ASSERT_TRUE(a["ok"].asBool());
    bool started = false;
    for (const Value& l : a["lines"].asVector())
        started = started || l.asString().find("desktop: headless 1334x616") == 0;
    EXPECT_TRUE(started);
    EXPECT_TRUE(p.ask(R"({"op":"log"})")["lines"].asVector().empty()) << "since the last ask";

    a = p.ask(R"({"op":"prefs"})");
    EXPECT_TRUE(a["ok"].asBool());
    EXPECT_EQ(a["prefs"].type(), Value::Type::Map);

    EXPECT_TRUE(p.ask(R"({"op":"quit"})")["ok"].asBool());
    EXPECT_EQ(p.wait(), 0);
    // Nothing but answers on stdout, each an object that starts with "ok".
    for (const std::string& l : p.lines()) EXPECT_EQ(l.rfind("{\"ok\":", 0), 0u) << l;
}

// All the cases go to one process in turn, so each answer also shows that the bad request before
// it did not end the program.
TEST_F(Protocol, BadRequestsGetErrorsAndTheProgramGoesOn) {
    Program p(args());
    ASSERT_TRUE(p.started());
    struct Case {
        const char* request;
        const char* error;  // start of the error text
    };
    // Several cases hold a value just past what is accepted, such as a width of 15 or a height of
    // 8193. 99999999999 is above the int maximum of 2147483647, and 1e300 is above the float
    // maximum of about 3.4e38.
    const Case cases[] = {
        {"not json", "malformed request"},
        {"[1,2]", "request is not an object"},
        {R"({"seconds":1})", "missing op"},
        {R"({"op":"fly"})", "unknown op fly"},
        {R"({"op":"advance"})", "advance needs seconds"},
        {R"({"op":"advance","seconds":-1})", "seconds must be"},
        {R"({"op":"advance","seconds":1e9})", "seconds must be"},
        {R"({"op":"touch","phase":"hover","x":1,"y":1})", "unknown phase"},
        {R"({"op":"tap","x":1})", "tap needs x and y"},
        {R"({"op":"drag","from":[1],"to":[2,2],"seconds":1})", "drag needs from and to"},
        {R"({"op":"key","key":"home"})", "unknown key"},
        {R"({"op":"app","event":"sleep"})", "unknown event"},
        {R"({"op":"ad","action":"close"})", "no ad showing"},
        {R"({"op":"screenshot","path":"/nonexistent-dir/x.png"})", "cannot write"},
        {R"({"op":"prefs","set":[1]})", "\"set\" is not an object"},
        {R"({"op":"prefs","set":{"LEVEL":2,"k":null}})", "\"k\" is not a string, bool or number"},
        {R"({"op":"prefs","set":{"k":99999999999}})", "\"k\" is out of int range"},
        {R"({"op":"prefs","set":{"k":1e300}})", "\"k\" is out of float range"},
        {R"({"op":"resize","width":800})", "resize needs width and height"},
        {R"({"op":"resize","width":15,"height":600})", "width and height must be whole pixels"},
        {R"({"op":"resize","width":800.5,"height":600})", "width and height must be whole pixels"},
        {R"({"op":"resize","width":800,"height":8193})", "width and height must be whole pixels"},
        {R"({"op":"click","x":10})", "click needs x and y"},
        {R"({"op":"click","x":10,"y":10})", "no window to click in"},
    };
    for (const Case& c : cases) {
        const Value a = p.ask(c.request);
        EXPECT_FALSE(a["ok"].asBool()) << c.request;
        // rfind from position 0 can match only at the very start, so the table needs just the
        // beginning of each message and the rest may vary.
        EXPECT_EQ(a["error"].asString().rfind(c.error, 0), 0u)
            << c.request << " -> " << a["error"].asString();
    }
    // LEVEL was a valid entry in the request refused because of "k", so finding it here would mean
    // that the set had been applied halfway.
    EXPECT_FALSE(p.ask(R"({"op":"prefs"})")["prefs"].has("LEVEL")) << "a refused set sets nothing";
    // The clock reads exactly 0.5, which also proves that none of the refused requests let time
    // pass.
    EXPECT_DOUBLE_EQ(p.ask(R"({"op":"advance","seconds":0.5})")["time"].asDouble(), 0.5);
    p.closeInput();
    EXPECT_EQ(p.wait(), 0) << "the end of input ends the program";
}

TEST_F(Protocol, QuitFlushesStoredPreferences) {
    Program p(args());
    ASSERT_TRUE(p.started());
    // One value of each kind the store takes: string, int, float and bool.
    const Value set =
        p.ask(R"({"op":"prefs","set":{"LANGUAGE":"fr","LEVEL":2,"volume":0.5,"bMusic":false}})");
    EXPECT_EQ(set["prefs"]["LANGUAGE"].asString(), "fr");
    EXPECT_TRUE(p.ask(R"({"op":"quit"})")["ok"].asBool());
    // The file is read only after the process has ended, so what it holds by then is final.
    EXPECT_EQ(p.wait(), 0);
    EXPECT_TRUE(std::filesystem::exists(dir.file("data/UserDefault.json")));
    engine::Preferences back(dir.file("data/UserDefault.json"));
    EXPECT_EQ(back.getString("LANGUAGE"), "fr");
    EXPECT_EQ(back.getInt("LEVEL"), 2);
    // 0.5 has an exact binary form, so plain equality is enough here.
    EXPECT_EQ(back.getFloat("volume"), 0.5f);
    EXPECT_TRUE(back.has("bMusic"));
    // The default passed is true, so a false result can only come from the stored value.
    EXPECT_FALSE(back.getBool("bMusic", true));
}

// Runs without --automation: no request is sent, and the program has to end by itself once the
// picture is written.
TEST(Program, HeadlessScreenshotRunWritesOneFrame) {
    testsupport::TempDir dir;
    Program p({"--screenshot", dir.file("s.png"), "--after", "0.5", "--size", "640x480", "--data",
               dir.file("data")});
    ASSERT_TRUE(p.started());
    EXPECT_EQ(p.wait(), 0);
    int w = 0, h = 0;
    ASSERT_TRUE(pngSize(dir.file("s.png"), w, h));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
}

// A --screenshot run stopped before its time writes nothing, says so and exits non-zero, in a
// window (SDL's offscreen video driver) as headless.
TEST(Program, AScreenshotRunCutShortBySignalWritesNothingAndSaysSo) {
    // Both times are long so that the signal arrives before the screenshot is due.
    struct Case {
        const char* what;
        std::vector<std::string> args;
    } cases[] = {
        {"headless", {"--headless", "--after", "86400"}},
        {"window", {"--window", "--after", "600"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        // The program's stderr goes into the same directory, which is why err.txt is expected in
        // the listing at the end.
        const std::string shot = dir.file("s.png"), err = dir.file("err.txt");
        std::vector<std::string> args = {"--screenshot", shot,     "--size",
                                         "640x480",      "--data", dir.file("data")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Program p(args, err);
        ASSERT_TRUE(p.started());
        // Once the program says it runs, its frames are under way.
        auto text = [&] {
            // Opens the file anew on each call, so every look sees what the program has written up
            // to then.
            std::ifstream in(err);
            std::ostringstream all;
            all << in.rdbuf();
            return all.str();
        };
        // Polls every 10 ms for at most 2000 rounds, about 20 s, so a program that never reports
        // fails the check below instead of hanging the test.
        for (int i = 0; i < 2000 && text().find("desktop: ") == std::string::npos; ++i)
            usleep(10000);
        ASSERT_NE(text().find("desktop: "), std::string::npos) << text();
        p.sendSignal(SIGTERM);
        // 128 plus the signal number is the shell's convention for a run ended by a signal;
        // SIGTERM is 15, so 143.
        EXPECT_EQ(p.wait(), 128 + SIGTERM);
        EXPECT_NE(text().find("stopped by signal 15"), std::string::npos) << text();
        EXPECT_NE(text().find("no screenshot written"), std::string::npos);
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            names.push_back(e.path().filename());
        // Directory iteration has no fixed order, so the names are sorted before they are
        // compared. Comparing the whole list also catches a partial or temporary file left beside
        // the target.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"data", "err.txt"})) << "nothing written";
    }
}

// A locale as a system reports it reaches the game as its language, as LANG does.
TEST(Program, ALocaleGivenToLangIsTheGamesLanguage) {
    // Only the part before the region counts, whether "_" or "-" separates it, and an encoding
    // suffix is dropped too: zh_TW.UTF-8 gives zh. A bare code passes through unchanged.
    for (const auto& [locale, code] :
         std::vector<std::pair<std::string, std::string>>{{"zh_TW", "zh"},
                                                          {"pt_BR", "pt"},
                                                          {"en-US", "en"},
                                                          {"zh_TW.UTF-8", "zh"},
                                                          {"th", "th"}}) {
        testsupport::TempDir dir;
        // The level selection reads the string table of the language when it is built.
        Program p(
            {"--automation", "--lang", locale, "--start", "selection", "--data", dir.file("data")});
        ASSERT_TRUE(p.started()) << locale;
        // The language line is logged only once the selection scene has been built, so time has to
        // run before the log is read.
        p.ask(R"({"op":"advance","seconds":4})");
        const Value log = p.ask(R"({"op":"log"})");
        bool found = false;
        for (const Value& l : log["lines"].asVector())
            found = found || l.asString() == "AudioManager::languageCurrent :" + code;
        EXPECT_TRUE(found) << locale << " should give " << code;
        p.ask(R"({"op":"quit"})");
        EXPECT_EQ(p.wait(), 0);
    }
}

TEST(Program, BadFlagsAreRefused) {
    testsupport::TempDir dir;
    // The first list names its type because a braced range needs at least one typed element to
    // deduce from. The last one ends right after its flag, with no value following.
    for (std::vector<std::string> bad : {std::vector<std::string>{"--size", "12"},
                                         {"--aspect", "3:2"},
                                         {"--ads", "maybe"},
                                         {"--start", "moon"},
                                         {"--seed", "-4"},
                                         {"--after", "soon"},
                                         {"--frobnicate"},
                                         {"--server", "ftp://127.0.0.1"},
                                         {"--server", "http://"},
                                         {"--lang", "zh_TW!"},
                                         {"--dpi"}}) {
        Program p(bad, dir.file("err.txt"));
        // The process does start; the refusal comes from the program itself, as exit status 2 and
        // a message on stderr that begins with its name.
        ASSERT_TRUE(p.started());
        EXPECT_EQ(p.wait(), 2) << bad[0];
        std::ifstream err(dir.file("err.txt"));
        std::ostringstream all;
        all << err.rdbuf();
        const std::string text = all.str();
        EXPECT_NE(text.find("animal-puzzle: "), std::string::npos) << bad[0];
    }
}

}  // namespace
