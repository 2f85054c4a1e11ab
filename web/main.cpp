// The browser program: the program shell's flags (from the page's query string), scenes,
// services and automation protocol, with the host's window loop stepped by the browser's frame
// loop instead of run blocking.
// The canvas follows the page size (design width 1334, drawn at the device's pixel density);
// storage lives in /data, which the page mounts on IndexedDB; assets arrive in /assets in packages
// (web/ScenePackages.h).
#include <emscripten.h>

#include <memory>
#include <string>

#include "engine/app/Stage.h"
#include "engine/base/Log.h"
#include "engine/files/JsonText.h"
#include "engine/host/WindowLoop.h"
#include "engine/net/HttpClient.h"
#include "engine/render/SdlRenderer.h"
#include "localization/LanguageManager.h"
#include "services/ads/AdsStandIn.h"
#include "shell/AppFactory.h"
#include "shell/Automation.h"
#include "shell/Flags.h"
#include "shell/Session.h"
#include "web/ScenePackages.h"

using namespace shell;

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

// The page learns which scene runs and which string table it shows (the table's file name, e.g.
// "en" or "kr"), each time either changes: it keeps the screen awake in the puzzles and sets
// the document's language.
EM_JS(void, tellPageScene, (const char* scene, const char* table), {
    if (Module.apSceneChanged) Module.apSceneChanged(UTF8ToString(scene), UTF8ToString(table));
});

struct WebProgram : Session {
    std::unique_ptr<AutomationServer> server;
    std::unique_ptr<engine::WindowLoop> loop;
    int frames = 0;
    engine::Scene* toldScene = nullptr;
    std::string reply;

    // The running scene's game layer (a scene holds one: HomeScene, MainScene, ...) and the
    // language it shows, told to the page at each new scene (a new language comes with a new
    // home scene); a fade between two scenes is not a scene.
    void tellScene() {
        engine::Scene* scene = engine::Stage::instance().getRunningScene();
        if (!scene || scene == toldScene) return;
        // A fade counts as a scene of its own, so the next scene is never taken for the last
        // one (it may be built where the last one was).
        toldScene = scene;
        std::string name = scene->typeName();
        if (name == "TransitionScene") return;
        std::string table = LanguageManager::shownTablePath();
        table = table.substr(table.rfind('/') + 1);
        if (const size_t dot = table.rfind('.'); dot != std::string::npos) table.resize(dot);
        for (const auto& child : scene->getChildren()) {
            const std::string t = child->typeName();
            if (t.size() > 5 && (t.ends_with("Scene") || t.ends_with("Mode"))) {
                name = t;
                break;
            }
        }
        tellPageScene(name.c_str(), table.c_str());
    }

    bool screenshot(const std::string& path, bool replace, std::string& error) {
        driver->drawTo(*window);
        return window->saveFramePng(path, replace, error);
    }

    AutomationHost host() {
        AutomationHost h = automationHost();
        h.screenshot = [this](const std::string& p, bool replace, std::string& e) {
            return screenshot(p, replace, e);
        };
        h.resize = [](int, int, std::string& error) {
            error = "the page's size is the screen here: resize the browser's viewport";
            return false;
        };
        return h;
    }

    void startLoop() {
        engine::WindowLoop::Hooks hooks = windowHooks();
        // No input is held for the assets: a scene change into a scene whose packages are
        // not in yet waits for them (web/ScenePackages.h).
        // The page has no resize event for SDL when its size is not the canvas's own.
        hooks.wantedSize = [](int& w, int& h) {
            w = pageWidth();
            h = pageHeight();
        };
        hooks.framed = [this](double work) {
            tellScene();
            reportFrame(work * 1000.0, ++frames);
        };
        loop = std::make_unique<engine::WindowLoop>(*driver, *window, std::move(hooks));
    }
};

WebProgram* gProgram = nullptr;  // lives as long as the page

void frameCallback() {
    web::packagesFrame();
    gProgram->loop->step();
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
    if (gProgram) gProgram->loop->pressBack();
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
    ProgramOptions& o = p->options;
    o.window = true;
    p->window = engine::SdlRenderer::createWindow("Animal Puzzle", pageWidth(), pageHeight());
    if (!p->window) {
        showPageError("This browser cannot draw the game (no WebGL).");
        return 1;
    }
    p->window->setReleasePixelsAfterUpload(true);
    engine::HostOptions d =
        p->hostOptions(o.assetsDir.empty() ? "/assets/" : o.assetsDir,
                       o.dataDir.empty() ? "/data/" : o.dataDir, !o.automation, true);
    p->start(d);
    engine::log("web: %dx%d (%s), data %s, assets %s", d.frameWidth, d.frameHeight,
                p->window->rendererName().c_str(), p->driver->dataDir().c_str(),
                d.assetsDir.c_str());

    p->hookServices();
    // No threads in a page: the ads stand-in's delayed work runs from the frame loop, and what
    // it posts reaches the game through the same main-thread queue.
    services::ads::useManualClock(true);
    p->services.frame = [](float dt) { services::ads::advanceClock(dt); };
    std::unique_ptr<engine::Application> app = makeApplication(o);
    web::installPackageWaits();
    if (!p->driver->launch(std::move(app))) {
        engine::log("web: the application did not launch");
        showPageError("The game could not start.");
        return 1;
    }
    if (o.automation) p->server = std::make_unique<AutomationServer>(p->host());
    p->startLoop();
    gProgram = p;
    emscripten_set_main_loop(frameCallback, 0, 0);
    return 0;
}
