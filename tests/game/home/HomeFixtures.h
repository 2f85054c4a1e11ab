#pragma once
// A headless stage over the generated assets with the sheets the loading scene loads, and the
// shared audio state back at its start-of-process values.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BuildSettings.h"
#include "audio/AudioManager.h"
#include "engine/app/Stage.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/TextureCache.h"
#include "engine/testing/Driver.h"
#include "localization/LanguageManager.h"
#include "publisher/ParentGate.h"

namespace hometest {

// This build's assets when they were generated into it, else the shared build's.
inline std::string assetsDir() {
    const std::string own = std::string(AP_BINARY_DIR) + "/assets";
    if (std::filesystem::exists(own + "/Home/spriteGroup.plist")) return own;
    return std::string(AP_SOURCE_DIR) + "/build/assets";
}

// A scratch folder, removed with what it holds.
class TempDir {
  public:
    TempDir() {
        char tmpl[] = "/tmp/ap-home-XXXXXX";
        const char* d = mkdtemp(tmpl);
        path_ = d ? d : "/tmp/ap-home-fallback";
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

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

inline void loadSheets() {
    uint32_t key[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4 && ap::settings::textureKey[i]; ++i)
        key[i] = static_cast<uint32_t>(std::strtoul(ap::settings::textureKey[i], nullptr, 16));
    engine::TextureCache::instance().setArchiveKey(key[0], key[1], key[2], key[3]);
    engine::FrameCache::instance().addSpriteFramesWithFile("Home/spriteGroup.plist",
                                                           "Home/spriteGroup.pvr.ccz");
}

inline void resetSharedState() {
    AudioManager::volume = 1.0f;
    AudioManager::volumeBgMusic = 0.7f;
    AudioManager::bMusic = true;
    AudioManager::bSpeaker = true;
    AudioManager::_audioID = -1;
    AudioManager::floderSound.clear();
    AudioManager::languageCurrent.clear();
    LanguageManager::useLatinFonts();
}

class StageTest : public ::testing::Test {
  protected:
    // Frame size and system language of the stage; set before SetUp runs (constructor).
    int frameWidth = 1334, frameHeight = 750;
    std::string systemLanguage = "en";

    void SetUp() override {
        if (!std::filesystem::exists(assetsDir() + "/Home/spriteGroup.plist"))
            GTEST_SKIP() << "generated assets missing";
        resetSharedState();
        engine::DriverOptions o;
        o.assetsDir = assetsDir();
        o.logToStderr = false;
        o.frameWidth = frameWidth;
        o.frameHeight = frameHeight;
        o.language = systemLanguage;
        driver = std::make_unique<engine::Driver>(o);
        loadSheets();
    }
    void TearDown() override {
        driver.reset();
        resetSharedState();
    }

    // Audio plays of `file` since the last ask (the recorder keeps every call).
    std::vector<engine::AudioCall> plays(const std::string& file) {
        std::vector<engine::AudioCall> out;
        for (const engine::AudioCall& c : driver->audioCalls())
            if (c.kind == "play" && c.file == file) out.push_back(c);
        return out;
    }

    // Passes the parental gate on screen by typing its answer.
    static bool passGate() {
        ParentGate* gate = ParentGate::current();
        if (!gate) return false;
        const std::string digits = std::to_string(gate->answer());
        for (char c : digits) gate->pressDigit(c - '0');
        return true;
    }

    // The centre of a node's box in world (design) points.
    static engine::Vec2 centre(engine::Node* n) {
        engine::Rect r = n->getWorldBoundingBox();
        return engine::Vec2(r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2);
    }

    std::unique_ptr<engine::Driver> driver;
};

}  // namespace hometest
