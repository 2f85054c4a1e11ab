#pragma once
// The JSON-lines automation protocol: one request object per line in, one answer object per
// line out ({"ok":true,...} or {"ok":false,"error":"..."}). Requests: advance, tree, touch,
// tap, drag, key, app, ad, screenshot, resize, screen, click, audio, analytics, log, prefs, quit.
#include <functional>
#include <string>
#include <vector>

#include "engine/audio/RecordingBackend.h"
#include "engine/host/Host.h"
#include "shell/ProgramServices.h"

namespace shell {

struct AutomationHost {
    engine::Host* driver = nullptr;
    ProgramServices* services = nullptr;
    // Writes the current frame; `replace` asks to replace an existing file. False with
    // `error` set on failure.
    std::function<bool(const std::string& path, bool replace, std::string& error)> screenshot;
    // Audio calls since the last ask.
    std::function<std::vector<engine::AudioCall>()> takeAudio;
    // Addresses opened since the last ask.
    std::function<std::vector<std::string>()> takeUrls;
    // Gives the screen a new size in pixels (the window's too, where there is one). False
    // with `error` set when the program cannot (the page's size is the browser's).
    std::function<bool(int width, int height, std::string& error)> resize;
    // A mouse press and release at a window pixel, through the window's own events (the
    // next frame reads them). False with `error` set without a window.
    std::function<bool(float x, float y, std::string& error)> click;
};

class AutomationServer {
  public:
    explicit AutomationServer(AutomationHost host) : host_(std::move(host)) {}
    // Answers one request line (without its newline; a trailing "\r" is dropped). A blank
    // line is answered as an error too.
    std::string handle(std::string line);
    bool quitRequested() const { return quit_; }

    // Longest accepted request line and longest single advance.
    static constexpr size_t kMaxLine = 1 << 20;
    static constexpr double kMaxAdvance = 3600.0;

  private:
    AutomationHost host_;
    bool quit_ = false;
};

}  // namespace shell
