/*
 * Translates SDL's event queue into WindowEvent values, one per call, and wraps the window size,
 * synthetic clicks and frame waits. Clicks from pushPointer join the same queue and come back out
 * through pollWindowEvent, so they take the same path as a real mouse. Nothing is kept between
 * calls; the state lives in SDL and its window.
 */
#include "engine/render/WindowEvents.h"

#include <SDL2/SDL.h>

#include "engine/render/SdlRenderer.h"

namespace engine {

bool pollWindowEvent(SdlRenderer& window, WindowEvent& out) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        // Reset for each event, so no field survives from a skipped one. After a false return, out
        // may hold this default, whose kind is Quit, so callers must test the result first.
        out = WindowEvent();
        switch (e.type) {
            case SDL_QUIT:
                out.kind = WindowEvent::Kind::Quit;
                return true;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                // Here break leaves only the switch; the while loop then takes the next queued
                // event.
                if (e.button.button != SDL_BUTTON_LEFT) break;
                // A touch screen's own mouse copy of a touch would count the finger twice.
                if (e.type == SDL_MOUSEBUTTONDOWN && e.button.which == SDL_TOUCH_MOUSEID) break;
                out.kind = e.type == SDL_MOUSEBUTTONDOWN ? WindowEvent::Kind::PointerDown
                                                         : WindowEvent::Kind::PointerUp;
                out.pixel = Vec2(float(e.button.x), float(e.button.y));
                return true;
            case SDL_MOUSEMOTION:
                if (e.motion.which == SDL_TOUCH_MOUSEID) break;
                out.kind = WindowEvent::Kind::PointerMove;
                out.pixel = Vec2(float(e.motion.x), float(e.motion.y));
                return true;
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                out.kind = e.type == SDL_FINGERDOWN ? WindowEvent::Kind::FingerDown
                           : e.type == SDL_FINGERUP ? WindowEvent::Kind::FingerUp
                                                    : WindowEvent::Kind::FingerMove;
                // Finger positions are fractions of the window.
                int w = 0, h = 0;
                // Scaling by the window size puts fingers in the same units as the mouse: x 0.25
                // in a window 800 wide gives 200.
                windowSize(window, w, h);
                out.pixel = Vec2(e.tfinger.x * float(w), e.tfinger.y * float(h));
                out.finger = int64_t(e.tfinger.fingerId);
                return true;
            }
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                // A held key thus yields one press and one release.
                if (e.key.repeat) break;
                if (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_AC_BACK) {
                    out.kind = WindowEvent::Kind::Back;
                    out.pressed = e.type == SDL_KEYDOWN;
                    return true;
                }
                if (e.key.keysym.sym == SDLK_F12 && e.type == SDL_KEYDOWN) {
                    out.kind = WindowEvent::Kind::Screenshot;
                    return true;
                }
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    out.kind = WindowEvent::Kind::Resized;
                    // Reads the current size, not the one stored in the event, so several queued
                    // size changes all report the latest.
                    windowSize(window, out.width, out.height);
                    return true;
                }
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                    out.kind = WindowEvent::Kind::FocusLost;
                    return true;
                }
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
                    out.kind = WindowEvent::Kind::FocusGained;
                    return true;
                }
                break;
            default:
                break;
        }
    }
    return false;
}

void windowSize(SdlRenderer& window, int& width, int& height) {
    SDL_GetWindowSize(window.window(), &width, &height);
}

void setWindowSize(SdlRenderer& window, int& width, int& height) {
    SDL_SetWindowSize(window.window(), width, height);
    SDL_GetWindowSize(window.window(), &width, &height);
}

void pushPointer(SdlRenderer& window, bool down, Vec2 pixel) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = SDL_GetWindowID(window.window());
    // Must differ from SDL_TOUCH_MOUSEID, or pollWindowEvent would drop the press as a touch copy.
    e.button.which = 0;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    // The cast drops the fraction: 10.9 becomes 10.
    e.button.x = int(pixel.x);
    e.button.y = int(pixel.y);
    SDL_PushEvent(&e);
}

void waitSeconds(double seconds) {
    // Zero or negative waits return at once; a negative value must not reach the unsigned cast.
    // Part milliseconds are cut, so 0.0169 s waits 16 ms.
    if (seconds > 0) SDL_Delay(Uint32(seconds * 1000.0));
}

}  // namespace engine
