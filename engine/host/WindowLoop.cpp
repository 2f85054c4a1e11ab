/*
 * Drives a Host in real time from a window. Each step() reads the window's events, turns them into
 * touches, keys and application events, runs one host frame for the time passed, then draws and
 * presents it; run() repeats this and waits out the rest of the interval. Until the inputReady
 * hook agrees, input events wait in held_. pointerDown_ and fingers_ record which presses were
 * accepted, so that later moves and releases can be matched or cancelled.
 */
#include "engine/host/WindowLoop.h"

#include <algorithm>
#include <chrono>

#include "engine/app/Stage.h"
#include "engine/app/View.h"
#include "engine/host/Host.h"
#include "engine/render/SdlRenderer.h"

namespace engine {

namespace {

// The kinds that may be held back; quit, resize, focus and screenshot events are handled at once,
// even before input is ready.
bool isInput(WindowEvent::Kind kind) {
    using Kind = WindowEvent::Kind;
    switch (kind) {
        case Kind::PointerDown:
        case Kind::PointerMove:
        case Kind::PointerUp:
        case Kind::FingerDown:
        case Kind::FingerMove:
        case Kind::FingerUp:
        case Kind::Back:
            return true;
        default:
            return false;
    }
}

Vec2 toDesign(Vec2 pixel) {
    View* view = Stage::instance().getView();
    return view ? view->pixelToDesign(pixel) : pixel;
}

// The bands beside a scene laid out for another shape take nothing.
bool shown(Vec2 designPoint) {
    View* view = Stage::instance().getView();
    return !view || view->isShown(designPoint);
}

}  // namespace

WindowLoop::WindowLoop(Host& host, SdlRenderer& window, Hooks hooks)
    : host_(host), window_(window), hooks_(std::move(hooks)), last_(now()) {
    // Without the hook, input is ready from the start, so readEvents() may call inputReady
    // unchecked while ready_ is false.
    ready_ = !hooks_.inputReady;
}

double WindowLoop::now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool WindowLoop::step() {
    readEvents();
    if (hooks_.stopped && hooks_.stopped()) return false;
    keepWantedSize();
    if (backPending_ && ready_) {
        backPending_ = false;
        host_.pressKey(KeyCode::Back);
    }
    const double start = now();
    // After a 3 s stall the game moves on by 0.1 s; last_ still takes the real time, so the other
    // 2.9 s are dropped, not caught up.
    const double dt = std::min(start - last_, 0.1);
    last_ = start;
    host_.frame(dt);
    if (hooks_.afterFrame && !hooks_.afterFrame()) return false;
    host_.drawTo(window_);
    window_.present();
    work_ = now() - start;
    if (hooks_.framed) hooks_.framed(work_);
    return true;
}

void WindowLoop::run() {
    while (!(hooks_.stopped && hooks_.stopped())) {
        if (!step()) break;
        const double interval = host_.frameInterval();
        // With a 0.02 s interval and 0.005 s of work this waits 0.015 s; a slower frame gets no
        // wait.
        if (work_ < interval) waitSeconds(interval - work_);
    }
}

void WindowLoop::readEvents() {
    if (!ready_ && hooks_.inputReady()) {
        ready_ = true;
        if (hooks_.inputReleased) hooks_.inputReleased(held_.size());
        // Held events are replayed before new ones are polled, so input keeps its order.
        std::vector<WindowEvent> held;
        held.swap(held_);
        for (const WindowEvent& e : held) handle(e);
    }
    WindowEvent e;
    while (pollWindowEvent(window_, e)) {
        if (!ready_ && isInput(e.kind))
            held_.push_back(e);
        else
            handle(e);
    }
}

void WindowLoop::handle(const WindowEvent& e) {
    using Kind = WindowEvent::Kind;
    switch (e.kind) {
        case Kind::Quit:
            if (hooks_.quit) hooks_.quit();
            break;
        case Kind::PointerDown: {
            const Vec2 p = toDesign(e.pixel);
            // Leaving before pointerDown_ is set means the moves and the release of such a press
            // are ignored too.
            if (!shown(p)) break;
            pointerDown_ = true;
            touch(TouchPhase::Began, p, 0);
            break;
        }
        case Kind::PointerMove:
            if (pointerDown_) touch(TouchPhase::Moved, toDesign(e.pixel), 0);
            break;
        case Kind::PointerUp:
            if (pointerDown_) {
                pointerDown_ = false;
                touch(TouchPhase::Ended, toDesign(e.pixel), 0);
            }
            break;
        case Kind::FingerDown:
        case Kind::FingerMove:
        case Kind::FingerUp: {
            const Vec2 p = toDesign(e.pixel);
            // Only a new finger is tested: one that slides off the scene later still gets its
            // moves and end. A rejected finger has no id, so fingerId() returns -1 for its later
            // events.
            if (e.kind == Kind::FingerDown && !shown(p)) break;
            const int id = fingerId(e.finger, e.kind == Kind::FingerDown);
            if (id < 0) break;
            const TouchPhase phase = e.kind == Kind::FingerDown ? TouchPhase::Began
                                     : e.kind == Kind::FingerUp ? TouchPhase::Ended
                                                                : TouchPhase::Moved;
            if (e.kind == Kind::FingerUp) fingers_.erase(e.finger);
            touch(phase, p, id);
            break;
        }
        case Kind::Back:
            host_.key(KeyCode::Back, e.pressed);
            break;
        case Kind::Screenshot:
            if (hooks_.screenshotKey) hooks_.screenshotKey();
            break;
        case Kind::Resized:
            host_.setFrameSize(e.width, e.height);
            break;
        case Kind::FocusLost:
            if (background_) break;
            background_ = true;
            // Cancelled before the background hook runs, so the game sees its touches end first.
            // Later moves and releases of those presses no longer match and are ignored.
            cancelTouches();
            host_.appEvent(Host::AppEvent::Background);
            break;
        case Kind::FocusGained:
            if (!background_) break;
            background_ = false;
            host_.appEvent(Host::AppEvent::Foreground);
            break;
    }
}

// A covering ad takes the input; the game underneath sees nothing (nor while the screen shows
// its notice in place of the scene).
void WindowLoop::touch(TouchPhase phase, Vec2 p, int id) {
    if (Stage::instance().getCoverScene()) return;
    if (id == 0 && hooks_.adTouch && hooks_.adTouch(phase, p)) return;
    host_.touch(phase, p, id);
}

void WindowLoop::cancelTouches() {
    const float x = float(host_.frameWidth()) / 2.f;
    if (pointerDown_) {
        pointerDown_ = false;
        host_.touch(TouchPhase::Cancelled, x, 0);
    }
    for (const auto& [finger, id] : fingers_) host_.touch(TouchPhase::Cancelled, x, 0, id);
    fingers_.clear();
}

int WindowLoop::fingerId(int64_t finger, bool add) {
    auto it = fingers_.find(finger);
    if (it != fingers_.end()) return it->second;
    if (!add) return -1;
    // The smallest id no finger holds, nor the mouse (touch 0) while its button is down.
    int id = pointerDown_ ? 1 : 0;
    // With fingers on ids 0 and 2 and the mouse up, a new finger tries 0, finds it held, and takes
    // 1.
    for (bool taken = true; taken; ++id) {
        taken = false;
        for (const auto& [f, held] : fingers_)
            if (held == id) taken = true;
        if (!taken) break;
    }
    fingers_[finger] = id;
    return id;
}

void WindowLoop::keepWantedSize() {
    if (!hooks_.wantedSize) return;
    int wantW = 0, wantH = 0, w = 0, h = 0;
    hooks_.wantedSize(wantW, wantH);
    windowSize(window_, w, h);
    if (w == wantW && h == wantH) return;
    setWindowSize(window_, wantW, wantH);
    // The host is told at once rather than by a later resize event, so this step's frame already
    // uses the new size.
    host_.setFrameSize(wantW, wantH);
}

}  // namespace engine
