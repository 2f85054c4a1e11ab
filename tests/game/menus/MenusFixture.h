#pragma once
// A stage with the generated assets, the sprite sheets the loading scene adds, and the ads,
// analytics and host-part stand-ins as the program sets them up. The scenes the menus hand
// over to are replaced by small marker scenes, so a test sees where a choice leads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BuildSettings.h"
#include "ads/FirebaseAdMobManager.h"
#include "ads/FirebaseAnalyticsManager.h"
#include "app/SceneNavigator.h"
#include "audio/AudioManager.h"
#include "core/GameManager.h"
#include "engine/app/Stage.h"
#include "engine/audio/AudioPlayer.h"
#include "engine/base/MainThread.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/TextureCache.h"
#include "engine/testing/Driver.h"
#include "localization/LanguageManager.h"
#include "menus/ListAnimalScene.h"
#include "menus/SelectionScene.h"
#include "publisher/ParentGate.h"
#include "services/ads/AdsStandIn.h"
#include "services/ads/SdkApp.h"
#include "services/analytics/Analytics.h"
#include "services/hostbridge/DesktopHost.h"
#include "services/hostbridge/StaticMethods.h"
#include "tests/support/AdsStandIns.h"
#include "tests/support/GameAssets.h"
#include "widgets/AnimatedBitmapLabel.h"

namespace menustest {

using SceneFactory = std::function<engine::RefPtr<engine::Scene>()>;

// A scene holding one node named `name`, so the running scene says where a choice led.
inline SceneFactory markerScene(const std::string& name) {
    return [name] {
        engine::RefPtr<engine::Scene> s = engine::Scene::create();
        engine::RefPtr<engine::Node> n = engine::Node::create();
        s->addChild(n, 0, name);
        return s;
    };
}

struct FixtureOptions {
    int frameWidth = 1334;
    int frameHeight = 750;
};

class MenusFixture : public ::testing::Test {
  protected:
    void SetUp() override { start({}); }

    void start(FixtureOptions options) {
        testsupport::startAdStandIns();

        engine::DriverOptions o;
        o.assetsDir = std::string(AP_BINARY_DIR) + "/assets";
        o.logToStderr = false;
        o.frameWidth = options.frameWidth;
        o.frameHeight = options.frameHeight;
        driver = std::make_unique<engine::Driver>(o);
        setOnline(true);
        loadSheets();

        AudioManager::setMusic(true);
        AudioManager::setVolume(1.0f);
        AudioManager::setVolumeBgMusic(0.1f);
        AudioManager::setMusicTrack(engine::Audio::kInvalidId);
        AudioManager::setSheetsLoaded(PlayMode::Normal, true);
        AudioManager::setSheetsLoaded(PlayMode::Hard, true);
        AudioManager::pickHardLevel(HardLevel::None);
        AudioManager::clearListPick();
        LanguageManager::useLatinFonts();

        gm = GameManager::getInstance();
        gm->setNumberOfInterstitialShow(0);
        // The game manager writes the publisher defaults when the process first makes it; each
        // test starts with a fresh store, so they are written again here.
        engine::Preferences& prefs = driver->prefs();
        prefs.setString("GMPlayPubKey", ap::settings::publisherSearchTerm);
        prefs.setString("GMAppstorePubKey", ap::settings::publisherAppStoreName);
        prefs.setString("fanpageNameKey", ap::settings::fanpageName);
        prefs.setString("fanpageIDKey", ap::settings::fanpageId);
        prefs.setBool("GMIsValid", false);
        // Scenes ask for the publisher files when they are built; only the publisher tests
        // let them go out (to their own local server).
        gm->pubInfoLoaded = true;
        gm->gameInfoLoaded = true;

        saved = SceneNavigator::current();
        SceneNavigator& nav = SceneNavigator::current();
        nav.set(SceneKind::Home, markerScene("HOME"));
        nav.set(SceneKind::Easy, markerScene("EASY"));
        nav.set(SceneKind::Normal, markerScene("NORMAL"));
        nav.set(SceneKind::AnimalList, markerScene("LIST"));
        nav.set(SceneKind::Hard, markerScene("HARD"));
    }

    void TearDown() override {
        SceneNavigator::install(saved);
        GameManager::setPublisherServer(ap::settings::publisherServer);
        testsupport::stopAdStandIns(driver);
        AudioManager::setMusic(true);
        AudioManager::setMusicTrack(engine::Audio::kInvalidId);
    }

    // The frame lists the loading scene adds before any menu is shown.
    void loadSheets() {
        testsupport::useArchiveKey();
        engine::FrameCache& frames = engine::FrameCache::instance();
        frames.addSpriteFramesWithFile("NormalMode/Animal/Animal.plist",
                                       "NormalMode/Animal/Animal.pvr.ccz");
        frames.addSpriteFramesWithFile("NormalMode/Animal/Animal3.plist",
                                       "NormalMode/Animal/Animal3.png");
        frames.addSpriteFramesWithFile("Home/spriteGroup.plist", "Home/spriteGroup.pvr.ccz");
    }

    void setOnline(bool online) { testsupport::setOnline(online); }

    SelectionScene* startSelection() {
        engine::RefPtr<engine::Scene> scene = SelectionScene::createScene();
        EXPECT_TRUE(scene);
        driver->runScene(scene);
        return layerOf<SelectionScene>();
    }

    ListAnimalScene* startList() {
        engine::RefPtr<engine::Scene> scene = ListAnimalScene::createScene();
        EXPECT_TRUE(scene);
        driver->runScene(scene);
        return layerOf<ListAnimalScene>();
    }

    template <typename T>
    T* layerOf() const {
        std::vector<T*> all = driver->findAllOf<T>();
        return all.empty() ? nullptr : all.front();
    }

    // Name of the marker scene running now, or "" when another scene runs.
    std::string runningMarker() const {
        engine::Scene* s = driver->runningScene();
        if (!s) return "";
        for (const char* name : {"HOME", "EASY", "NORMAL", "LIST", "HARD"})
            if (s->getChildByName(name)) return name;
        return "";
    }

    // Centre of a node's world bounding box.
    static engine::Vec2 centreOf(const engine::Node* node) {
        engine::Rect box = node->getWorldBoundingBox();
        return engine::Vec2(box.midX(), box.midY());
    }

    int countPlays(const std::vector<engine::AudioCall>& calls, const std::string& file) const {
        int n = 0;
        for (const auto& c : calls)
            if (c.kind == "play" && c.file == file) ++n;
        return n;
    }
    int countKind(const std::vector<engine::AudioCall>& calls, const std::string& kind) const {
        int n = 0;
        for (const auto& c : calls)
            if (c.kind == kind) ++n;
        return n;
    }

    std::vector<std::string> screenNames() const {
        std::vector<std::string> out;
        for (const auto& s : services::analytics::screens()) out.push_back(s.name);
        return out;
    }

    // Answers the gate on screen by tapping its keys, as a grown-up would.
    void answerGate(bool right = true) {
        ParentGate* gate = ParentGate::current();
        ASSERT_NE(gate, nullptr);
        int value = gate->answer() + (right ? 0 : 1);
        for (char c : std::to_string(value)) tapKey(ParentGate::keyName(c - '0'));
    }

    void tapKey(const std::string& name) {
        engine::Node* key = driver->find(name);
        ASSERT_NE(key, nullptr) << name;
        driver->tap(centreOf(key));
    }

    std::unique_ptr<engine::Driver> driver;
    GameManager* gm = nullptr;
    SceneNavigator saved;
};

}  // namespace menustest
