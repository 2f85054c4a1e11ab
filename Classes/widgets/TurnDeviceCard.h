#pragma once
// The card shown in place of the game while the screen is taller than wide: a picture of a
// device turning on its side with the owl beside it, and one line in the child's language
// ("TURN_DEVICE" of the string tables). The picture alone says what to do, for a child who
// cannot read yet. It takes no input; the application puts it up and takes it down.
#include "engine/scene/Scene.h"

class TurnDeviceCard : public engine::ColorLayer {
  public:
    // A scene of `screen` design points (the whole screen, portrait) holding one card; null
    // when it cannot be set up.
    static engine::RefPtr<engine::Scene> createScene(const engine::Size& screen);
    static engine::RefPtr<TurnDeviceCard> create(const engine::Size& screen);
    bool initWithScreen(const engine::Size& screen);

    // The card's parts, by name: "turnPanel", "turnPicture", "turnOwl", "turnText".
    static constexpr const char* kTextKey = "TURN_DEVICE";
};
