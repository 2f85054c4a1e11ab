// The browser program: the desktop program's flags (from the page's query string), scenes,
// services and automation protocol, run by the browser's frame loop instead of a blocking one.
// The canvas follows the page size (design width 1334, drawn at the device's pixel density);
// storage lives in /data, which the page mounts on IndexedDB; assets arrive in /assets in packages
// (web/ScenePackages.h).
#include <SDL2/SDL.h>
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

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
#include "engine/files/JsonText.h"
#include "engine/net/HttpClient.h"
#include "engine/render/SdlRenderer.h"
#include "engine/testing/Driver.h"
#include "services/ads/AdsStandIn.h"
#include "web/ScenePackages.h"

using namespace desktop;

extern "C" void ap_web_keep_runtime();

namespace {

// The page's size in CSS pixels (the window size in points), or the size the page address
// asked for (Module.apPageSize, ?size=WxH).
EM_JS(int, pageWidth, (), {
    return Module.apPageSize ? Module.apPageSize.width : Math.max(1, Math.floor(window.innerWidth));
});
EM_JS(int, pageHeight, (), {
    return Module.apPageSize ? Module.apPageSize.height
                             : Math.max(1, Math.floor(window.innerHeight));
});
EM_JS(void, showPageError, (const char* text), {
    if (Module.apShowError) Module.apShowError(UTF8ToString(text));
});
// Work of the last frame in milliseconds, for the page's benchmark.
EM_JS(void, reportFrame, (double workMs, int frames), {
    Module.apFrameWork = workMs;
    Module.apFrames = frames;
});

struct WebProgram {
    DesktopOptions options;
    DesktopServices& services = desktopServices();
    DesktopPlatform* platform = nullptr;
    AudioTee* tee = nullptr;
    std::unique_ptr<engine::Driver> driver;
    std::unique_ptr<engine::SdlRenderer> window;
    std::unique_ptr<AutomationServer> server;
    std::map<SDL_FingerID, int> fingers;  // browser touch ids to the game's small touch ids
    bool mouseDown = false;
    bool background = false;
    bool backPending = false;
    double last = 0;
    int frames = 0;
    std::string reply;

    std::vector<engine::AudioCall> takeAudio() {
        if (tee) return tee->takeCalls();
        return driver->audioCalls();
    }

    void drawFrame() { driver->drawTo(*window); }

    bool screenshot(const std::string& path, bool replace, std::string& error) {
        drawFrame();
        return window->saveFramePng(path, replace, error);
    }

    AutomationHost host() {
        AutomationHost h;
        h.driver = driver.get();
        h.services = &services;
        h.screenshot = [this](const std::string& p, bool replace, std::string& e) {
            return screenshot(p, replace, e);
        };
        h.takeAudio = [this] { return takeAudio(); };
        h.takeUrls = [this] { return platform->takeOpenedUrls(); };
        return h;
    }

    engine::Vec2 design(float x, float y) const {
        engine::View* view = engine::Stage::instance().getView();
        return view ? view->pixelToDesign(engine::Vec2(x, y)) : engine::Vec2(x, y);
    }

    // A covering ad takes the input; the game underneath sees nothing.
    void touch(engine::TouchPhase phase, engine::Vec2 p, int id) {
        if (id == 0 && services.adTouch && services.adTouch(phase, p)) return;
        driver->touch(phase, p, id);
    }

    int fingerId(SDL_FingerID f, bool add) {
        auto it = fingers.find(f);
        if (it != fingers.end()) return it->second;
        if (!add) return -1;
        int id = 0;
        for (bool taken = true; taken; ++id) {
            taken = false;
            for (const auto& [k, v] : fingers)
                if (v == id) taken = true;
            if (!taken) break;
        }
        fingers[f] = id;
        return id;
    }

    void cancelInput() {
        if (mouseDown) {
            mouseDown = false;
            driver->touch(engine::TouchPhase::Cancelled, driver->frameWidth() / 2.f, 0);
        }
        for (const auto& [f, id] : fingers)
            driver->touch(engine::TouchPhase::Cancelled, driver->frameWidth() / 2.f, 0, id);
        fingers.clear();
    }

    void handle(const SDL_Event& e) {
        int w = 0, h = 0;
        SDL_GetWindowSize(window->window(), &w, &h);
        switch (e.type) {
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID) {
                    mouseDown = true;
                    touch(engine::TouchPhase::Began, design(e.button.x, e.button.y), 0);
                }
                break;
            case SDL_MOUSEMOTION:
                if (mouseDown && e.motion.which != SDL_TOUCH_MOUSEID)
                    touch(engine::TouchPhase::Moved, design(e.motion.x, e.motion.y), 0);
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.button == SDL_BUTTON_LEFT && mouseDown) {
                    mouseDown = false;
                    touch(engine::TouchPhase::Ended, design(e.button.x, e.button.y), 0);
                }
                break;
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                const int id = fingerId(e.tfinger.fingerId, e.type == SDL_FINGERDOWN);
                if (id < 0) break;
                const engine::Vec2 p = design(e.tfinger.x * float(w), e.tfinger.y * float(h));
                const engine::TouchPhase phase =
                    e.type == SDL_FINGERDOWN ? engine::TouchPhase::Began
                    : e.type == SDL_FINGERUP ? engine::TouchPhase::Ended
                                             : engine::TouchPhase::Moved;
                if (e.type == SDL_FINGERUP) fingers.erase(e.tfinger.fingerId);
                touch(phase, p, id);
                break;
            }
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                if ((e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_AC_BACK) &&
                    !e.key.repeat)
                    driver->key(engine::KeyCode::Back, e.type == SDL_KEYDOWN);
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    driver->setFrameSize(w, h);
                } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST && !background) {
                    background = true;
                    cancelInput();
                    driver->appEvent(engine::Driver::AppEvent::Background);
                } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED && background) {
                    background = false;
                    driver->appEvent(engine::Driver::AppEvent::Foreground);
                }
                break;
            default:
                break;
        }
    }

    void frame() {
        web::packagesFrame();
        SDL_Event e;
        while (SDL_PollEvent(&e)) handle(e);
        // The page has no resize event for SDL when its size is not the canvas's own.
        int w = 0, h = 0;
        SDL_GetWindowSize(window->window(), &w, &h);
        if (w != pageWidth() || h != pageHeight()) {
            SDL_SetWindowSize(window->window(), pageWidth(), pageHeight());
            SDL_GetWindowSize(window->window(), &w, &h);
            driver->setFrameSize(w, h);
        }
        if (backPending) {
            backPending = false;
            driver->pressKey(engine::KeyCode::Back);
        }
        const double now = emscripten_get_now();
        const double dt = std::min((now - last) / 1000.0, 0.1);
        last = now;
        driver->frame(dt);
        drawFrame();
        window->present();
        reportFrame(emscripten_get_now() - now, ++frames);
    }
};

WebProgram* gProgram = nullptr;  // lives as long as the page

void frameCallback() {
    gProgram->frame();
}

}  // namespace

// One automation request line in, one answer line out (pages opened with ?automation only).
extern "C" EMSCRIPTEN_KEEPALIVE const char* ap_web_request(const char* line) {
    if (!gProgram || !gProgram->server) return "{\"ok\":false,\"error\":\"automation is off\"}";
    gProgram->reply = gProgram->server->handle(line ? line : "");
    return gProgram->reply.c_str();
}

// Pages opened with ?automation: one GET through the engine's HTTP client, its answer handed to
// the page from the client's poll in the frame loop (Module.apHttpAnswers), for the tests.
EM_JS(void, handHttpAnswer, (const char* json), {
    (Module.apHttpAnswers = Module.apHttpAnswers || []).push(JSON.parse(UTF8ToString(json)));
});

extern "C" EMSCRIPTEN_KEEPALIVE int ap_web_http_get(const char* url, int maxBytes) {
    if (!gProgram || !gProgram->server || !url) return 0;
    engine::HttpRequest r;
    r.url = url;
    r.tag = "page";
    r.maxBodyBytes = maxBytes > 0 ? size_t(maxBytes) : 0;
    r.callback = [](engine::HttpClient&, const engine::HttpResponse& res) {
        engine::ValueMap m{{"succeeded", engine::Value(res.succeeded)},
                           {"code", engine::Value(int(res.code))},
                           {"bytes", engine::Value(int(res.body.size()))},
                           {"error", engine::Value(res.error)},
                           {"url", engine::Value(res.url)}};
        handHttpAnswer(engine::toJson(engine::Value(m)).c_str());
    };
    return int(engine::HttpClient::instance().send(std::move(r)));
}

// The browser's back button: the Back key, pressed and released on the next frame.
extern "C" EMSCRIPTEN_KEEPALIVE void ap_web_back() {
    if (gProgram) gProgram->backPending = true;
}

int main(int argc, char** argv) {
    ap_web_keep_runtime();
    auto* p = new WebProgram;
    std::string error;
    if (!parseFlags(argc, argv, p->options, error)) {
        engine::log("web: %s", error.c_str());
        showPageError(("Bad page address: " + error).c_str());
        return 2;
    }
    DesktopOptions& o = p->options;
    o.window = true;
    engine::DriverOptions d;
    d.assetsDir = o.assetsDir.empty() ? "/assets/" : o.assetsDir;
    d.dataDir = o.dataDir.empty() ? "/data/" : o.dataDir;
    d.dpi = o.dpi;
    d.language = o.lang.empty() ? languageFromEnvironment() : o.lang;
    d.makePlatform = [p, &o]() -> std::unique_ptr<engine::VirtualPlatform> {
        auto platform = std::make_unique<DesktopPlatform>(o.seed, !o.automation);
        p->platform = platform.get();
        return platform;
    };
    d.makeAudio = [p]() -> std::unique_ptr<engine::AudioPlayer> {
        auto tee = std::make_unique<AudioTee>(engine::SdlMixerBackend::create(),
                                              [p] { return p->driver ? p->driver->time() : 0.0; });
        p->tee = tee.get();
        return tee;
    };
    p->window = engine::SdlRenderer::createWindow("Animal Puzzle", pageWidth(), pageHeight());
    if (!p->window) {
        showPageError("This browser cannot draw the game (no WebGL).");
        return 1;
    }
    SDL_GetWindowSize(p->window->window(), &d.frameWidth, &d.frameHeight);
    p->window->setReleasePixelsAfterUpload(true);
    p->driver = std::make_unique<engine::Driver>(d);
    engine::log("web: %dx%d (%s), data %s, assets %s", d.frameWidth, d.frameHeight,
                p->window->rendererName().c_str(), p->driver->dataDir().c_str(),
                d.assetsDir.c_str());

    installServices(o, p->services);
    // No threads in a page: the ads stand-in's delayed work runs from the frame loop, and what
    // it posts reaches the game through the same main-thread queue.
    services::ads::useManualClock(true);
    p->services.frame = [](float dt) { services::ads::advanceClock(dt); };
    if (p->services.drawAdOverlay) {
        p->driver->setOverlay([p](engine::DrawList& list) {
            p->services.drawAdOverlay(list, engine::Stage::instance().getVisibleSize());
        });
    }
    engine::Stage::instance().addFrameHook([p](float dt) { p->services.frame(dt); });
    std::unique_ptr<engine::Application> app = makeApplication(o);
    web::installPackageWaits();
    if (!p->driver->launch(std::move(app))) {
        engine::log("web: the application did not launch");
        showPageError("The game could not start.");
        return 1;
    }
    if (o.automation) p->server = std::make_unique<AutomationServer>(p->host());
    gProgram = p;
    p->last = emscripten_get_now();
    emscripten_set_main_loop(frameCallback, 0, 0);
    return 0;
}
