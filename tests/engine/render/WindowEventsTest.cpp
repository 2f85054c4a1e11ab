/*
 * Pushes hand-built SDL events through SDL's real queue and checks what pollWindowEvent makes of
 * each. A table pairs each input with the one event expected, or with silence. The rows share one
 * window and one queue, so every row polls until nothing is left before the next is pushed.
 * SDL_QUIT is checked by itself at the end.
 */
#include "engine/render/WindowEvents.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "SdlTestEvents.h"
#include "engine/render/SdlRenderer.h"

using namespace engine;

// The window's input in the engine's terms: the left button as the pointer, a touch screen's
// fingers at their window pixels, Escape and the Android Back key as Back, F12 as the
// screenshot key; repeats and touch copies left out.
TEST(WindowEvents, SdlInputBecomesTheProgramsEvents) {
    // The finger rows depend on this size: a finger at (0.5, 0.25) is expected at 320 * 0.5 = 160
    // and 200 * 0.25 = 50.
    std::unique_ptr<SdlRenderer> window = SdlRenderer::createWindow("test", 320, 200);
    if (!window) GTEST_SKIP() << "no window on this video driver";
    // Opening a window can queue events of its own; they must be gone before row 0 is judged.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    WindowEvent drained;
    while (pollWindowEvent(*window, drained)) {
    }

    using K = WindowEvent::Kind;
    struct Case {
        SDL_Event in;
        // When false, the fields below are filler and Quit stands for no kind at all.
        bool reported;
        K kind;
        float x, y;
        // Tells a Back press from its release; the pointer and finger rows expect false even for a
        // down.
        bool pressed;
    };
    const Case cases[] = {
        {mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20), true, K::PointerDown, 10, 20,
         false},
        {mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 10, 20), false, K::Quit, 0, 0, false},
        {mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 2, SDL_TOUCH_MOUSEID), false, K::Quit,
         0, 0, false},
        {mouseMotion(30, 40), true, K::PointerMove, 30, 40, false},
        {mouseMotion(30, 40, SDL_TOUCH_MOUSEID), false, K::Quit, 0, 0, false},
        {mouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 50, 60), true, K::PointerUp, 50, 60,
         false},
        {finger(SDL_FINGERDOWN, 3, 0.5f, 0.25f), true, K::FingerDown, 160, 50, false},
        {finger(SDL_FINGERMOTION, 3, 0.25f, 0.5f), true, K::FingerMove, 80, 100, false},
        {finger(SDL_FINGERUP, 3, 1.f, 1.f), true, K::FingerUp, 320, 200, false},
        {key(SDL_KEYDOWN, SDLK_ESCAPE), true, K::Back, 0, 0, true},
        {key(SDL_KEYDOWN, SDLK_ESCAPE, 1), false, K::Quit, 0, 0, false},
        {key(SDL_KEYUP, SDLK_AC_BACK), true, K::Back, 0, 0, false},
        {key(SDL_KEYDOWN, SDLK_F12), true, K::Screenshot, 0, 0, false},
        {key(SDL_KEYUP, SDLK_F12), false, K::Quit, 0, 0, false},
        {key(SDL_KEYDOWN, SDLK_a), false, K::Quit, 0, 0, false},
        {windowEvent(SDL_WINDOWEVENT_FOCUS_LOST), true, K::FocusLost, 0, 0, false},
        {windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), true, K::FocusGained, 0, 0, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // SDL_PushEvent takes a non-const pointer, so the const row is copied. It returns 1 only
        // if the event was queued, not when a filter dropped it.
        SDL_Event in = c.in;
        ASSERT_EQ(SDL_PushEvent(&in), 1) << SDL_GetError();
        WindowEvent out;
        std::vector<WindowEvent> got;
        while (pollWindowEvent(*window, out)) got.push_back(out);
        // The window system may add its own events (focus, exposure); look for ours.
        bool found = false;
        // Exact float comparison holds because the fractions used (0.25, 0.5, 1) have exact binary
        // forms.
        for (const WindowEvent& g : got)
            if (g.kind == c.kind && g.pixel.x == c.x && g.pixel.y == c.y && g.pressed == c.pressed)
                found = true;
        // A silent row fails on any kind but focus or resize, not just on a wrong match.
        if (c.reported)
            EXPECT_TRUE(found) << "case " << i;
        else
            for (const WindowEvent& g : got)
                EXPECT_TRUE(g.kind == K::FocusLost || g.kind == K::FocusGained ||
                            g.kind == K::Resized)
                    << "case " << i << " reported kind " << int(g.kind);
    }
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    WindowEvent out;
    // Accumulated with |=, so an event polled after the quit cannot clear it.
    bool sawQuit = false;
    while (pollWindowEvent(*window, out)) sawQuit |= out.kind == K::Quit;
    EXPECT_TRUE(sawQuit);
}
