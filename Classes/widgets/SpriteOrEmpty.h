#pragma once
// Sprites that are never null. A missing picture or frame has been logged by its loader; an
// empty sprite in its place keeps the layout and the scene's parallel lists intact, so the
// scene still builds and stays usable.
#include <string>

#include "engine/scene/Sprite.h"

inline engine::RefPtr<engine::Sprite> orEmpty(engine::RefPtr<engine::Sprite> s) {
    return s ? s : engine::Sprite::create();
}

// A picture file, or an empty sprite.
inline engine::RefPtr<engine::Sprite> fileSprite(const std::string& file) {
    return orEmpty(engine::Sprite::create(file));
}

// A frame from the frame cache, or an empty sprite.
inline engine::RefPtr<engine::Sprite> frameSprite(const std::string& name) {
    return orEmpty(engine::Sprite::createWithSpriteFrameName(name));
}
