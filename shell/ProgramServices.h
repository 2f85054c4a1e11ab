#pragma once
// The seam between the program and the stand-ins for the ads SDK, the analytics SDK and the
// host part (services/). installServices() fills these hooks; an empty hook means the service
// is not there, and the automation requests answer as if nothing were showing or recorded.
#include <functional>

#include "engine/base/Value.h"
#include "engine/events/Events.h"
#include "engine/scene/DrawList.h"
#include "shell/Flags.h"

namespace shell {

struct ProgramServices {
    // Closes a showing interstitial or rewarded video; false when none is showing.
    std::function<bool()> closeAd;
    std::function<bool()> isAdShowing;
    // What the analytics stand-in and the host part recorded since the last ask: a map with
    // vectors "screens", "events" and "host" (any of them may be absent).
    std::function<engine::Value()> analyticsSince;
    // Draws the showing ad over the frame (visible size in design points).
    std::function<void(engine::DrawList&, engine::Size visible)> drawAdOverlay;
    // Window input while an ad may be showing (design points); true when the ad took it and
    // the game must not see it.
    std::function<bool(engine::TouchPhase, engine::Vec2)> adTouch;
    // Called at the start of every stage frame (a stand-in moving its state on).
    std::function<void(float dt)> frame;
};

// The program's one set of hooks.
ProgramServices& programServices();

// Sets up the stand-ins with the flags (--ads, --offline, ...) and fills the hooks. Called
// once, before the application launches.
void installServices(const ProgramOptions& options, ProgramServices& services);

}  // namespace shell
