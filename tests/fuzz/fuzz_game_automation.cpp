// libFuzzer target: arbitrary bytes as lines of the JSON-lines automation protocol, answered by
// the program's own request handler over a headless driver running a small scene. Every
// answer must be one JSON object that leads with "ok". Long advances and drags are skipped
// (they only step more frames) and screenshots are refused, so a run stays fast and writes
// nothing.
#include <rapidjson/document.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

// The program shell's protocol handler is compiled in here.
#include "FuzzScratch.h"
#include "engine/app/Stage.h"
#include "engine/events/EventDispatcher.h"
#include "engine/files/JsonDocument.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/testing/Driver.h"
#include "shell/Automation.cpp"

namespace {

engine::Driver& driver() {
    static engine::Driver* d = [] {
        engine::DriverOptions o;
        o.dataDir = fuzz::scratchDir() + "data/";
        o.logToStderr = false;
        return new engine::Driver(o);
    }();
    return *d;
}

void freshScene(engine::Driver& d) {
    engine::RefPtr<engine::Scene> scene = engine::Scene::create();
    engine::RefPtr<engine::Sprite> s = engine::Sprite::createWithTexture(
        engine::Texture::createFromPixels(8, 8, std::vector<uint8_t>(8 * 8 * 4, 255)));
    s->setPosition(300, 300);
    s->setScale(20);
    engine::RefPtr<engine::TouchListener> l = engine::TouchListener::create();
    l->setSwallowTouches(true);
    engine::Sprite* raw = s.get();
    l->onTouchBegan = [raw](engine::Touch& t) {
        const engine::Vec2 p = raw->convertTouchToNodeSpace(t);
        return p.x >= 0 && p.y >= 0 && p.x < 8 && p.y < 8;
    };
    l->onTouchMoved = [raw](engine::Touch& t) { raw->setPosition(t.getLocation()); };
    engine::Stage::instance().getEventDispatcher().addListenerWithSceneGraphPriority(l, raw);
    scene->addChild(s);
    d.runScene(scene);
}

// Requests that would only step many frames: the handler's checks are reached with less.
bool tooSlow(const std::string& line) {
    rapidjson::Document doc;
    std::string error;
    if (!engine::JsonDocument::parse(doc, line, error) || !doc.IsObject()) return false;
    auto s = doc.FindMember("seconds");
    return s != doc.MemberEnd() && s->value.IsNumber() && s->value.GetDouble() > 0.2;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::quietLogs();
    engine::Driver& d = driver();
    freshScene(d);
    shell::ProgramServices services;
    shell::AutomationHost host;
    host.driver = &d;
    host.services = &services;
    host.screenshot = [](const std::string&, bool, std::string& error) {
        error = "screenshots are off while fuzzing";
        return false;
    };
    shell::AutomationServer server(host);
    const std::string input(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start <= input.size() && !server.quitRequested()) {
        size_t end = input.find('\n', start);
        if (end == std::string::npos) end = input.size();
        const std::string line = input.substr(start, end - start);
        start = end + 1;
        if (tooSlow(line)) continue;
        const std::string answer = server.handle(line);
        // Every answer is one JSON object of valid UTF-8 that leads with "ok".
        rapidjson::Document doc;
        std::string error;
        if (!engine::JsonDocument::parse(doc, answer, error, true) || !doc.IsObject() ||
            answer.rfind("{\"ok\":", 0) != 0)
            std::abort();
    }
    return 0;
}
