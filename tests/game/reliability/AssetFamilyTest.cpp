// Each family of assets removed in turn (a copy of the generated assets without one folder or
// file): the game starts, logs what it could not read, and every scene still opens, runs and
// takes touches.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "GameSession.h"
#include "audio/AudioManager.h"
#include "menus/ListAnimalScene.h"
#include "menus/SelectionScene.h"
#include "puzzles/EasyMode.h"
#include "puzzles/HardMode.h"
#include "puzzles/MainScene.h"
#include "tests/support/TempDir.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

const std::string kAssets = std::string(AP_BINARY_DIR) + "/assets";

std::vector<std::string> families() {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(kAssets, ec)) {
        const std::string name = e.path().filename();
        if (name.empty() || name[0] == '.' || name[0] == '_') continue;
        out.push_back(name);
    }
    std::sort(out.begin(), out.end());
    return out;
}

struct SceneStep {
    const char* name;
    RefPtr<Scene> (*make)();
};

RefPtr<Scene> hardScene() {
    AudioManager::pickHardLevel(HardLevel::Hard);
    return HardMode::createScene();
}
RefPtr<Scene> hardestScene() {
    AudioManager::pickHardLevel(HardLevel::Hardest);
    return HardMode::createScene();
}

const SceneStep kScenes[] = {
    {"home", &HomeScene::createScene},
    {"selection", &SelectionScene::createScene},
    {"easy", &EasyMode::createScene},
    {"normal", &MainScene::createScene},
    {"list", &ListAnimalScene::createScene},
    {"hard", &hardScene},
    {"hardest", &hardestScene},
};

class WithoutFamily : public ::testing::TestWithParam<std::string> {};

TEST_P(WithoutFamily, TheGameStartsLogsAndEveryScenePlays) {
    const std::string missing = GetParam();
    testsupport::TempDir copy;
    for (const std::string& f : families())
        if (f != missing) fs::create_symlink(kAssets + "/" + f, copy.path() + "/" + f);

    reliability::SessionOptions o;
    o.assetsDir = copy.path();
    reliability::GameSession session(o);
    Driver& d = session.driver();
    EXPECT_TRUE(session.launch()) << "the loading scene ends without " << missing;
    ASSERT_NE(d.runningScene(), nullptr);

    std::mt19937 random(7);
    std::uniform_real_distribution<float> x(0, 1334), y(0, 750);
    for (const SceneStep& step : kScenes) {
        RefPtr<Scene> scene = step.make();
        // A scene whose set-up failed is reported as null; the one on screen stays.
        if (scene) Stage::instance().replaceScene(scene);
        session.advance(1.5);
        for (int i = 0; i < 12; ++i) {
            d.tap(x(random), y(random));
            session.advance(0.1);
        }
        d.drag(Vec2(x(random), y(random)), Vec2(x(random), y(random)), 0.3);
        session.advance(0.5);
        ASSERT_NE(d.runningScene(), nullptr) << step.name << " without " << missing;
    }
    // The missing files were noticed and named. Two families are exempt: a missing string
    // table is silent by design (the "KO CO" texts show it), and bitmap fonts stay cached for
    // the process once an earlier case read them.
    if (missing == "Language" || missing == "fonts") return;
    bool named = false;
    for (const std::string& line : d.allLogLines())
        named = named || line.find(missing) != std::string::npos;
    EXPECT_TRUE(named) << "no log line names " << missing;
}

INSTANTIATE_TEST_SUITE_P(Assets, WithoutFamily, ::testing::ValuesIn(families()),
                         [](const auto& tp) {
                             std::string n;
                             for (char c : tp.param) n += std::isalnum(uint8_t(c)) ? c : '_';
                             return n;
                         });

}  // namespace
