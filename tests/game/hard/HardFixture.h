#pragma once
// Runs the Hard and Hardest puzzle on the generated assets with the headless driver: the
// sheets the loading scene would have loaded, the English string table, the shared play state
// reset, and counting stand-ins for the level selection and the animal list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BuildSettings.h"
#include "app/SceneNavigator.h"
#include "audio/AudioManager.h"
#include "core/GameManager.h"
#include "engine/app/Stage.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/TextureCache.h"
#include "engine/testing/Driver.h"
#include "localization/LanguageManager.h"
#include "puzzles/HardMode.h"
#include "tests/support/GameAssets.h"

namespace hardtest {

enum class Mode { Hard, Hardest };

inline std::string generatedAssets() {
    return std::string(AP_BINARY_DIR) + "/assets";
}

// An assets folder that shows the generated one through links, with some files replaced or
// left out: `replace` maps a relative path to new contents ("" leaves the file out).
class OverlayAssets {
  public:
    explicit OverlayAssets(const std::vector<std::pair<std::string, std::string>>& replace) {
        namespace fs = std::filesystem;
        char tmpl[] = "/tmp/ap-hard-XXXXXX";
        const char* d = mkdtemp(tmpl);
        root_ = d ? d : "/tmp/ap-hard-fallback";
        for (const auto& [rel, bytes] : replace) {
            // Every folder on the way to the replaced file is a real folder (never a link into
            // the generated assets, which must not be written), the rest are links.
            std::vector<fs::path> levels{fs::path()};
            for (const fs::path& part : fs::path(rel).parent_path())
                levels.push_back(levels.back() / part);
            for (const fs::path& level : levels) {
                fs::path here = fs::path(root_) / level;
                std::error_code ec;
                if (fs::is_symlink(here)) fs::remove(here, ec);
                fs::create_directories(here, ec);
                for (const auto& entry :
                     fs::directory_iterator(fs::path(generatedAssets()) / level, ec)) {
                    fs::path target = here / entry.path().filename();
                    if (!fs::exists(fs::symlink_status(target)))
                        fs::create_symlink(entry.path(), target, ec);
                }
            }
        }
        for (const auto& [rel, bytes] : replace) {
            fs::path target = fs::path(root_) / rel;
            std::error_code ec;
            fs::remove(target, ec);
            if (!bytes.empty()) {
                FILE* f = std::fopen(target.c_str(), "wb");
                if (f) {
                    std::fwrite(bytes.data(), 1, bytes.size(), f);
                    std::fclose(f);
                }
            }
        }
    }
    ~OverlayAssets() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    const std::string& path() const { return root_; }

  private:
    std::string root_;
};

class HardFixture : public ::testing::Test {
  protected:
    void TearDown() override {
        SceneNavigator::install(SceneNavigator::game());
        driver.reset();
    }

    void startDriver(const std::string& assets = generatedAssets(), int w = 1334, int h = 750,
                     uint32_t seed = 1) {
        driver.reset();
        engine::DriverOptions o;
        o.seed = seed;
        o.assetsDir = assets;
        o.frameWidth = w;
        o.frameHeight = h;
        o.logToStderr = false;
        driver = std::make_unique<engine::Driver>(o);

        testsupport::useArchiveKey();
        engine::FrameCache& frames = engine::FrameCache::instance();
        frames.addSpriteFramesWithFile("HardMode/animalcut1.plist", "HardMode/animalcut1.pvr.ccz");
        frames.addSpriteFramesWithFile("Home/ballDeal.plist", "Home/ballDeal.pvr.ccz");
        frames.addSpriteFramesWithFile("Home/spriteGroup.plist", "Home/spriteGroup.pvr.ccz");
        LanguageManager::getInstance()->readFile();

        AudioManager::setSheetsLoaded(PlayMode::Hard, false);  // the driver emptied the frame cache
        AudioManager::clearListPick();
        AudioManager::playOrder(PlayMode::Hard) = {};
        AudioManager::setVolume(1.0f);
        GameManager::getInstance()->setNumberOfInterstitialShow(0);

        homeBuilt = listBuilt = 0;
        // Only the puzzle's own ways out, to marker scenes.
        SceneNavigator nav;
        nav.set(SceneKind::Selection, [this] {
            ++homeBuilt;
            engine::RefPtr<engine::Scene> s = engine::Scene::create();
            s->setName("selection");
            return s;
        });
        nav.set(SceneKind::AnimalList, [this] {
            ++listBuilt;
            engine::RefPtr<engine::Scene> s = engine::Scene::create();
            s->setName("list");
            return s;
        });
        SceneNavigator::install(std::move(nav));
    }

    static void setMode(Mode mode) {
        AudioManager::pickHardLevel(mode == Mode::Hardest ? HardLevel::Hardest : HardLevel::Hard);
    }

    // Opens the puzzle of `subject` as if it had been picked in the animal list.
    HardMode* open(int subject, Mode mode = Mode::Hard) {
        if (!driver) startDriver();
        setMode(mode);
        AudioManager::pickFromList(subject);
        return openNext();
    }
    // Opens the puzzle the play order gives.
    HardMode* openNext() {
        driver->runScene(HardMode::createScene());
        return layer();
    }
    HardMode* layer() const {
        auto layers = driver->findAllOf<HardMode>();
        return layers.empty() ? nullptr : layers.front();
    }

    // Drags piece i (by its centre) to `to` over 0.2 s.
    void dragPiece(HardMode* h, size_t i, engine::Vec2 to) {
        engine::Vec2 from =
            h->getPictureNode()->convertToWorldSpace(h->getPieces()[i]->getPosition());
        driver->drag(from, to, 0.2);
    }
    // Drags piece 0 of what is left onto its place.
    void placeFirst(HardMode* h) { dragPiece(h, 0, h->homeWorldPosition(0)); }

    int countPlays(const std::vector<engine::AudioCall>& calls, const std::string& file) {
        int n = 0;
        for (const auto& c : calls)
            if (c.kind == "play" && c.file == file) ++n;
        return n;
    }
    int countLog(const std::string& text) const {
        int n = 0;
        for (const std::string& line : driver->allLogLines())
            if (line.find(text) != std::string::npos) ++n;
        return n;
    }

    std::unique_ptr<engine::Driver> driver;
    int homeBuilt = 0;
    int listBuilt = 0;
};

}  // namespace hardtest
