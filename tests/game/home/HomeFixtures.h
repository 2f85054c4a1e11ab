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
#include "tests/support/GameAssets.h"
#include "tests/support/TempDir.h"

namespace hometest {

using testsupport::assetsDir;
using testsupport::mirrorWithout;
using testsupport::TempDir;

inline void loadSheets() {
    testsupport::useArchiveKey();
    engine::FrameCache::instance().addSpriteFramesWithFile("Home/spriteGroup.plist",
                                                           "Home/spriteGroup.pvr.ccz");
}

inline void resetSharedState() {
    AudioManager::setVolume(1.0f);
    AudioManager::setVolumeBgMusic(0.7f);
    AudioManager::setMusic(true);
    AudioManager::setSpeaker(true);
    AudioManager::setMusicTrack(-1);
    AudioManager::setSpeakerFolder("");
    AudioManager::setLanguageCurrent("");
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
