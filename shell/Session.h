#pragma once
// What both programs run on: the flags, the host with the program's platform and audio, the
// services and their hooks into the host and the window loop, and the automation's view of it
// all. A program fills `options`, makes its window (if any), then calls start(), hookServices()
// and launch().
#include <memory>
#include <string>
#include <vector>

#include "engine/host/Host.h"
#include "engine/host/WindowLoop.h"
#include "engine/render/SdlRenderer.h"
#include "shell/AudioTee.h"
#include "shell/Automation.h"
#include "shell/Flags.h"
#include "shell/ProgramPlatform.h"
#include "shell/ProgramServices.h"

namespace shell {

struct Session {
    ProgramOptions options;
    ProgramServices& services = programServices();
    ProgramPlatform* platform = nullptr;  // owned by the host's platform slot
    AudioTee* tee = nullptr;              // owned by the audio slot; set with real audio
    std::unique_ptr<engine::Host> driver;
    std::unique_ptr<engine::SdlRenderer> window;

    // The host's options from the flags: the folders, the screen (the window's size where
    // there is one), dpi, language and the program's platform (addresses handed on only with
    // `openLinks`); `realAudio` plays through SDL_mixer with every call written down.
    engine::HostOptions hostOptions(const std::string& assetsDir, const std::string& dataDir,
                                    bool openLinks, bool realAudio);
    // Makes the host.
    void start(engine::HostOptions hostOptions);
    // Installs the services for the flags and hooks them to the host (the ad overlay over
    // the shown area, the services' frame hook).
    void hookServices();
    // The application the flags ask for; false when its launch hook fails.
    bool launch();

    std::vector<engine::AudioCall> takeAudio();
    // The automation's host: the driver, the services, audio and opened addresses; the
    // program adds screenshot, resize and click.
    AutomationHost automationHost();
    // The window loop's hooks the services need (a covering ad takes touch 0).
    engine::WindowLoop::Hooks windowHooks();
};

}  // namespace shell
