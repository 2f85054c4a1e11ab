/*
 * Checks the Audio interface against a backend that writes down calls instead of making sound. The
 * fixture creates small files, maps names to them, installs the backend with a clock the tests
 * move by hand, and captures log lines. Tests then act on sounds by id and compare three views:
 * the state Audio reports, the calls recorded, and the lines logged. Sounds that run out are
 * collected in Audio::update(), so time has to move first and the update follow. Audio and its
 * path resolver are shared by the whole process, which is why each test sets them up and resets
 * them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "engine/audio/AudioPlayer.h"
#include "engine/audio/RecordingBackend.h"
#include "engine/base/Log.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Asset folder with a few sound files (contents do not matter to the recording backend),
// a virtual clock and a log capture.
class AudioTest : public ::testing::Test {
  protected:
    // Runs before each test. Folders that already exist are accepted and the files are simply
    // written again.
    void SetUp() override {
        dir_ = fs::path(::testing::TempDir()) / "audio_test_assets";
        fs::create_directories(dir_ / "Music/Speaker/eng");
        for (const char* f : {"Music/click.mp3", "Music/loop.mp3", "Music/Speaker/eng/CAT.mp3"}) {
            std::ofstream(dir_ / f) << "x";
        }
        // An empty result means not found. The empty name needs its own test because joining it to
        // dir_ gives the folder itself, which exists. A folder name such as "Music" does pass
        // here, so it is the player that has to turn it down.
        AudioPlayer::setPathResolver([this](const std::string& name) -> std::string {
            fs::path p = dir_ / name;
            return !name.empty() && fs::exists(p) ? p.string() : std::string();
        });
        // The backend reads now_ through this function at each call, so a test can set the clock
        // directly and the next record carries the new time.
        auto rec = std::make_unique<RecordingBackend>([this] { return now_; });
        // The pointer is taken before the move because Audio owns the backend afterwards. It is
        // good only until another backend is set.
        rec_ = rec.get();
        Audio::setBackend(std::move(rec));
        // Added after the backend is in place, so lines_ starts empty and tests can count exact
        // lines.
        sink_ = addLogSink([this](const std::string& line) { lines_.push_back(line); });
        setLogToStderr(false);
    }
    // The sink, the clock and the resolver all hold a pointer to this fixture, so they have to go
    // before it is destroyed.
    void TearDown() override {
        setLogToStderr(true);
        removeLogSink(sink_);
        Audio::setBackend(nullptr);
        AudioPlayer::setPathResolver({});
    }
    // Moves virtual time and runs the per-frame collection, as the frame loop does.
    void advance(double s) {
        // The clock moves before the update, so a sound whose time runs out within this step is
        // collected in the same step.
        now_ += s;
        Audio::update();
    }

    fs::path dir_;
    double now_ = 0.0;
    RecordingBackend* rec_ = nullptr;
    int sink_ = 0;
    std::vector<std::string> lines_;
};

// Builds an expected record. The defaults are the values a record has for fields its kind does not
// use, such as id -1 for stopAll, so whole records can be compared with ==.
AudioCall call(double time, const char* kind, std::string file = "", bool loop = false,
               float volume = 0.0f, int id = -1) {
    AudioCall c;
    c.time = time;
    c.kind = kind;
    c.file = std::move(file);
    c.loop = loop;
    c.volume = volume;
    c.id = id;
    return c;
}

}  // namespace

// Stopping one sound, stopping all and a failed play come between the ids, so none of these may
// hand an old number out again.
TEST_F(AudioTest, IdsIncreaseAndAreNeverReused) {
    int a = Audio::play("Music/click.mp3");
    int b = Audio::play("Music/loop.mp3", true);
    ASSERT_GT(a, 0);
    EXPECT_GT(b, a);
    Audio::stop(a);
    Audio::stopAll();
    EXPECT_EQ(Audio::play("Music/missing.mp3"), Audio::kInvalidId);
    int c = Audio::play("Music/click.mp3");
    EXPECT_GT(c, b);
    // A new backend does not restart the count.
    Audio::setBackend(std::make_unique<RecordingBackend>());
    // The sound went away with its backend, yet its id stays valid to ask about. The next id is
    // still higher, so the count lives outside the backend.
    EXPECT_EQ(Audio::state(c), AudioState::Stopped);
    EXPECT_GT(Audio::play("Music/click.mp3"), c);
}

TEST_F(AudioTest, MissingFileIsLoggedRecordedAndInvalid) {
    struct Case {
        std::string file;
        std::string line;
    };
    const Case cases[] = {
        {"Music/CarSound/NOPE.mp3", "audio: cannot play Music/CarSound/NOPE.mp3: file not found"},
        {"", "audio: cannot play : empty file name"},
        {"Music", "audio: cannot play Music: file not found"},  // a folder is not a sound
    };
    for (const auto& c : cases) {
        // Both the log lines and the recorded calls are emptied in each round, so every case sees
        // only its own.
        lines_.clear();
        EXPECT_EQ(Audio::play(c.file, true, 0.5f), -1) << c.file;
        ASSERT_EQ(lines_.size(), 1u) << c.file;
        EXPECT_EQ(lines_[0], c.line);
        auto calls = rec_->takeCalls();
        ASSERT_EQ(calls.size(), 1u);
        // A failed play is recorded too, with the loop flag and volume that were asked for and -1
        // as its id.
        EXPECT_EQ(calls[0], call(0, "play", c.file, true, 0.5f, -1));
    }
    // Calls on the invalid id are harmless and the game goes on.
    Audio::stop(-1);
    Audio::setVolume(-1, 0.3f);
    EXPECT_EQ(Audio::state(-1), AudioState::Stopped);
    // The failed plays left no entry behind.
    EXPECT_TRUE(Audio::liveIds().empty());
    EXPECT_TRUE(Audio::isPlaying(Audio::play("Music/click.mp3")));
}

// Two sounds go through one chain of steps, each starting from the state the step before left, so
// the rows cannot be reordered on their own.
TEST_F(AudioTest, StateMachine) {
    const int a = Audio::play("Music/loop.mp3", true);
    const int b = Audio::play("Music/click.mp3");
    using S = AudioState;
    // One row: a label for failures, the action, and the states expected of both sounds after it.
    struct Step {
        const char* what;
        std::function<void()> op;
        S a, b;
    };
    // Resuming b after pauseAll wakes b alone. The resumeAll that follows also wakes a, although a
    // had been paused on its own before. Once stopped, a sound stays stopped whatever is called on
    // it.
    const Step steps[] = {
        {"start", [] {}, S::Playing, S::Playing},
        {"pause a", [&] { Audio::pause(a); }, S::Paused, S::Playing},
        {"pause a again", [&] { Audio::pause(a); }, S::Paused, S::Playing},
        {"pauseAll", [] { Audio::pauseAll(); }, S::Paused, S::Paused},
        {"resume b", [&] { Audio::resume(b); }, S::Paused, S::Playing},
        {"resumeAll", [] { Audio::resumeAll(); }, S::Playing, S::Playing},
        {"stop b", [&] { Audio::stop(b); }, S::Playing, S::Stopped},
        {"resume stopped b", [&] { Audio::resume(b); }, S::Playing, S::Stopped},
        {"pauseAll", [] { Audio::pauseAll(); }, S::Paused, S::Stopped},
        {"stop unknown 30", [] { Audio::stop(30); }, S::Paused, S::Stopped},
        {"stopAll", [] { Audio::stopAll(); }, S::Stopped, S::Stopped},
        {"resumeAll after stopAll", [] { Audio::resumeAll(); }, S::Stopped, S::Stopped},
    };
    for (const auto& s : steps) {
        s.op();
        // Runs the collection after each step, which must leave the states as the action set them.
        // No duration is set, so b does not run out by itself.
        advance(0.02);
        EXPECT_EQ(Audio::state(a), s.a) << s.what;
        EXPECT_EQ(Audio::state(b), s.b) << s.what;
        // A paused sound is live but does not count as playing.
        EXPECT_EQ(Audio::isPlaying(a), s.a == S::Playing) << s.what;
    }
    EXPECT_STREQ(audioStateName(Audio::state(a)), "stopped");
}

// The clock is set directly, without an update, because each call is stamped at the moment it is
// made.
TEST_F(AudioTest, RecordsEveryCallInOrderWithItsTime) {
    int a = Audio::play("Music/click.mp3", false, 0.8f);
    now_ = 1.5;
    Audio::preload("Music/Speaker/eng/CAT.mp3");
    int b = Audio::play("Music/loop.mp3", true, 0.1f);
    now_ = 2.25;
    Audio::setVolume(b, 0.05f);
    Audio::pause(a);
    Audio::resume(a);
    Audio::pauseAll();
    Audio::resumeAll();
    now_ = 3;
    Audio::stop(a);
    Audio::uncache("Music/click.mp3");
    Audio::stopAll();
    // pauseAll, resumeAll and stopAll each leave a single record without an id, not one per sound.
    // Calls on an id carry no file name.
    const std::vector<AudioCall> expected = {
        call(0, "play", "Music/click.mp3", false, 0.8f, a),
        call(1.5, "preload", "Music/Speaker/eng/CAT.mp3"),
        call(1.5, "play", "Music/loop.mp3", true, 0.1f, b),
        call(2.25, "setVolume", "", false, 0.05f, b),
        call(2.25, "pause", "", false, 0, a),
        call(2.25, "resume", "", false, 0, a),
        call(2.25, "pauseAll"),
        call(2.25, "resumeAll"),
        call(3, "stop", "", false, 0, a),
        call(3, "uncache", "Music/click.mp3"),
        call(3, "stopAll"),
    };
    EXPECT_EQ(rec_->takeCalls(), expected);
    // Taking the calls empties the record, so a second take finds nothing.
    EXPECT_TRUE(rec_->takeCalls().empty());
    // Playing a file caches it just as preload does, which is how loop.mp3 got here. Only
    // click.mp3 was dropped; stopAll leaves the cache alone.
    EXPECT_EQ(rec_->cached(),
              (std::set<std::string>{"Music/Speaker/eng/CAT.mp3", "Music/loop.mp3"}));
}

TEST_F(AudioTest, VolumeIsClampedToZeroOne) {
    struct Case {
        float in, out;
    };
    // Values outside the range go to the nearer end, so -0.5 gives 0 and 7 gives 1. NaN compares
    // false with every number and is expected to end up as silence.
    const Case cases[] = {{-0.5f, 0.0f},  {0.0f, 0.0f},
                          {0.07f, 0.07f}, {1.0f, 1.0f},
                          {7.0f, 1.0f},   {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    for (const auto& c : cases) {
        int id = Audio::play("Music/click.mp3", false, c.in);
        EXPECT_FLOAT_EQ(Audio::volume(id), c.out) << c.in;
        // Moves the volume away first. Otherwise the value left by play would satisfy the next
        // check even if setVolume did nothing.
        Audio::setVolume(id, 0.5f);
        Audio::setVolume(id, c.in);
        EXPECT_FLOAT_EQ(Audio::volume(id), c.out) << c.in;
        auto calls = rec_->takeCalls();
        // The three records are the play, the 0.5 and the tested value. The first and last must
        // hold the clamped number, so the backend does not see the raw one.
        ASSERT_EQ(calls.size(), 3u);
        EXPECT_FLOAT_EQ(calls[0].volume, c.out);
        EXPECT_FLOAT_EQ(calls[2].volume, c.out);
    }
}

TEST_F(AudioTest, OneShotEndsAfterItsDurationNotCountingPauses) {
    // Click lasts one second; 0 for the other files means they have no end of their own.
    rec_->setDurationOf([](const std::string& f) { return f == "Music/click.mp3" ? 1.0 : 0.0; });
    const int shot = Audio::play("Music/click.mp3");
    const int loop = Audio::play("Music/click.mp3", true);
    const int endless = Audio::play("Music/Speaker/eng/CAT.mp3");
    advance(0.5);
    EXPECT_TRUE(Audio::isPlaying(shot));
    Audio::pauseAll();
    advance(5.0);  // paused time does not count
    EXPECT_EQ(Audio::state(shot), AudioState::Paused);
    Audio::resumeAll();
    // Time heard so far is 0.5 + 0.4 = 0.9 s, with the 5 s of pause left out, so the sound is
    // still on. The next 0.1 s completes its second and ends it.
    advance(0.4);
    EXPECT_TRUE(Audio::isPlaying(shot));
    advance(0.1);
    EXPECT_EQ(Audio::state(shot), AudioState::Stopped);
    // Long past any duration: the loop goes on although its file lasts one second, and the other
    // because its file has no length.
    advance(100);
    EXPECT_TRUE(Audio::isPlaying(loop));
    EXPECT_TRUE(Audio::isPlaying(endless));
    // Told to end: frees the id on the next update.
    rec_->finish(endless);
    // finish() only marks the sound; its state changes with the update that follows.
    EXPECT_TRUE(Audio::isPlaying(endless));
    Audio::update();
    EXPECT_EQ(Audio::state(endless), AudioState::Stopped);
    EXPECT_EQ(Audio::liveIds(), std::vector<int>{loop});
}

// The results are checked with no update in between, so the callback has to run before preload
// returns.
TEST_F(AudioTest, PreloadReportsOutcomeAndUncacheStopsTheFilesSounds) {
    std::vector<bool> results;
    Audio::preload("Music/click.mp3", [&](bool ok) { results.push_back(ok); });
    Audio::preload("Music/gone.mp3", [&](bool ok) { results.push_back(ok); });
    Audio::preload("Music/gone.mp3");  // no callback is fine
    EXPECT_EQ(results, (std::vector<bool>{true, false}));
    // The missing file is logged at each attempt, with or without a callback, and the successful
    // preload logs nothing.
    EXPECT_EQ(lines_,
              (std::vector<std::string>{"audio: cannot preload Music/gone.mp3: file not found",
                                        "audio: cannot preload Music/gone.mp3: file not found"}));
    const int a = Audio::play("Music/click.mp3", true);
    const int b = Audio::play("Music/loop.mp3", true);
    // The sound of the dropped file stops at once, before any update, while the sound of another
    // file plays on.
    Audio::uncache("Music/click.mp3");
    EXPECT_EQ(Audio::state(a), AudioState::Stopped);
    EXPECT_TRUE(Audio::isPlaying(b));
    Audio::update();
    EXPECT_TRUE(Audio::isPlaying(b));
}

TEST_F(AudioTest, CallsPrintAsJsonWithTheFieldsOfTheirKind) {
    struct Case {
        AudioCall c;
        std::string json;
    };
    // Keys come in alphabetical order and only those the kind uses are printed. Whole numbers keep
    // a decimal, so 3 prints as 3.0, the float 0.07 prints without its rounding tail, and a quote
    // in a file name is escaped.
    const Case cases[] = {
        {call(12.14, "play", "Music/Speaker/eng/CAT.mp3", false, 1.0f, 7),
         R"({"file":"Music/Speaker/eng/CAT.mp3","id":7,"kind":"play","loop":false,"time":12.14,"volume":1.0})"},
        {call(0.5, "play", "Music/a\"b.mp3", true, 0.07f, -1),
         R"({"file":"Music/a\"b.mp3","id":-1,"kind":"play","loop":true,"time":0.5,"volume":0.07})"},
        {call(3, "stop", "", false, 0, 4), R"({"id":4,"kind":"stop","time":3.0})"},
        {call(3, "stopAll"), R"({"kind":"stopAll","time":3.0})"},
        {call(0, "preload", "Music/magic6.mp3"),
         R"({"file":"Music/magic6.mp3","kind":"preload","time":0.0})"},
        {call(1, "setVolume", "", false, 0.25f, 2),
         R"({"id":2,"kind":"setVolume","time":1.0,"volume":0.25})"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.c.toJson(), c.json);
    Value v = cases[0].c.toValue();
    EXPECT_EQ(v["kind"].asString(), "play");
    EXPECT_EQ(v["file"].asString(), "Music/Speaker/eng/CAT.mp3");
    EXPECT_EQ(v["id"].asInt(), 7);
    EXPECT_FALSE(v["loop"].asBool());
    EXPECT_NEAR(v["time"].asDouble(), 12.14, 1e-9);
    // cases[3] is stopAll. Its struct holds the id -1, but the field is left out rather than
    // written with that value.
    EXPECT_FALSE(cases[3].c.toValue().has("id"));
}

TEST_F(AudioTest, SilentBackendChecksFilesAndEndsOneShots) {
    // Setting no backend installs the silent one. It also releases the recording backend, so rec_
    // must not be used from here on.
    Audio::setBackend(nullptr);
    EXPECT_STREQ(Audio::backend().name(), "null");
    const int shot = Audio::play("Music/click.mp3");
    const int loop = Audio::play("Music/loop.mp3", true);
    EXPECT_EQ(Audio::play("Music/none.mp3"), -1);
    EXPECT_TRUE(Audio::isPlaying(shot));
    // The silent backend has no lengths to go by: a one-shot ends at the first update, even with
    // the clock unmoved, while a loop stays until it is stopped.
    Audio::update();
    EXPECT_EQ(Audio::state(shot), AudioState::Stopped);
    EXPECT_TRUE(Audio::isPlaying(loop));
}

TEST_F(AudioTest, IdentityResolverUsesThePathAsGiven) {
    // An empty resolver means names are used as paths unchanged, so the fixture's folder is no
    // longer searched and only the full path finds the file.
    AudioPlayer::setPathResolver({});
    EXPECT_EQ(AudioPlayer::resolvePath("Music/click.mp3"), "Music/click.mp3");
    const std::string abs = (dir_ / "Music/click.mp3").string();
    EXPECT_GT(Audio::play(abs), 0);
    EXPECT_EQ(Audio::play("Music/click.mp3"), -1);  // not relative to the working folder
}
