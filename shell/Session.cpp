/*
 * Turns the program's flags into a running host and ties the ad services to its frames, drawing
 * and touches. The factories given to the host pass ownership to it and leave plain pointers here,
 * which the audio and address calls use later. Those factories and the hooks capture this session,
 * so it must stay at one address for as long as they can run.
 */
#include "shell/Session.h"

#include "engine/app/Stage.h"
#include "engine/app/View.h"
#include "engine/audio/SdlMixerBackend.h"
#include "shell/AppFactory.h"

namespace shell {

engine::HostOptions Session::hostOptions(const std::string& assetsDir, const std::string& dataDir,
                                         bool openLinks, bool realAudio) {
    engine::HostOptions d;
    d.assetsDir = assetsDir;
    d.dataDir = dataDir;
    d.frameWidth = options.width;
    d.frameHeight = options.height;
    // The window's size wins over the flags, so the window has to exist before this call.
    if (window) engine::windowSize(*window, d.frameWidth, d.frameHeight);
    d.dpi = options.dpi;
    d.language = options.lang.empty() ? languageFromEnvironment() : options.lang;
    d.makePlatform = [this, openLinks]() -> std::unique_ptr<engine::VirtualPlatform> {
        auto made = std::make_unique<ProgramPlatform>(options.seed, openLinks);
        platform = made.get();
        return made;
    };
    if (realAudio) {
        d.makeAudio = [this]() -> std::unique_ptr<engine::AudioPlayer> {
            // Calls are stamped with the driver's time (0 while the driver is being built).
            auto made = std::make_unique<AudioTee>(engine::SdlMixerBackend::create(), [this] {
                return driver ? driver->time() : 0.0;
            });
            tee = made.get();
            return made;
        };
    }
    return d;
}

void Session::start(engine::HostOptions hostOptions) {
    // `driver` stays null until the constructor returns, so an audio call made during construction
    // is stamped 0.
    driver = std::make_unique<engine::Host>(std::move(hostOptions));
}

// Needs start() first, because the overlay is set on `driver`.
void Session::hookServices() {
    installServices(options, services);
    if (services.drawAdOverlay) {
        driver->setOverlay([this](engine::DrawList& list) {
            // Drawn over the area on show; the notice in place of the scene has none.
            const engine::Stage& stage = engine::Stage::instance();
            if (!stage.getCoverScene())
                services.drawAdOverlay(list, stage.getView()->getShownSize());
        });
    }
    // Read at every frame: a program may still set the hook after this.
    engine::Stage::instance().addFrameHook([this](float dt) {
        // Without a window this moves the ads' manual clock: a frame of 0.02 s brings a delayed ad
        // 0.02 s nearer.
        if (services.frame) services.frame(dt);
    });
}

bool Session::launch() {
    return driver->launch(makeApplication(options));
}

std::vector<engine::AudioCall> Session::takeAudio() {
    if (tee) return tee->takeCalls();
    return driver->audioCalls();
}

// Call after start(): the driver pointer is taken now, while audio and addresses are looked up at
// each call.
AutomationHost Session::automationHost() {
    AutomationHost h;
    h.driver = driver.get();
    h.services = &services;
    h.takeAudio = [this] { return takeAudio(); };
    h.takeUrls = [this] { return platform->takeOpenedUrls(); };
    return h;
}

engine::WindowLoop::Hooks Session::windowHooks() {
    engine::WindowLoop::Hooks hooks;
    // Taken once, so hookServices() must already have filled it in.
    if (services.adTouch) hooks.adTouch = services.adTouch;
    return hooks;
}

}  // namespace shell
