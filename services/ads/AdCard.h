#pragma once
// How the program shows the covering ad: a full-screen card with a close button over the
// game. Drawn into the frame's draw list; while it shows it takes every touch, and a touch
// that ends on the close button closes the ad.
#include "engine/base/Math.h"
#include "engine/events/Events.h"
#include "engine/scene/DrawList.h"

namespace services::ads {

// The close button's hit box, in design points, for a screen of `visible` points.
engine::Rect closeButtonRect(engine::Size visible);
// Draws the card when an ad is showing; nothing otherwise.
void drawShowingAd(engine::DrawList& list, engine::Size visible);
// True when the ad took the touch (the game must not see it).
bool handleAdTouch(engine::TouchPhase phase, engine::Vec2 location, engine::Size visible);

}  // namespace services::ads
