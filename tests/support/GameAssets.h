#pragma once
// The generated assets for the scene tests, and the sheets the loading scene would have put
// into the frame cache before a puzzle or a celebration is built.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "BuildSettings.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/TextureCache.h"
#include "engine/testing/Driver.h"

namespace testsupport {

// This build's assets when they were generated into it, else the shared build's.
inline std::string assetsDir() {
    const std::string own = std::string(AP_BINARY_DIR) + "/assets";
    bool complete = true;
    for (const char* probe : {"/res/ballEndRoad.csb", "/Home/spriteGroup.plist"})
        complete = complete && std::filesystem::exists(own + probe);
    if (complete) return own;
    return std::string(AP_SOURCE_DIR) + "/build/assets";
}

inline bool haveAssets() {
    return std::filesystem::exists(assetsDir() + "/NormalMode/Animal/Animal.plist");
}

// A driver over the generated assets that keeps its log off the terminal.
inline engine::DriverOptions quietOptions() {
    engine::DriverOptions o;
    o.assetsDir = assetsDir();
    o.logToStderr = false;
    return o;
}

// Makes `dest` look like `assets` without the one file `rel`: every other entry along the way
// is a symbolic link into the assets, so nothing is copied.
inline void mirrorWithout(const std::string& assets, const std::string& dest,
                          const std::string& rel) {
    namespace fs = std::filesystem;
    fs::path from = assets, to = dest;
    std::error_code ec;
    const fs::path parts = rel;
    for (auto it = parts.begin(); it != parts.end(); ++it) {
        fs::create_directories(to, ec);
        for (const fs::directory_entry& e : fs::directory_iterator(from, ec))
            if (e.path().filename() != *it)
                fs::create_symlink(e.path(), to / e.path().filename(), ec);
        from /= *it;
        to /= *it;
    }
}

// The build's key for the encrypted texture archives, as the loading scene sets it.
inline void useArchiveKey() {
    uint32_t key[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4 && ap::settings::textureKey[i]; ++i)
        key[i] = static_cast<uint32_t>(std::strtoul(ap::settings::textureKey[i], nullptr, 16));
    engine::TextureCache::instance().setArchiveKey(key[0], key[1], key[2], key[3]);
}

// The sheets a Normal puzzle and the celebrations draw from.
inline void loadSheets() {
    useArchiveKey();
    engine::FrameCache& frames = engine::FrameCache::instance();
    frames.addSpriteFramesWithFile("NormalMode/Animal/Animal.plist",
                                   "NormalMode/Animal/Animal.pvr.ccz");
    frames.addSpriteFramesWithFile("NormalMode/Animal/Animal3.plist",
                                   "NormalMode/Animal/Animal3.png");
    frames.addSpriteFramesWithFile("Home/ballDeal.plist", "Home/ballDeal.pvr.ccz");
    frames.addSpriteFramesWithFile("Home/spriteGroup.plist", "Home/spriteGroup.pvr.ccz");
}

}  // namespace testsupport
