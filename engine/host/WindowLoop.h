#pragma once
// The window loop every program runs: reads the window's events and hands them to the host in
// design points, steps the host by the real time since the last frame (at most 0.1 s at a
// time), draws the frame and presents it.
//
// The mapping: the left mouse button is touch 0 and each finger of a touch screen a touch of
// its own (the smallest id no other touch holds); a press in the bands beside a scene laid
// out for another shape takes nothing; while the stage shows a cover scene nothing reaches
// the game, and a covering ad may take touch 0 first. Escape and the Back key are Back; the
// window's size changes become the frame size; losing the focus cancels the touches held and
// sends the application to the background, regaining it brings it back.
//
// The desktop runs it blocking (run(): frames paced to the stage's interval); the browser
// calls step() from its own frame loop, once a frame.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "engine/base/Math.h"
#include "engine/events/Events.h"
#include "engine/render/WindowEvents.h"

namespace engine {

class Host;
class SdlRenderer;

class WindowLoop {
  public:
    // What the program adds; an empty hook does nothing (or holds nothing back).
    struct Hooks {
        // Touch 0 while an ad may show (design points): true when the ad took it.
        std::function<bool(TouchPhase, Vec2)> adTouch;
        // The window's close request.
        std::function<void()> quit;
        // The screenshot key.
        std::function<void()> screenshotKey;
        // False while input must wait: input events are held and handed on in their order on
        // the first frame it is true (the page's taps before the later scenes' assets are in).
        std::function<bool()> inputReady;
        // Told once, when held input goes on, how many events were held.
        std::function<void(size_t held)> inputReleased;
        // The size the window must have in points (the page's): the window and the frame are
        // set to it on a frame that finds them otherwise.
        std::function<void(int& width, int& height)> wantedSize;
        // True when the loop is to end: asked after each frame's events and before run()
        // starts another frame.
        std::function<bool()> stopped;
        // After the host's frame, before it is drawn: false ends the loop, that frame undrawn.
        std::function<bool()> afterFrame;
        // After the frame is on the screen, with the seconds it took (events left out).
        std::function<void(double workSeconds)> framed;
    };

    WindowLoop(Host& host, SdlRenderer& window, Hooks hooks = {});
    WindowLoop(const WindowLoop&) = delete;
    WindowLoop& operator=(const WindowLoop&) = delete;

    // One frame: the events, the host's frame, the drawing. False when the loop is to end
    // (`stopped` or `afterFrame` said so); nothing was drawn then.
    bool step();
    // Steps until a frame says to end, waiting out what is left of each frame's interval.
    void run();
    // Back, pressed and released on the next frame that takes input (the browser's back button).
    void pressBack() { backPending_ = true; }
    // Input events held until input is ready.
    size_t heldEvents() const { return held_.size(); }
    bool inBackground() const { return background_; }

    // The loop's clock in seconds (monotonic).
    static double now();

  private:
    void readEvents();
    void handle(const WindowEvent& e);
    void touch(TouchPhase phase, Vec2 designPoint, int id);
    void cancelTouches();
    int fingerId(int64_t finger, bool add);
    void keepWantedSize();

    Host& host_;
    SdlRenderer& window_;
    Hooks hooks_;
    bool ready_ = false;
    bool pointerDown_ = false;
    bool background_ = false;
    bool backPending_ = false;
    std::map<int64_t, int> fingers_;  // the window system's finger ids to the game's touch ids
    std::vector<WindowEvent> held_;
    double last_ = 0;
    double work_ = 0;
};

}  // namespace engine
