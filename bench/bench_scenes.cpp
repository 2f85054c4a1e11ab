// Frame cost of every scene at its busiest, as the program steps it headless: the driver's
// frame (HTTP poll, scheduler, actions, physics, audio update) and the draw list, no
// rasterising. Each case is built by playing the game (see GameSession.h); `window` frames
// after its busiest moment are measured before it is set up again.
//
//   bench_scenes                      Google Benchmark over every case
//   bench_scenes --frames CASE N      N frames of one case and nothing else (for callgrind)
//   bench_scenes --trend CASE R       the case set up R times, the mean frame of each round
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "GameSession.h"

using namespace engine;

// The measured frame, kept out of line so callgrind can count it alone
// (--toggle-collect=ap_perf_frame).
extern "C" __attribute__((noinline)) double ap_perf_frame(perf::Session* s) {
    return s->frame();
}

namespace {

void BM_SceneFrame(benchmark::State& state, const perf::SceneCase& c) {
    std::string why;
    perf::Session* s = perf::sharedSession(why);
    if (!s) {
        state.SkipWithError(why.c_str());
        return;
    }
    perf::useScreen(*s, c.width, c.height);
    if (!c.setup(*s, why)) {
        state.SkipWithError(why.c_str());
        perf::useScreen(*s, 1334, 750);
        return;
    }
    int inWindow = 0;
    double worst = 0, quads = 0, batches = 0;
    std::vector<double> times;
    for (auto _ : state) {
        if (c.window > 0 && inWindow == c.window) {
            if (!c.setup(*s, why)) {
                state.SkipWithError(why.c_str());
                break;
            }
            inWindow = 0;
        }
        const double ns = ap_perf_frame(s);
        state.SetIterationTime(ns / 1e9);
        worst = std::max(worst, ns);
        times.push_back(ns);
        quads = std::max(quads, double(s->drawList().quadCount()));
        batches = std::max(batches, double(s->drawList().batches().size()));
        ++inWindow;
    }
    state.counters["worst_us"] = worst / 1000.0;
    // The 99th percentile: the slow frames that are the scene's own, not a preempted one.
    if (!times.empty()) {
        auto p99 = times.begin() + ptrdiff_t(times.size() * 99 / 100);
        std::nth_element(times.begin(), p99, times.end());
        state.counters["p99_us"] = *p99 / 1000.0;
    }
    state.counters["quads"] = quads;
    state.counters["batches"] = batches;
    perf::useScreen(*s, 1334, 750);
}

int framesOnly(const char* name, int frames) {
    for (const perf::SceneCase& c : perf::sceneCases()) {
        if (c.name != std::string(name)) continue;
        std::string why;
        perf::Session* s = perf::sharedSession(why);
        if (!s) {
            std::fprintf(stderr, "bench_scenes: %s\n", why.c_str());
            return 1;
        }
        perf::useScreen(*s, c.width, c.height);
        if (!c.setup(*s, why)) {
            std::fprintf(stderr, "bench_scenes: %s: %s\n", name, why.c_str());
            return 1;
        }
        double total = 0;
        const int n = c.window > 0 ? std::min(frames, c.window) : frames;
        for (int i = 0; i < n; ++i) total += ap_perf_frame(s);
        std::printf("%s: %d frames, %.1f us per frame\n", name, n, total / n / 1000.0);
        perf::endSharedSession();
        return 0;
    }
    std::fprintf(stderr, "bench_scenes: no case %s\n", name);
    return 2;
}

// The case set up `rounds` times in a row, with the mean frame of each round: a cost that
// climbs from round to round means something outlives its scene.
int trend(const char* name, int rounds) {
    for (const perf::SceneCase& c : perf::sceneCases()) {
        if (c.name != std::string(name)) continue;
        std::string why;
        perf::Session* s = perf::sharedSession(why);
        if (!s) {
            std::fprintf(stderr, "bench_scenes: %s\n", why.c_str());
            return 1;
        }
        perf::useScreen(*s, c.width, c.height);
        const int n = c.window > 0 ? c.window : 100;
        for (int r = 0; r < rounds; ++r) {
            if (!c.setup(*s, why)) {
                std::fprintf(stderr, "bench_scenes: %s: %s\n", name, why.c_str());
                return 1;
            }
            double total = 0, worst = 0;
            int worstAt = 0;
            for (int i = 0; i < n; ++i) {
                const double ns = ap_perf_frame(s);
                total += ns;
                if (ns > worst) worst = ns, worstAt = i;
            }
            std::printf(
                "%s round %d: %.1f us per frame, slowest %.1f us (frame %d), %zu listeners\n", name,
                r + 1, total / n / 1000.0, worst / 1000.0, worstAt,
                Stage::instance().getEventDispatcher().listenerCount());
        }
        perf::endSharedSession();
        return 0;
    }
    std::fprintf(stderr, "bench_scenes: no case %s\n", name);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--trend") == 0)
        return trend(argv[2], std::atoi(argv[3]));
    if (argc == 4 && std::strcmp(argv[1], "--frames") == 0)
        return framesOnly(argv[2], std::atoi(argv[3]));
    static const std::vector<perf::SceneCase> cases = perf::sceneCases();
    for (const perf::SceneCase& c : cases)
        benchmark::RegisterBenchmark((std::string("BM_SceneFrame/") + c.name).c_str(),
                                     [&c](benchmark::State& st) { BM_SceneFrame(st, c); })
            ->UseManualTime()
            ->ComputeStatistics(
                "min",
                [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
            ->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    perf::endSharedSession();
    return 0;
}
