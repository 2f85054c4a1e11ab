// One frame of the Normal puzzle during its egg celebration: 18 eggs (a 4:3 screen with the
// largest draw), a live sparkle burst, the per-frame updates, the physics step and the draw list
// (no rasterising).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "audio/AudioManager.h"
#include "engine/app/Stage.h"
#include "engine/particles/ParticleEmitter.h"
#include "engine/scene/DrawList.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/TextureCache.h"
#include "engine/testing/Driver.h"
#include "localization/LanguageManager.h"
#include "puzzles/MainScene.h"

#include "BuildSettings.h"

using namespace engine;

namespace {

// AP_ASSETS_DIR, else the assets beside this build's bin/ folder.
std::string assetsDir() {
    if (const char* env = std::getenv("AP_ASSETS_DIR")) return env;
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (exe.parent_path().parent_path() / "assets").string();
}

void loadSheets() {
    uint32_t key[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4 && ap::settings::textureKey[i]; ++i)
        key[i] = static_cast<uint32_t>(std::strtoul(ap::settings::textureKey[i], nullptr, 16));
    TextureCache::instance().setArchiveKey(key[0], key[1], key[2], key[3]);
    FrameCache& frames = FrameCache::instance();
    frames.addSpriteFramesWithFile("NormalMode/Animal/Animal.plist",
                                   "NormalMode/Animal/Animal.pvr.ccz");
    frames.addSpriteFramesWithFile("NormalMode/Animal/Animal3.plist",
                                   "NormalMode/Animal/Animal3.png");
    frames.addSpriteFramesWithFile("Home/ballDeal.plist", "Home/ballDeal.pvr.ccz");
    frames.addSpriteFramesWithFile("Home/spriteGroup.plist", "Home/spriteGroup.pvr.ccz");
}

void BM_NormalEggCelebrationFrame(benchmark::State& state) {
    DriverOptions o;
    o.assetsDir = assetsDir();
    o.frameWidth = 1334;
    o.frameHeight = 1000;
    o.logToStderr = false;
    Driver driver(o);
    loadSheets();
    LanguageManager::getInstance()->readFile();
    driver.runScene(MainScene::createScene());
    driver.advance(0.02);
    auto found = driver.findAllOf<MainScene>();
    if (found.empty()) {
        state.SkipWithError("no Normal scene (assets missing?)");
        return;
    }
    MainScene* scene = found.front();
    // Solve the puzzle as a child would.
    for (int k = 0; k < 3; ++k) {
        Sprite* piece = scene->getPieces()[0].get();
        driver.drag(piece->getPosition(), scene->getShadows()[0]->getPosition(), 0.1);
        driver.advance(0.8);
    }
    if (!scene->isWon() || !scene->getCelebration()) {
        state.SkipWithError("the puzzle did not end");
        return;
    }
    // The item count is drawn from the clock's second: move on until a celebration has 18.
    for (int tries = 0; scene->getCelebration()->getItemCount() != 18 && tries < 100; ++tries) {
        driver.platform().advance(1.0);
        scene->particleWin();
    }
    if (scene->getCelebration()->getItemCount() != 18) {
        state.SkipWithError("no celebration with 18 items");
        return;
    }
    // A sparkle that keeps emitting, so every measured frame has a burst in flight.
    RefPtr<ParticleEmitter> burst = ParticleEmitter::create("Praticle/particle_texture6.plist");
    if (burst) {
        burst->setTotalParticles(150);
        burst->setLife(0.4f);
        burst->setDuration(-1);
        burst->setEndSize(30);
        burst->setSpeed(400);
        burst->setPosition(667, 500);
        scene->addChild(burst, 21);
    }
    driver.advance(2.0);  // eggs in, particles at their steady count

    Stage& stage = Stage::instance();
    DrawList list;
    const float W = stage.getVisibleSize().width;
    for (auto _ : state) {
        // Keep the countdown from ending the celebration during long runs.
        scene->getEndTimer()->setPositionX(W);
        stage.mainLoop(0.02f);
        list.clear();
        stage.buildDrawList(list);
        benchmark::DoNotOptimize(list.vertices().data());
    }
    state.counters["items"] = scene->getCelebration()->getItemCount();
    state.counters["particles"] = burst ? burst->getParticleCount() : 0;
    state.counters["quads"] = double(list.quadCount());
}
BENCHMARK(BM_NormalEggCelebrationFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
