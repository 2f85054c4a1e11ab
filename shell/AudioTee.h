#pragma once
// Forwards every call to the real player and writes it down like the recording backend, so the
// automation "audio" request also works while the window plays real sound.
#include <functional>
#include <memory>

#include "engine/audio/AudioPlayer.h"
#include "engine/audio/RecordingBackend.h"

namespace shell {

class AudioTee : public engine::AudioPlayer {
  public:
    AudioTee(std::unique_ptr<engine::AudioPlayer> inner, std::function<double()> clock);
    const char* name() const override { return inner_->name(); }
    bool play(int id, const std::string& file, bool loop, float volume,
              std::string& reason) override;
    void stop(int id) override;
    void stopAll() override;
    void pause(int id) override;
    void resume(int id) override;
    void pauseAll() override;
    void resumeAll() override;
    void setVolume(int id, float volume) override;
    bool preload(const std::string& file, std::string& reason) override;
    void uncache(const std::string& file) override;
    std::vector<int> takeFinished() override { return inner_->takeFinished(); }

    std::vector<engine::AudioCall> takeCalls();

  private:
    engine::AudioCall& record(const char* kind);
    std::unique_ptr<engine::AudioPlayer> inner_;
    std::function<double()> clock_;
    std::vector<engine::AudioCall> calls_;
};

}  // namespace shell
