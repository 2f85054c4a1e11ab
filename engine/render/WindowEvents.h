#pragma once
// What the window tells its program, in the engine's terms: the left mouse button as the
// pointer (touch-generated mouse events are left out), each finger of a touch screen on its
// own (its position in window pixels), Escape or the Android Back key as Back,
// F12 as the screenshot key, size and focus changes, and the close request. The program's
// loop reads them one at a time between frames.
#include <cstdint>

#include "engine/base/Math.h"

namespace engine {

class SdlRenderer;

struct WindowEvent {
    enum class Kind {
        Quit,
        PointerDown,  // left button pressed at `pixel`
        PointerMove,  // the mouse moved to `pixel` (with or without the button)
        PointerUp,    // left button released at `pixel`
        FingerDown,   // the touch screen's finger `finger` touched at `pixel`
        FingerMove,   // finger `finger` moved to `pixel`
        FingerUp,     // finger `finger` lifted at `pixel`
        Back,         // `pressed` or released; key repeats are not reported
        Screenshot,   // the screenshot key pressed
        Resized,      // the window's size is now `width` x `height`
        FocusLost,
        FocusGained,
    };
    Kind kind = Kind::Quit;
    Vec2 pixel;
    bool pressed = false;
    int width = 0, height = 0;
    int64_t finger = 0;  // the window system's id of a finger, while it touches
};

// The next event of the window, if any (false when none is waiting). Events the program has
// no use for are skipped.
bool pollWindowEvent(SdlRenderer& window, WindowEvent& out);
// The window's size in screen points.
void windowSize(SdlRenderer& window, int& width, int& height);
// Asks for a new window size in screen points; the size the window really took is read back
// (a window manager may refuse or adjust it).
void setWindowSize(SdlRenderer& window, int& width, int& height);
// Puts a press or release of the left mouse button at a window pixel on the window's event
// queue, as the mouse would (the automation's clicks in a real window).
void pushPointer(SdlRenderer& window, bool down, Vec2 pixel);
// Waits about `seconds` (the window loop's frame pacing).
void waitSeconds(double seconds);

}  // namespace engine
