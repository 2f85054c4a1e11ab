// The loading scene's ticks: the synchronous loads of each of its five ticks (sheets, texture
// archives, pictures, sound preloads), each timed from empty caches as at start-up. Sounds are
// preloaded by the audio backend: the recorder the headless program uses, and SDL_mixer as in
// the window, which decodes every file whole (dummy output device).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "GameSession.h"
#include "engine/audio/SdlMixerBackend.h"

using namespace engine;

namespace {

void BM_LoadTick(benchmark::State& state, bool mixer) {
    const int tick = int(state.range(0));
    double worst = 0;
    for (auto _ : state) {
        DriverOptions o;
        o.assetsDir = perf::assetsDir();
        o.logToStderr = false;
        if (mixer) o.makeAudio = [] { return SdlMixerBackend::create(); };
        // A fresh driver empties the texture, frame and sound caches.
        auto driver = std::make_unique<Driver>(o);
        RefPtr<LoadScene> load = LoadScene::create();
        if (!load) {
            state.SkipWithError("no loading scene (assets?)");
            break;
        }
        for (int k = 0; k < tick; ++k) load->loadNext(0);
        const perf::Clock::time_point t0 = perf::Clock::now();
        load->loadNext(0);
        const double ns = perf::nsSince(t0);
        state.SetIterationTime(ns / 1e9);
        worst = std::max(worst, ns);
        load = nullptr;
        driver.reset();
    }
    state.counters["worst_ms"] = worst / 1e6;
}

}  // namespace

BENCHMARK_CAPTURE(BM_LoadTick, recorder, false)
    ->DenseRange(0, 4)
    ->UseManualTime()
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadTick, sdl_mixer, true)
    ->DenseRange(0, 1)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
