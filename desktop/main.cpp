// The program: parses the flags, sets up the engine through the Host (default backends
// headless, real ones in the window), launches the application and runs one of the loops:
// the window, the automation protocol, a screenshot run or a plain headless run.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <iostream>
#include <mutex>
#include <thread>

#include "desktop/AppFactory.h"
#include "desktop/AudioTee.h"
#include "desktop/Automation.h"
#include "desktop/DesktopPlatform.h"
#include "desktop/DesktopServices.h"
#include "desktop/Flags.h"
#include "engine/app/Stage.h"
#include "engine/app/View.h"
#include "engine/audio/SdlMixerBackend.h"
#include "engine/base/Log.h"
#include "engine/host/Host.h"
#include "engine/render/SdlRenderer.h"
#include "engine/render/WindowEvents.h"

using namespace desktop;

namespace {

std::atomic<bool> gStop{false};

void onSignal(int) {
    gStop = true;
}

double seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Protocol answers go to a private copy of stdout; descriptor 1 then points at stderr, so a
// library that prints (Chipmunk's banner) cannot break the protocol.
FILE* takeStdoutForProtocol() {
    std::fflush(stdout);
    const int fd = dup(STDOUT_FILENO);
    if (fd < 0) return nullptr;
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    dup2(STDERR_FILENO, STDOUT_FILENO);
    return fdopen(fd, "w");
}

void answer(FILE* out, const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), out);
    std::fputc('\n', out);
    std::fflush(out);
}

struct Program {
    DesktopOptions options;
    DesktopServices& services = desktopServices();
    DesktopPlatform* platform = nullptr;
    AudioTee* tee = nullptr;
    std::unique_ptr<engine::Host> driver;
    std::unique_ptr<engine::SdlRenderer> window;
    FILE* protocol = nullptr;

    std::vector<engine::AudioCall> takeAudio() {
        if (tee) return tee->takeCalls();
        return driver->audioCalls();
    }

    // Draws the current frame into the window and keeps it in the back buffer until present.
    void drawWindowFrame() {
        engine::DrawList list;
        driver->buildDrawList(list);
        if (engine::View* v = engine::Stage::instance().getView()) window->render(list, *v);
    }

    bool screenshot(const std::string& path, std::string& error) {
        bool ok;
        if (window) {
            drawWindowFrame();
            ok = window->saveFramePng(path);
            window->present();
        } else {
            ok = driver->renderPng(path);
        }
        if (!ok) error = "cannot write " + path;
        if (ok) engine::log("desktop: screenshot %s", path.c_str());
        return ok;
    }

    AutomationHost host() {
        AutomationHost h;
        h.driver = driver.get();
        h.services = &services;
        h.screenshot = [this](const std::string& p, std::string& e) { return screenshot(p, e); };
        h.takeAudio = [this] { return takeAudio(); };
        h.takeUrls = [this] { return platform->takeOpenedUrls(); };
        return h;
    }

    bool ended() const { return gStop || platform->endRequested(); }

    int finish(int code) {
        engine::Preferences::instance().flush();
        return code;
    }

    int runAutomationHeadless() {
        AutomationServer server(host());
        std::string line;
        while (!ended() && std::getline(std::cin, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.find_first_not_of(" \t") == std::string::npos) continue;
            answer(protocol, server.handle(line));
            if (server.quitRequested()) break;
        }
        return finish(0);
    }

    int runScreenshotHeadless() {
        driver->advance(options.after);
        std::string error;
        return finish(screenshot(options.screenshot, error) ? 0 : 1);
    }

    // No window and nothing to answer: keep the game running at its own pace until it ends.
    int runHeadlessPaced() {
        const double dt = driver->frameInterval();
        double next = seconds();
        while (!ended()) {
            driver->advance(dt);
            next += dt;
            const double wait = next - seconds();
            if (wait > 0)
                std::this_thread::sleep_for(std::chrono::duration<double>(wait));
            else
                next = seconds();
        }
        return finish(0);
    }

    int runWindow() {
        // Requests from stdin arrive on a reader thread and are answered between frames.
        std::mutex mu;
        std::deque<std::string> pending;
        std::atomic<bool> inputClosed{false};
        std::thread reader;
        std::unique_ptr<AutomationServer> server;
        if (options.automation) {
            server = std::make_unique<AutomationServer>(host());
            reader = std::thread([&] {
                std::string line;
                while (std::getline(std::cin, line)) {
                    std::lock_guard<std::mutex> lock(mu);
                    pending.push_back(line);
                }
                inputClosed = true;
            });
            reader.detach();  // blocked in read until stdin closes; ends with the process
        }

        bool down = false;
        bool background = false;
        int shots = 0;
        double last = seconds();
        int code = 0;
        while (!ended()) {
            engine::WindowEvent e;
            while (engine::pollWindowEvent(*window, e)) {
                engine::View* view = engine::Stage::instance().getView();
                auto design = [&](engine::Vec2 pixel) {
                    return view ? view->pixelToDesign(pixel) : pixel;
                };
                // A covering ad takes the mouse; the game underneath sees nothing.
                auto touch = [&](engine::TouchPhase phase, engine::Vec2 p) {
                    if (services.adTouch && services.adTouch(phase, p)) return;
                    driver->touch(phase, p);
                };
                using Kind = engine::WindowEvent::Kind;
                switch (e.kind) {
                    case Kind::Quit:
                        gStop = true;
                        break;
                    case Kind::PointerDown:
                        down = true;
                        touch(engine::TouchPhase::Began, design(e.pixel));
                        break;
                    case Kind::PointerMove:
                        if (down) touch(engine::TouchPhase::Moved, design(e.pixel));
                        break;
                    case Kind::PointerUp:
                        if (down) {
                            down = false;
                            touch(engine::TouchPhase::Ended, design(e.pixel));
                        }
                        break;
                    case Kind::Back:
                        driver->key(engine::KeyCode::Back, e.pressed);
                        break;
                    case Kind::Screenshot: {
                        std::string err;
                        screenshot(
                            driver->dataDir() + "screenshot-" + std::to_string(++shots) + ".png",
                            err);
                        break;
                    }
                    case Kind::Resized:
                        driver->setFrameSize(e.width, e.height);
                        break;
                    case Kind::FocusLost:
                        if (background) break;
                        background = true;
                        if (down) {
                            down = false;
                            driver->touch(engine::TouchPhase::Cancelled, driver->frameWidth() / 2.f,
                                          0);
                        }
                        driver->appEvent(engine::Host::AppEvent::Background);
                        break;
                    case Kind::FocusGained:
                        if (!background) break;
                        background = false;
                        driver->appEvent(engine::Host::AppEvent::Foreground);
                        break;
                }
            }
            if (ended()) break;

            const double now = seconds();
            const double dt = std::min(now - last, 0.1);
            last = now;
            driver->frame(dt);

            if (server) {
                std::deque<std::string> lines;
                {
                    std::lock_guard<std::mutex> lock(mu);
                    lines.swap(pending);
                }
                for (const std::string& l : lines) {
                    if (l.find_first_not_of(" \t\r") == std::string::npos) continue;
                    answer(protocol, server->handle(l));
                    if (server->quitRequested()) gStop = true;
                }
                if (inputClosed && lines.empty()) {
                    std::lock_guard<std::mutex> lock(mu);
                    if (pending.empty()) gStop = true;
                }
            }

            drawWindowFrame();
            if (!options.screenshot.empty() && driver->time() >= options.after) {
                code = window->saveFramePng(options.screenshot) ? 0 : 1;
                if (code == 0) engine::log("desktop: screenshot %s", options.screenshot.c_str());
                window->present();
                break;
            }
            window->present();

            const double interval = driver->frameInterval();
            const double spent = seconds() - now;
            if (spent < interval) engine::waitSeconds(interval - spent);
        }
        return finish(code);
    }
};

}  // namespace

int main(int argc, char** argv) {
    Program p;
    std::string error;
    if (!parseFlags(argc, argv, p.options, error)) {
        std::fprintf(stderr, "animal-puzzle: %s\n", error.c_str());
        return 2;
    }
    if (p.options.help) {
        std::fputs(usageText().c_str(), stdout);
        return 0;
    }
    DesktopOptions& o = p.options;
    const bool useWindow = o.useWindow();
    if (o.automation) {
        p.protocol = takeStdoutForProtocol();
        if (!p.protocol) {
            std::fprintf(stderr, "animal-puzzle: cannot keep stdout for the protocol\n");
            return 1;
        }
    }
    signal(SIGINT, onSignal);
    signal(SIGTERM, onSignal);
    signal(SIGPIPE, SIG_IGN);

    engine::HostOptions d;
    d.assetsDir = o.assetsDir.empty() ? defaultAssetsDir() : o.assetsDir;
    d.dataDir = o.dataDir.empty() ? defaultDataDir() : o.dataDir;
    d.frameWidth = o.width;
    d.frameHeight = o.height;
    d.dpi = o.dpi;
    d.language = o.lang.empty() ? languageFromEnvironment() : o.lang;
    d.makePlatform = [&p, &o]() -> std::unique_ptr<engine::VirtualPlatform> {
        auto platform = std::make_unique<DesktopPlatform>(o.seed, o.openLinks);
        p.platform = platform.get();
        return platform;
    };
    if (useWindow) {
        d.makeAudio = [&p]() -> std::unique_ptr<engine::AudioPlayer> {
            // Calls are stamped with the driver's time (0 while the driver is being built).
            auto tee = std::make_unique<AudioTee>(engine::SdlMixerBackend::create(), [&p] {
                return p.driver ? p.driver->time() : 0.0;
            });
            p.tee = tee.get();
            return tee;
        };
    }
    if (useWindow) {
        // The window comes first so the stage's view starts with the window's real size.
        p.window = engine::SdlRenderer::createWindow("Animal Puzzle", o.width, o.height);
        if (!p.window) {
            std::fprintf(stderr, "animal-puzzle: cannot open a window (try --headless)\n");
            return 1;
        }
        engine::windowSize(*p.window, d.frameWidth, d.frameHeight);
        p.window->setReleasePixelsAfterUpload(true);
    }
    p.driver = std::make_unique<engine::Host>(d);
    engine::log("desktop: %s %dx%d, data %s, assets %s", useWindow ? "window" : "headless",
                d.frameWidth, d.frameHeight, p.driver->dataDir().c_str(), d.assetsDir.c_str());

    installServices(o, p.services);
    if (p.services.drawAdOverlay) {
        p.driver->setOverlay([&p](engine::DrawList& list) {
            p.services.drawAdOverlay(list, engine::Stage::instance().getVisibleSize());
        });
    }
    if (p.services.frame) {
        engine::Stage::instance().addFrameHook([&p](float dt) { p.services.frame(dt); });
    }
    if (!p.driver->launch(makeApplication(o))) {
        engine::log("desktop: the application did not launch");
        return p.finish(1);
    }

    int code;
    if (useWindow)
        code = p.runWindow();
    else if (o.automation)
        code = p.runAutomationHeadless();
    else if (!o.screenshot.empty())
        code = p.runScreenshotHeadless();
    else
        code = p.runHeadlessPaced();
    p.driver.reset();
    p.window.reset();
    return code;
}
