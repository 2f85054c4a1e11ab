#pragma once
// The next and replay buttons every finished puzzle brings in: both start off screen at mid
// height and glide in from opposite sides with an elastic ease over 3.5 s. The scenes differ
// only in where the buttons come to rest, the replay button's size, the ease and the tags.
#include "engine/scene/Sprite.h"

struct EndButtonsLayout {
    // Next rests at nextAt / fraction of the width, replay at replayAt / fraction.
    int nextAt;
    int replayAt;
    int fraction;
    float replayScale;
    float elasticPeriod;
    int nextTag;
    int replayTag;
};

// Places `next` (z 24) and `replay` (z 23) on `layer`, `width` x `height` being the visible
// size, and starts their glide.
void slideInEndButtons(engine::Node& layer, float width, float height,
                       const EndButtonsLayout& layout, const engine::RefPtr<engine::Sprite>& next,
                       const engine::RefPtr<engine::Sprite>& replay);
