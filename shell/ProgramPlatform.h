#pragma once
// The program's platform. Its clock moves with the frames the program steps (virtual time
// headless, clamped real time in the window); it starts at the wall clock, or at a fixed time
// with --seed. The random device is /dev/urandom, or the fixed sequence with --seed. Opened
// addresses are recorded (the automation "analytics" request) and handed to xdg-open only
// with --open-links.
#include <optional>
#include <random>
#include <string>

#include "engine/base/Platform.h"

namespace shell {

class ProgramPlatform : public engine::VirtualPlatform {
  public:
    ProgramPlatform(std::optional<uint32_t> seed, bool openLinks);
    uint32_t randomDevice() override;
    bool openUrl(const std::string& url) override;
    // Addresses opened since the last ask.
    std::vector<std::string> takeOpenedUrls();

  private:
    bool seeded_;
    bool openLinks_;
    std::random_device device_;
    size_t reported_ = 0;
};

}  // namespace shell
