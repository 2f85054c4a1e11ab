/*
 * Tests a typed key and value store kept in one JSON file. Setters change memory, and flush()
 * carries the changes to disk: it waits for the lock file beside the store, merges with what other
 * writers left there, and replaces the file in one step. Opening reads the file back, and damage
 * is logged and copied to a .bad file. Child processes made with fork() play the other program,
 * the full disk and the crash, and report through their exit status or shared memory.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <filesystem>
#include <random>

#include "TestSupport.h"
#include "engine/files/Files.h"
#include "engine/storage/Preferences.h"

using namespace engine;
using filestest::LogCapture;
using filestest::readText;
using filestest::ScratchDir;
using filestest::writeText;

TEST(Preferences, AbsentKeysReadAsTheTypeDefaultOrTheCallersDefault) {
    ScratchDir dir;
    Preferences prefs(dir / "UserDefault.json");
    EXPECT_EQ(prefs.getString("GMLanguage"), "");
    EXPECT_EQ(prefs.getString("GMLanguage", "en"), "en");
    EXPECT_FALSE(prefs.getBool("bMusic"));
    EXPECT_TRUE(prefs.getBool("bMusic", true));
    EXPECT_EQ(prefs.getInt("LEVEL"), 0);
    EXPECT_EQ(prefs.getInt("LEVEL", 7), 7);
    EXPECT_EQ(prefs.getFloat("volume"), 0.f);
    EXPECT_EQ(prefs.getFloat("volume", 0.1f), 0.1f);
    // Reading with a default does not store the default, so the key is still absent after the
    // reads above.
    EXPECT_FALSE(prefs.has("LEVEL"));

    // A stored false or 0 is not "absent".
    prefs.setBool("bMusic", false);
    // Presence decides whether the caller's default is used, not whether the stored value is zero
    // or false.
    prefs.setInt("LEVEL", 0);
    EXPECT_FALSE(prefs.getBool("bMusic", true));
    EXPECT_EQ(prefs.getInt("LEVEL", 7), 0);
    EXPECT_TRUE(prefs.has("LEVEL"));
}

TEST(Preferences, TypedValuesSurviveFlushAndReopen) {
    ScratchDir dir;
    const std::string path = dir / "UserDefault.json";
    // The lone \xff byte is not valid UTF-8 and comes back as the three bytes of U+FFFD, so the 31
    // bytes given here are 33 in the check after reopening.
    const std::string tricky =
        std::string("quote\" back\\ new\nline \xe0\xb8\x81 \xff raw\0nul", 31);
    const float floats[] = {0.1f, -0.0f, 1e-7f, 3.4e38f, 1.0f, 123456.789f};
    {
        Preferences prefs(path);
        prefs.setString("GMLanguage", "vi");
        prefs.setString("tricky", tricky);
        prefs.setString("", "empty key");
        prefs.setBool("bMusic", true);
        prefs.setBool("GMIsValid", false);
        prefs.setInt("LEVEL", 3);
        // The two ends of the int range, where a detour through a narrower or less exact type
        // would show.
        prefs.setInt("min", INT_MIN);
        prefs.setInt("max", INT_MAX);
        for (size_t i = 0; i < std::size(floats); ++i)
            prefs.setFloat("f" + std::to_string(i), floats[i]);
        prefs.setString("dropped", "x");
        prefs.remove("dropped");
        ASSERT_TRUE(prefs.flush());
        // Set after the flush and then left to the destructor. The reopened store must not have
        // it, so going out of scope does not write.
        prefs.setString("unflushed", "only in memory");
        EXPECT_EQ(prefs.getString("unflushed"), "only in memory");
    }
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

    LogCapture logs;
    Preferences back(path);
    // Opening a sound store logs nothing. The capture has to exist before the Preferences object,
    // as its constructor does the reading.
    EXPECT_TRUE(logs.lines.empty());
    EXPECT_EQ(back.getString("GMLanguage"), "vi");
    // Invalid UTF-8 is stored as U+FFFD, so the file stays valid JSON text.
    EXPECT_EQ(back.getString("tricky"),
              std::string("quote\" back\\ new\nline \xe0\xb8\x81 \xef\xbf\xbd raw\0nul", 33));
    EXPECT_EQ(back.getString(""), "empty key");
    EXPECT_TRUE(back.getBool("bMusic"));
    // has() is checked as well as the value, since a lost key and a stored false read alike
    // without a default.
    EXPECT_TRUE(back.has("GMIsValid"));
    EXPECT_FALSE(back.getBool("GMIsValid", true));
    EXPECT_EQ(back.getInt("LEVEL"), 3);
    EXPECT_EQ(back.getInt("min"), INT_MIN);
    EXPECT_EQ(back.getInt("max"), INT_MAX);
    // Compared for exact equality, so the text in the file must carry enough digits to give back
    // the same float, even for one like 0.1f that has no exact binary form.
    for (size_t i = 0; i < std::size(floats); ++i)
        EXPECT_EQ(back.getFloat("f" + std::to_string(i)), floats[i]) << i;
    EXPECT_FALSE(back.has("dropped"));
    EXPECT_FALSE(back.has("unflushed"));

    const ValueMap& all = back.all();
    EXPECT_EQ(all.at("GMLanguage").type(), Value::Type::String);
    EXPECT_EQ(all.at("bMusic").type(), Value::Type::Bool);
    EXPECT_EQ(all.at("LEVEL").type(), Value::Type::Int);
    // Floats keep a type of their own in the store and do not come back as Double.
    EXPECT_EQ(all.at("f0").type(), Value::Type::Float);
    // Eight named keys, the empty one included, plus one for each float. The removed and the
    // unflushed key do not count.
    EXPECT_EQ(all.size(), 8u + std::size(floats));
}

// Two stores on one file, as two copies of the program: each flush lays only its own changes
// over what is on disk, so neither loses the other's completed write.
TEST(Preferences, StoresSharingAFileKeepEachOthersWrites) {
    ScratchDir dir;
    const std::string path = dir / "UserDefault.json";
    {
        Preferences seed(path);
        seed.setInt("LEVEL", 1);
        seed.setString("doomed", "x");
        seed.setBool("bMusic", true);
        ASSERT_TRUE(seed.flush());
    }
    // Both are opened before either writes, so each starts from the same seed and knows nothing of
    // the other's changes.
    Preferences a(path), b(path);
    a.setString("LANGUAGE", "fr");
    a.setInt("LEVEL", 2);
    b.setBool("bSpeaker", true);
    b.remove("doomed");
    ASSERT_TRUE(a.flush());
    ASSERT_TRUE(b.flush());
    // b was not reopened: its own flush brought the values from disk into its memory.
    EXPECT_EQ(b.getString("LANGUAGE"), "fr") << "a flush takes in what others wrote";
    EXPECT_EQ(b.getInt("LEVEL"), 2) << "a key b never touched keeps a's value";
    b.setInt("LEVEL", 3);  // the same key: the later flush wins
    ASSERT_TRUE(b.flush());

    Preferences back(path);
    EXPECT_EQ(back.getString("LANGUAGE"), "fr");
    EXPECT_EQ(back.getInt("LEVEL"), 3);
    EXPECT_TRUE(back.getBool("bSpeaker"));
    EXPECT_TRUE(back.getBool("bMusic"));
    EXPECT_FALSE(back.has("doomed")) << "a removal is a change too";

    // After clear() the file is exactly what is in memory.
    a.clear();
    a.setInt("only", 1);
    ASSERT_TRUE(a.flush());
    Preferences cleared(path);
    EXPECT_EQ(cleared.all().size(), 1u);
    EXPECT_EQ(cleared.getInt("only"), 1);
    // The lock beside the store is all that is left besides it.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"UserDefault.json", "UserDefault.json.lock"}));
}

// A flush waits while another program holds the store's lock (it is in the middle of a write
// of its own) and then lays its change over what that program wrote.
TEST(Preferences, AFlushWaitsForAnotherWriterAndKeepsItsWrite) {
    ScratchDir dir;
    const std::string path = dir / "UserDefault.json";
    Preferences mine(path);
    // The pipe carries one byte that tells the parent the child now holds the lock. Without it the
    // flush could run before the lock is taken and the test would prove nothing.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child takes the lock by hand on the path with .lock added, the same file that
        // flush() uses.
        const int fd = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT, 0644);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) _exit(1);
        (void)!write(ready[1], "x", 1);
        usleep(300 * 1000);  // the other program is slow; the flush must wait, not go ahead
        // Written in the store's own form: each key maps to an object with a type tag "t" and a
        // value "v".
        const bool ok = Files::writeFileAtomic(path, R"({"theirs":{"t":"i","v":7}})");
        _exit(ok ? 0 : 1);  // exiting drops the lock
    }
    char b;
    // Blocks until the child has the lock, so the flush below starts while the child is still
    // asleep.
    ASSERT_EQ(read(ready[0], &b, 1), 1);
    // This store was opened before any file existed, so it has no knowledge of "theirs". The key
    // can survive just because flush() reads the disk after it gets the lock.
    mine.setInt("mine", 1);
    EXPECT_TRUE(mine.flush());
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(ready[0]);
    close(ready[1]);
    Preferences back(path);
    EXPECT_EQ(back.getInt("mine"), 1);
    EXPECT_EQ(back.getInt("theirs"), 7) << "the other program's write was kept";
}

TEST(Preferences, SharedStoreLivesInTheWritableFolder) {
    ScratchDir dir;
    // Set before the shared store is fetched, because the path checked next is built from the
    // writable folder.
    Files::instance().setWritablePath(dir / "data");
    Preferences& prefs = Preferences::instance();
    EXPECT_EQ(prefs.path(), dir / "data/UserDefault.json");
    prefs.setInt("LEVEL", 2);
    ASSERT_TRUE(prefs.flush());
    // A separate object reads the file, which shows the value is on disk and not just in the
    // shared store's memory.
    EXPECT_EQ(Preferences(dir / "data/UserDefault.json").getInt("LEVEL"), 2);
    EXPECT_EQ(&Preferences::instance(), &prefs);
}

TEST(Preferences, DamagedStoreIsLoggedKeptAsBadAndStartsEmpty) {
    const std::string good =
        R"({"LEVEL":{"t":"i","v":4},"bMusic":{"t":"b","v":true},"GMLanguage":{"t":"s","v":"en"}})";
    struct Case {
        const char* what;
        std::string text;
        // One bad entry makes open() return false but does not cost the good ones: in the row with
        // the unknown type, LEVEL loads and x is dropped. If the text as a whole cannot be used,
        // nothing survives.
        size_t survivors;  // well-formed entries that are still loaded
    } cases[] = {
        {"empty file", "", 0},
        {"truncated", good.substr(0, good.size() / 2), 0},
        {"not json", "\x01\x02garbage", 0},
        {"array root", "[1,2]", 0},
        {"entry of unknown type", R"({"LEVEL":{"t":"i","v":4},"x":{"t":"q","v":1}})", 1},
        {"value of the wrong type", R"({"LEVEL":{"t":"i","v":"4"},"ok":{"t":"b","v":true}})", 1},
        {"int out of range", R"({"LEVEL":{"t":"i","v":4294967296}})", 0},
        {"entry not an object", R"({"LEVEL":4})", 0},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        const std::string path = dir / "UserDefault.json";
        writeText(path, c.text);
        LogCapture logs;
        // Made empty and then opened by a call, because open() returns whether the store was sound
        // and a constructor could not.
        Preferences prefs;
        EXPECT_FALSE(prefs.open(path)) << c.what;
        EXPECT_EQ(prefs.all().size(), c.survivors) << c.what;
        EXPECT_TRUE(logs.contains(path)) << c.what;
        // The .bad file is a copy with the same bytes. The damaged original stays in place until a
        // flush replaces it, so merely opening a store changes nothing in it.
        EXPECT_EQ(readText(path + ".bad"), c.text) << c.what;
        EXPECT_EQ(readText(path), c.text) << c.what << ": replaced before a flush";

        // The store stays usable after damage: the next flush writes a sound file over the broken
        // one.
        prefs.setString("GMLanguage", "th");
        ASSERT_TRUE(prefs.flush()) << c.what;
        EXPECT_EQ(Preferences(path).getString("GMLanguage"), "th") << c.what;
    }
}

TEST(Preferences, MissingStoreIsEmptyWithoutComplaint) {
    ScratchDir dir;
    LogCapture logs;
    Preferences prefs;
    // A missing file is the normal first start, not damage, so open() succeeds and no .bad file is
    // made.
    EXPECT_TRUE(prefs.open(dir / "none.json"));
    EXPECT_TRUE(prefs.all().empty());
    EXPECT_TRUE(logs.lines.empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "none.json.bad"));
}

TEST(Preferences, FailedFlushKeepsValuesInMemoryAndTheOldStoreReadable) {
    ScratchDir dir;
    writeText(dir / "plainfile", "x");
    {
        // The folder cannot exist: its parent is a regular file (blocks root too).
        LogCapture logs;
        Preferences prefs(dir / "plainfile/UserDefault.json");
        prefs.setString("GMLanguage", "en");
        EXPECT_FALSE(prefs.flush());
        EXPECT_TRUE(
            logs.contains("cannot flush preferences to " + dir / "plainfile/UserDefault.json"));
        EXPECT_EQ(prefs.getString("GMLanguage"), "en");
    }
    {
        LogCapture logs;
        // With no path there is nowhere to write, so the flush must fail and say so in the log.
        Preferences unopened;
        unopened.setInt("LEVEL", 1);
        EXPECT_FALSE(unopened.flush());
        EXPECT_FALSE(logs.lines.empty());
    }

    const std::string path = dir / "UserDefault.json";
    {
        Preferences prefs(path);
        prefs.setString("GMLanguage", "old");
        ASSERT_TRUE(prefs.flush());
    }
    // Kept to compare byte for byte after the failed flush.
    const std::string before = readText(path);

    // A full disk: the child may write at most 64 bytes per file.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Ignored so that going over the size limit becomes a failed write instead of ending the
        // child.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim {};
        // Reads the present limits first so that the hard limit is kept and just the soft one is
        // lowered.
        getrlimit(RLIMIT_FSIZE, &lim);
        lim.rlim_cur = 64;
        setrlimit(RLIMIT_FSIZE, &lim);
        engine::setLogToStderr(false);
        Preferences prefs(path);
        // 500 characters cannot fit in a 64-byte file, whatever else the store holds.
        prefs.setString("GMLanguage", std::string(500, 'n'));
        const bool flushed = prefs.flush();
        const bool kept = prefs.getString("GMLanguage") == std::string(500, 'n');
        // Exit status 0 needs both halves: the flush reported failure, and the new value is still
        // in memory.
        _exit(!flushed && kept ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "flush into a full folder should fail and keep values";
    EXPECT_EQ(readText(path), before);
    EXPECT_EQ(Preferences(path).getString("GMLanguage"), "old");
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

namespace {

// Gives a store one of two known contents: 48 keys when small, 1200 when big. The names overlap
// but the values differ; for index 2 the small store has aaa2, 2 and 0.5, the big one forty B's
// and 2, then -2 and 1.0. A mixture of the two therefore equals neither.
void fillStore(Preferences& prefs, bool big) {
    // Without this, going from big to small would leave the keys of indexes 12 to 299 behind. It
    // also makes the next flush replace the file instead of merging with it.
    prefs.clear();
    const int n = big ? 300 : 12;
    for (int i = 0; i < n; ++i) {
        const std::string k = std::to_string(i);
        prefs.setString("s" + k, std::string(big ? 40 : 3, big ? 'B' : 'a') + k);
        prefs.setInt("i" + k, big ? -i : i);
        prefs.setBool("b" + k, big);
        prefs.setFloat("f" + k, big ? i * 0.5f : i * 0.25f);
    }
}

}  // namespace

// A child flushes two complete stores in turn as fast as it can; it is killed with SIGKILL at
// varied points of the cycle, and every time the store on disk must be one of the two, whole.
TEST(Preferences, KillDuringFlushLeavesTheOldOrTheNewStore) {
    ScratchDir dir;
    const std::string path = dir / "UserDefault.json";
    // These two are not opened on a file; they serve as references in memory for the comparison
    // after each kill.
    Preferences small, big;
    fillStore(small, false);
    fillStore(big, true);
    {
        Preferences prefs(path);
        // A whole store is on disk before the first child starts, so a kill before any flush has
        // finished still finds something valid.
        fillStore(prefs, false);
        ASSERT_TRUE(prefs.flush());
    }

    // Completed flushes of the current child, shared across fork.
    auto* done = static_cast<std::atomic<int>*>(mmap(nullptr, sizeof(std::atomic<int>),
                                                     PROT_READ | PROT_WRITE,
                                                     MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(done, MAP_FAILED);

    // The fixed seed repeats the same targets and delays in each run, though scheduling still
    // shifts where a kill lands.
    std::mt19937 rng(12345);
    int sawSmall = 0, sawBig = 0;
    constexpr int kRounds = 200;
    for (int round = 0; round < kRounds; ++round) {
        // Reset before the fork, so the count belongs to the new child alone.
        done->store(0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            engine::setLogToStderr(false);
            Preferences prefs(path);
            // The loop has no end; the child stops when it is killed. It begins with the big
            // store.
            for (bool useBig = true;; useBig = !useBig) {
                fillStore(prefs, useBig);
                prefs.flush();
                // Counted after flush() has returned, so the parent's wait refers to finished
                // flushes.
                done->fetch_add(1);
            }
        }
        // Let 0 to 2 flushes finish, then kill somewhere within the next one or two.
        const int target = static_cast<int>(rng() % 3);
        while (done->load() < target) usleep(20);
        // Up to about 1.5 milliseconds more, so the kill falls at different steps of the child's
        // cycle.
        usleep(rng() % 1500);
        kill(child, SIGKILL);
        int status = 0;
        // Waiting here makes sure the child is gone before the file is opened; otherwise it might
        // still be writing.
        ASSERT_EQ(waitpid(child, &status, 0), child);

        LogCapture logs;
        Preferences reopened;
        ASSERT_TRUE(reopened.open(path)) << "round " << round;
        // The text after << is built just when the check fails, and then there is at least one
        // line for front() to return.
        ASSERT_TRUE(logs.lines.empty()) << "round " << round << ": " << logs.lines.front();
        const bool isSmall = reopened.all() == small.all();
        const bool isBig = reopened.all() == big.all();
        ASSERT_TRUE(isSmall || isBig)
            << "round " << round << ": " << reopened.all().size() << " keys";
        // Each bool adds 0 or 1, and each round that gets here adds to one of the two counts.
        sawSmall += isSmall;
        sawBig += isBig;
    }
    munmap(done, sizeof(std::atomic<int>));
    // Opening a damaged store would have left this copy, so its absence covers the rounds as a
    // whole.
    EXPECT_FALSE(std::filesystem::exists(path + ".bad"));
    // Recorded, not checked: how the rounds split between the two stores depends on timing.
    RecordProperty("old_or_new", std::to_string(sawSmall) + "/" + std::to_string(sawBig));
}
