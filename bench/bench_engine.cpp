// Engine frame costs: one frame (stage update + draw list, no rasterising) of N sprites that
// each run an action, and one touch dispatch through many listeners.
#include <benchmark/benchmark.h>

#include <chrono>

#include "engine/actions/Action.h"
#include "engine/app/Stage.h"
#include "engine/scene/DrawList.h"
#include "engine/scene/Sprite.h"
#include "engine/testing/Driver.h"

using namespace engine;

namespace {

RefPtr<Texture> whiteTexture() {
    std::vector<uint8_t> px(32 * 32 * 4, 255);
    return Texture::createFromPixels(32, 32, std::move(px), "bench.png");
}

DriverOptions quiet() {
    DriverOptions o;
    o.logToStderr = false;
    return o;
}

void BM_FrameWithSprites(benchmark::State& state) {
    const int n = int(state.range(0));
    Driver driver(quiet());
    RefPtr<Scene> scene = Scene::create();
    RefPtr<Texture> tex = whiteTexture();
    for (int i = 0; i < n; ++i) {
        RefPtr<Sprite> s = Sprite::createWithTexture(tex);
        s->setPosition(float(i % 1334), float((i * 7) % 750));
        s->runAction(act::repeatForever(act::rotateBy(1.0f + float(i % 5), 360.0f)));
        scene->addChild(s);
    }
    driver.runScene(scene);
    driver.advance(0.02);
    Stage& stage = Stage::instance();
    DrawList list;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        stage.mainLoop(0.02f);
        list.clear();
        stage.buildDrawList(list);
        benchmark::DoNotOptimize(list.vertices().data());
    }
    const double ns =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    state.counters["ns_per_sprite"] = ns / double(state.iterations()) / n;
    state.counters["quads"] = double(list.quadCount());
    state.SetComplexityN(n);
}
// Complexity(): the fitted growth (BigO) and its RMS error, to show the cost stays linear.
BENCHMARK(BM_FrameWithSprites)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity();

void BM_TouchDispatch(benchmark::State& state) {
    const int n = int(state.range(0));
    Driver driver(quiet());
    RefPtr<Scene> scene = Scene::create();
    RefPtr<Texture> tex = whiteTexture();
    int claimed = 0;
    for (int i = 0; i < n; ++i) {
        RefPtr<Sprite> s = Sprite::createWithTexture(tex);
        s->setPosition(float(40 + (i * 37) % 1250), float(40 + (i * 53) % 670));
        scene->addChild(s);
        auto l = TouchListener::create();
        l->setSwallowTouches(true);
        Sprite* raw = s.get();
        // The usual game handler: convert to node space, claim only inside the content box.
        l->onTouchBegan = [raw, &claimed](Touch& t) {
            const Vec2 p = raw->convertToNodeSpace(t.getLocation());
            const Size cs = raw->getContentSize();
            if (!Rect(0, 0, cs.width, cs.height).containsPoint(p)) return false;
            ++claimed;
            return true;
        };
        l->onTouchEnded = [](Touch&) {};
        Stage::instance().getEventDispatcher().addListenerWithSceneGraphPriority(l, raw);
    }
    driver.runScene(scene);
    driver.advance(0.02);
    EventDispatcher& dispatcher = Stage::instance().getEventDispatcher();
    // A point no sprite covers, so every listener is asked (the worst case).
    const Vec2 miss(2, 2);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        dispatcher.dispatchTouch(TouchPhase::Began, 0, miss);
        dispatcher.dispatchTouch(TouchPhase::Ended, 0, miss);
    }
    const double ns =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    // Per touch: a began and its ended.
    state.counters["us_per_touch"] = ns / 1000.0 / double(state.iterations());
    state.counters["listeners"] = n;
    // Per listener: flat when dispatch grows linearly, rising with log n when it sorts.
    state.counters["ns_per_listener"] = ns / double(state.iterations()) / n;
    state.SetComplexityN(n);
    benchmark::DoNotOptimize(claimed);
}
BENCHMARK(BM_TouchDispatch)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity();

}  // namespace

BENCHMARK_MAIN();
