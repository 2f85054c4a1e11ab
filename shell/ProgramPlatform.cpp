#include "shell/ProgramPlatform.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#endif

#include <chrono>

#include "engine/base/Log.h"

#ifndef __EMSCRIPTEN__
extern char** environ;
#endif

namespace shell {

namespace {

double wallClock() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

ProgramPlatform::ProgramPlatform(std::optional<uint32_t> seed, bool openLinks)
    : VirtualPlatform(seed.value_or(1), seed ? 1700000000.0 + double(*seed) : wallClock()),
      seeded_(seed.has_value()),
      openLinks_(openLinks) {}

uint32_t ProgramPlatform::randomDevice() {
    if (seeded_) return VirtualPlatform::randomDevice();
    return device_();
}

bool ProgramPlatform::openUrl(const std::string& url) {
    VirtualPlatform::openUrl(url);
    engine::log("desktop: open %s", url.c_str());
    if (!openLinks_) return true;
    // Only web addresses go to the system's handler; anything else could start a program.
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) {
        engine::log("desktop: not opening %s (not a web address)", url.c_str());
        return false;
    }
#ifdef __EMSCRIPTEN__
    // The page opens it in a new tab (a pop-up blocker may refuse outside a tap).
    return EM_ASM_INT({ return window.open(UTF8ToString($0), '_blank', 'noopener') ? 1 : 0; },
                      url.c_str()) != 0;
#else
    pid_t pid = 0;
    const char* argv[] = {"xdg-open", url.c_str(), nullptr};
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
        engine::log("desktop: cannot run xdg-open for %s", url.c_str());
        return false;
    }
    // xdg-open hands over and returns quickly; reap it so no zombie stays behind.
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
#endif
}

std::vector<std::string> ProgramPlatform::takeOpenedUrls() {
    const auto& all = openedUrls();
    std::vector<std::string> out(all.begin() + std::min(reported_, all.size()), all.end());
    reported_ = all.size();
    return out;
}

}  // namespace shell
