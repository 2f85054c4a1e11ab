#pragma once
// The program on its pipes as the end-to-end tests play it: typed requests (advance, tap, drag,
// the Back key, the scene tree, audio, log, prefs) and the searches over the scene tree they
// use to find what to tap.
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ProgramPipes.h"
#include "engine/base/Value.h"
#include "engine/files/Files.h"

namespace e2etest {

// The generated assets beside this build, else the default build's.
inline std::string assetsDir() {
    const std::string own = std::string(AP_BINARY_DIR) + "/assets";
    if (access((own + "/Home/spriteGroup.plist").c_str(), R_OK) == 0) return own;
    return std::string(AP_SOURCE_DIR) + "/build/assets";
}

class Game {
  public:
    Game(std::vector<std::string> args, const std::string& stderrPath)
        : pipes_(std::move(args), stderrPath) {}
    bool started() const { return pipes_.started(); }

    engine::Value ask(const std::string& request) {
        if (!pipes_.send(request)) return engine::Value();
        const std::string line = pipes_.readLine(60000);
        if (line.empty()) return engine::Value();
        return engine::Files::valueFromJson(line, "answer");
    }
    void advance(double s) { ask("{\"op\":\"advance\",\"seconds\":" + std::to_string(s) + "}"); }
    void tap(float x, float y) {
        ask("{\"op\":\"tap\",\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) + "}");
    }
    void drag(float x0, float y0, float x1, float y1) {
        char req[256];
        std::snprintf(req, sizeof req,
                      "{\"op\":\"drag\",\"from\":[%f,%f],\"to\":[%f,%f],\"seconds\":0.3}", x0, y0,
                      x1, y1);
        ask(req);
    }
    void backKey() {
        ask("{\"op\":\"key\",\"key\":\"back\",\"phase\":\"pressed\"}");
        ask("{\"op\":\"key\",\"key\":\"back\",\"phase\":\"released\"}");
    }
    engine::Value tree() { return ask("{\"op\":\"tree\"}")["scene"]; }
    // Files of the sounds played since the last ask.
    std::vector<std::string> plays() {
        std::vector<std::string> out;
        const engine::Value answer = ask("{\"op\":\"audio\"}");
        for (const engine::Value& c : answer["calls"].asVector())
            if (c["kind"].asString() == "play") out.push_back(c["file"].asString());
        return out;
    }
    // Log lines since the last ask.
    std::vector<std::string> logLines() {
        std::vector<std::string> out;
        const engine::Value answer = ask("{\"op\":\"log\"}");
        for (const engine::Value& l : answer["lines"].asVector()) out.push_back(l.asString());
        return out;
    }
    engine::Value prefs() { return ask("{\"op\":\"prefs\"}")["prefs"]; }
    int quit() {
        ask("{\"op\":\"quit\"}");
        return pipes_.wait();
    }
    // Ends the program with a signal; its exit status.
    int kill(int sig) {
        pipes_.sendSignal(sig);
        return pipes_.wait();
    }

  private:
    ProgramPipes pipes_;
};

using Pred = std::function<bool(const engine::Value&)>;

inline void collect(const engine::Value& n, const Pred& pred, std::vector<engine::Value>& out) {
    if (pred(n)) out.push_back(n);
    for (const engine::Value& c : n["children"].asVector()) collect(c, pred, out);
}
inline std::vector<engine::Value> findAll(const engine::Value& root, const Pred& pred) {
    std::vector<engine::Value> out;
    collect(root, pred, out);
    return out;
}
inline std::string picture(const engine::Value& n) {
    return n.has("frame") ? n["frame"].asString() : n["texture"].asString();
}
inline bool isType(const engine::Value& n, const char* type) {
    return n["type"].asString() == type;
}
// Centre of a node's world box.
inline std::pair<float, float> centre(const engine::Value& n) {
    const engine::ValueVector& b = n["box"].asVector();
    if (b.size() < 4) return {0, 0};
    return {b[0].asFloat() + b[2].asFloat() / 2, b[1].asFloat() + b[3].asFloat() / 2};
}

}  // namespace e2etest
