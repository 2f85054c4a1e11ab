#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "engine/audio/AudioPlayer.h"
#include "engine/audio/SdlMixerBackend.h"
#include "engine/base/Log.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

fs::path soundDir() {
    // One folder per process: ctest runs the cases of this file in parallel processes.
    return fs::path(::testing::TempDir()) / ("audio_sdl_test_" + std::to_string(::getpid()));
}

// Real playback through SDL_mixer on the dummy driver, of a short MP3 made with sox and lame.
class SdlMixerTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (!fs::exists("/usr/bin/sox") || !fs::exists("/usr/bin/lame")) return;
        fs::create_directories(soundDir());
        const std::string wav = (soundDir() / "tone.wav").string();
        const std::string mp3 = (soundDir() / "tone.mp3").string();
        const std::string cmd = "/usr/bin/sox -q -n -r 44100 -c 1 -b 16 '" + wav +
                                "' synth 0.25 sine 440 && /usr/bin/lame --quiet '" + wav + "' '" +
                                mp3 + "'";
        // A long one too (about 320 kB): music, which is streamed rather than decoded whole.
        const std::string songWav = (soundDir() / "song.wav").string();
        const std::string song = (soundDir() / "song.mp3").string();
        const std::string cmd2 = "/usr/bin/sox -q -n -r 44100 -c 1 -b 16 '" + songWav +
                                 "' synth 40 sine 330 && /usr/bin/lame --quiet '" + songWav +
                                 "' '" + song + "'";
        made_ = std::system(cmd.c_str()) == 0 && fs::exists(mp3) &&
                std::system(cmd2.c_str()) == 0 &&
                fs::file_size(song) >= size_t(SdlMixerBackend::kStreamBytes);
        std::ofstream(soundDir() / "bad.mp3") << "this is not an mp3 file at all";
    }

    void SetUp() override {
        if (!made_) GTEST_SKIP() << "needs /usr/bin/sox and /usr/bin/lame to make a test MP3";
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        AudioPlayer::setPathResolver([](const std::string& name) -> std::string {
            fs::path p = soundDir() / name;
            return fs::exists(p) ? p.string() : std::string();
        });
        Audio::setBackend(nullptr);
        Audio::setBackend(SdlMixerBackend::create());
        mixer_ = dynamic_cast<SdlMixerBackend*>(&Audio::backend());
        ASSERT_NE(mixer_, nullptr) << "the audio device did not open";
        sink_ = addLogSink([this](const std::string& line) { lines_.push_back(line); });
    }

    void TearDown() override {
        if (!made_) return;
        removeLogSink(sink_);
        Audio::setBackend(nullptr);
        AudioPlayer::setPathResolver({});
    }

    // Runs frames (real time passes: the dummy device mixes in real time) until `done` holds,
    // giving up after a generous bound.
    static bool runUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 1000 && !done(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            Audio::update();
        }
        return done();
    }

    static inline bool made_ = false;
    SdlMixerBackend* mixer_ = nullptr;
    int sink_ = 0;
    std::vector<std::string> lines_;
};

}  // namespace

TEST_F(SdlMixerTest, PlaysAnMp3UntilItEnds) {
    const int id = Audio::play("tone.mp3", false, 0.5f);
    ASSERT_GT(id, 0);
    EXPECT_EQ(Audio::state(id), AudioState::Playing);
    const int ch = mixer_->channelOf(id);
    ASSERT_GE(ch, 0);
    EXPECT_EQ(Mix_Playing(ch), 1);
    EXPECT_EQ(Mix_Volume(ch, -1), 64);
    EXPECT_TRUE(runUntil([&] { return Audio::state(id) == AudioState::Stopped; }));
    EXPECT_EQ(mixer_->channelOf(id), -1);
    EXPECT_TRUE(lines_.empty());
}

TEST_F(SdlMixerTest, PausedSoundsWaitAndLoopsOutliveOneShots) {
    const int loop = Audio::play("tone.mp3", true, 1.0f);
    const int shot = Audio::play("tone.mp3");
    ASSERT_GT(loop, 0);
    ASSERT_GT(shot, 0);
    EXPECT_EQ(mixer_->cachedFiles(), 1);  // one decoded chunk shared by both
    Audio::pauseAll();
    // Well past the tone's length: paused channels must not be taken for finished ones.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    Audio::update();
    EXPECT_EQ(Audio::state(shot), AudioState::Paused);
    EXPECT_EQ(Mix_Paused(mixer_->channelOf(shot)), 1);
    Audio::resumeAll();
    EXPECT_EQ(Mix_Paused(mixer_->channelOf(shot)), 0);
    ASSERT_TRUE(runUntil([&] { return Audio::state(shot) == AudioState::Stopped; }));
    EXPECT_TRUE(Audio::isPlaying(loop));
    Audio::setVolume(loop, 0.25f);
    EXPECT_EQ(Mix_Volume(mixer_->channelOf(loop), -1), 32);
    const int ch = mixer_->channelOf(loop);
    Audio::stop(loop);
    EXPECT_EQ(Audio::state(loop), AudioState::Stopped);
    EXPECT_EQ(Mix_Playing(ch), 0);
}

TEST_F(SdlMixerTest, LongLoopsStreamInsteadOfDecodingWhole) {
    const int music = Audio::play("song.mp3", true, 0.5f);
    ASSERT_GT(music, 0);
    EXPECT_EQ(mixer_->streamedId(), music);
    EXPECT_EQ(mixer_->cachedFiles(), 0);  // nothing decoded whole
    EXPECT_EQ(Mix_PlayingMusic(), 1);
    EXPECT_EQ(Mix_VolumeMusic(-1), 64);
    Audio::setVolume(music, 0.25f);
    EXPECT_EQ(Mix_VolumeMusic(-1), 32);
    // The stream is taken: a second loop of the same file gets a channel.
    const int second = Audio::play("song.mp3", true, 0.5f);
    ASSERT_GT(second, 0);
    EXPECT_GE(mixer_->channelOf(second), 0);
    EXPECT_EQ(mixer_->cachedFiles(), 1);
    Audio::stop(second);
    Audio::pauseAll();
    EXPECT_EQ(Mix_PausedMusic(), 1);
    Audio::update();
    EXPECT_EQ(Audio::state(music), AudioState::Paused);
    Audio::resumeAll();
    EXPECT_EQ(Mix_PausedMusic(), 0);
    EXPECT_TRUE(Audio::isPlaying(music));
    Audio::stop(music);
    EXPECT_EQ(Audio::state(music), AudioState::Stopped);
    EXPECT_EQ(Mix_PlayingMusic(), 0);
    EXPECT_EQ(mixer_->streamedId(), 0);
    // Dropping the file (the second loop's decoded copy) streams it again, and dropping it
    // while it streams ends the stream.
    Audio::uncache("song.mp3");
    EXPECT_EQ(mixer_->cachedFiles(), 0);
    const int again = Audio::play("song.mp3", true, 0.5f);
    ASSERT_EQ(mixer_->streamedId(), again);
    Audio::uncache("song.mp3");
    Audio::update();
    EXPECT_EQ(Audio::state(again), AudioState::Stopped);
    EXPECT_EQ(Mix_PlayingMusic(), 0);
    EXPECT_TRUE(lines_.empty());
}

TEST_F(SdlMixerTest, UndecodableAndMissingFilesAreLoggedErrors) {
    EXPECT_EQ(Audio::play("bad.mp3"), -1);
    EXPECT_EQ(Audio::play("nothing.mp3"), -1);
    ASSERT_EQ(lines_.size(), 2u);
    EXPECT_EQ(lines_[0].rfind("audio: cannot play bad.mp3: ", 0), 0u) << lines_[0];
    EXPECT_GT(lines_[0].size(), std::string("audio: cannot play bad.mp3: ").size());
    EXPECT_EQ(lines_[1], "audio: cannot play nothing.mp3: file not found");
    bool ok = true;
    Audio::preload("bad.mp3", [&](bool r) { ok = r; });
    EXPECT_FALSE(ok);
    EXPECT_EQ(mixer_->cachedFiles(), 0);
    EXPECT_GT(Audio::play("tone.mp3"), 0);  // the player goes on
}

TEST_F(SdlMixerTest, ChannelsGrowWhenAllAreBusy) {
    const int first = mixer_->channelCount();
    EXPECT_GE(first, 32);
    std::set<int> channels;
    std::vector<int> ids;
    for (int i = 0; i < first + 8; ++i) {
        int id = Audio::play("tone.mp3", true, 0.1f);
        ASSERT_GT(id, 0) << i;
        ids.push_back(id);
        channels.insert(mixer_->channelOf(id));
    }
    EXPECT_EQ(channels.size(), ids.size());
    EXPECT_GT(mixer_->channelCount(), first);
    for (int id : ids) EXPECT_TRUE(Audio::isPlaying(id));
    // Dropping the cached file stops everything still mixing it.
    Audio::uncache("tone.mp3");
    EXPECT_EQ(mixer_->cachedFiles(), 0);
    Audio::update();
    for (int id : ids) EXPECT_EQ(Audio::state(id), AudioState::Stopped);
}

TEST_F(SdlMixerTest, FallsBackToSilenceWhenTheDeviceCannotOpen) {
    // The fixture's player holds the device: a second one cannot have it.
    auto second = SdlMixerBackend::create();
    EXPECT_STREQ(second->name(), "null");
    Audio::setBackend(nullptr);
    const std::string driver = std::getenv("SDL_AUDIODRIVER") ? std::getenv("SDL_AUDIODRIVER") : "";
    setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    lines_.clear();
    auto none = SdlMixerBackend::create();
    setenv("SDL_AUDIODRIVER", driver.c_str(), 1);
    EXPECT_STREQ(none->name(), "null");
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_EQ(lines_[0].rfind("audio: cannot open the audio device (", 0), 0u) << lines_[0];
    // Once the device is free again a real player opens.
    auto again = SdlMixerBackend::create();
    EXPECT_STREQ(again->name(), "sdl_mixer");
}
