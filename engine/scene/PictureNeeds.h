#pragma once
// What a scene draws and what it lets the texture cache prepare, declared once beside the
// scene instead of calls spread through its set-up. The cache reads it twice: when the scene
// is made (the pictures its build asks for late start decoding on the workers while the rest
// is built) and when the stage changes scenes (what the scene draws later and what the scenes it
// may lead to draw are decoded ahead while it runs; what the scene it replaces declared for
// release goes, unless the new scene declares it too). Names are asset names as the scene asks
// for them; a file copied into a sheet stands for that sheet.
#include <functional>
#include <string>
#include <vector>

namespace engine {

struct PictureNeeds {
    // Pictures its first frame draws (bitmap-font pages included).
    std::vector<std::string> firstFrame;
    // Pictures its build loads that the first frame does not show: hidden until a press or a
    // page turn shows them, or covered (a node file's picture the scene replaces). Decoded
    // ahead with the first frame's.
    std::vector<std::string> builtHidden;
    // Of those, the pictures the build asks for late (a puzzle's animals, worked out from its
    // play order): decoded side by side on the workers from the moment the scene is made,
    // while the rest is built. The others are decoded ahead by the scenes leading here.
    std::vector<std::string> decodedWhileBuilding;
    // Pictures of which the build draws some by lot (the scene queues those it drew); never
    // decoded ahead from here.
    std::vector<std::string> byLot;
    // Sheets (frame lists) the first frame may draw frames from; loaded by the scene or before
    // it, never decoded ahead.
    std::vector<std::string> sheets;
    // Pictures of this scene that it only makes after its first frame (a celebration's).
    std::vector<std::string> drawnLater;
    // The pictures the builds of the scenes it may lead to load: decoded while it runs.
    std::vector<std::string> ahead;
    // Those of the scenes its last part leads to, worked out when that part begins (a puzzle's
    // celebration: the next puzzle, from the play order as this one left it). The scene's own
    // flow says when (TextureCache::lastPartBegun); decoding them from the entry on would
    // hold them beside the scene's own pictures for all of it.
    std::function<std::vector<std::string>()> aheadInLastPart;
    // Frame lists (".plist") and pictures held while it runs and let go when it leaves for a
    // scene that declares none of them.
    std::vector<std::string> releaseOnExit;

    // Whether any of the lists names `name`.
    bool mentions(const std::string& name) const;
};

}  // namespace engine
