// Rasterised frames at 1334x750 with SDL's software renderer: every scene's busiest draw list
// drawn by our SdlRenderer and, in the same loop, by a direct program that hands the very same
// textured triangles to SDL_RenderGeometry itself (its own textures, its own vertex
// conversion, no engine). Both are flushed, so the queued drawing really runs. Counters:
// engine_us and direct_us (mean), their minimums, ratio (of the minimums, the figure least
// hurt by a busy machine) and diff_pct, the share of pixels in which the two frames differ.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "GameSession.h"
#include "engine/render/SdlRenderer.h"
#include "engine/scene/Texture.h"

using namespace engine;

namespace {

// Both renderers, the read-back and the case filter in main use this one size. A case of another
// size is not registered, so changing either number also changes which scenes run.
constexpr int kW = 1334, kH = 750;

// The direct program: one software renderer on a surface, the list's textures uploaded once.
class DirectRenderer {
  public:
    // If the surface can't be made, renderer_ stays null too, so ok() covers both failures.
    DirectRenderer() {
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
        if (surface_) renderer_ = SDL_CreateSoftwareRenderer(surface_);
    }
    // The order matters: SDL textures belong to their renderer, and the renderer draws into the
    // surface, so each goes before what it depends on.
    ~DirectRenderer() {
        for (auto& [tex, sdl] : textures_) SDL_DestroyTexture(sdl);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (surface_) SDL_FreeSurface(surface_);
    }
    bool ok() const { return renderer_ != nullptr; }
    SDL_Renderer* renderer() const { return renderer_; }

    // Must run before draw(), which only looks textures up. A texture used by several batches is
    // uploaded once, because the map is keyed by its pointer.
    void upload(const DrawList& list) {
        for (const DrawBatch& b : list.batches()) {
            if (!b.texture || textures_.count(b.texture)) continue;
            Texture* t = b.texture;
            SDL_Texture* sdl = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32,
                                                 SDL_TEXTUREACCESS_STATIC, t->width(), t->height());
            // A texture that can't be created stays out of the map, and draw() then skips its
            // batches.
            if (!sdl) continue;
            SDL_SetTextureScaleMode(sdl, SDL_ScaleModeLinear);
            SDL_UpdateTexture(sdl, nullptr, t->pixels().data(), t->width() * 4);
            textures_[t] = sdl;
        }
    }

    // Design points (origin bottom-left, y up) to pixels: y flipped, scale 1 at 1334 wide.
    void draw(const DrawList& list, float designHeight) {
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        const float k = float(kW) / 1334.0f;
        const auto& in = list.vertices();
        verts_.resize(in.size());
        for (size_t i = 0; i < in.size(); ++i) {
            const DrawVertex& v = in[i];
            // With a design height of 750, a vertex at y = 700 lands at pixel row 50. Colours and
            // texture coordinates pass through unchanged.
            verts_[i] =
                SDL_Vertex{{v.x * k, (designHeight - v.y) * k}, {v.r, v.g, v.b, v.a}, {v.u, v.v}};
        }
        // SDL takes signed int indices; the list's are unsigned 32-bit, so the same memory serves
        // without a copy while the values stay below 2^31.
        const int* idx = reinterpret_cast<const int*>(list.indices().data());
        for (const DrawBatch& b : list.batches()) {
            const SDL_BlendMode mode =
                b.blend == BlendMode::Additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
            SDL_Texture* tex = nullptr;
            if (b.texture) {
                auto it = textures_.find(b.texture);
                if (it == textures_.end()) continue;
                tex = it->second;
                SDL_BlendMode current;
                // SDL keeps the blend mode on the texture, so one shared by normal and additive
                // batches is switched between them. Queued drawing is flushed before the switch.
                if (SDL_GetTextureBlendMode(tex, &current) == 0 && current != mode) {
                    SDL_RenderFlush(renderer_);
                    SDL_SetTextureBlendMode(tex, mode);
                }
            } else {
                // For untextured geometry SDL takes the blend mode from the renderer instead.
                SDL_SetRenderDrawBlendMode(renderer_, mode);
            }
            // Indices count from the start of the whole vertex array, so each batch passes all
            // vertices and selects its part by firstIndex alone.
            SDL_RenderGeometry(renderer_, tex, verts_.data(), int(verts_.size()),
                               idx + b.firstIndex, int(b.indexCount));
        }
        SDL_RenderFlush(renderer_);
    }

  private:
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    // The keys are borrowed from the draw list and the values are owned here, so the caller must
    // keep the engine textures alive.
    std::map<Texture*, SDL_Texture*> textures_;
    // A member, so its storage is reused from frame to frame.
    std::vector<SDL_Vertex> verts_;
};

// Both frames are read in the same byte order, R, G, B, A, so they can be compared byte by byte. A
// frame takes 1334 * 750 * 4 = 4,002,000 bytes.
bool readFrame(SDL_Renderer* r, std::vector<uint8_t>& px) {
    px.assign(size_t(kW) * kH * 4, 0);
    return SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_RGBA32, px.data(), kW * 4) == 0;
}

// The case's busiest list: the one with most quads over its window (or 100 frames).
bool captureList(perf::Session& s, const perf::SceneCase& c, DrawList& out,
                 std::vector<RefPtr<Texture>>& keep, std::string& why) {
    if (!c.setup(s, why)) return false;
    const int frames = c.window > 0 ? c.window : 100;
    size_t best = 0;
    for (int i = 0; i < frames; ++i) {
        s.frame();
        // On a tie the later frame wins: counts of 40, 52, 52 keep the third.
        if (s.drawList().quadCount() >= best) {
            best = s.drawList().quadCount();
            out = s.drawList();
        }
    }
    // The list points at textures; hold them while it is drawn.
    for (const DrawBatch& b : out.batches())
        if (b.texture) keep.emplace_back(b.texture);
    // The comma expression stores the reason and then yields false.
    return best > 0 || (why = "nothing drawn", false);
}

// Google Benchmark may call this several times per case while it settles the iteration count, and
// each call sets the scene up and captures its list again.
void BM_Raster(benchmark::State& state, const perf::SceneCase& c) {
    std::string why;
    perf::Session* s = perf::sharedSession(why);
    if (!s) {
        state.SkipWithError(why.c_str());
        return;
    }
    perf::useScreen(*s, kW, kH);
    DrawList list;
    std::vector<RefPtr<Texture>> keep;
    if (!captureList(*s, c, list, keep, why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    // Both renderers are declared after `keep`, so they are destroyed before the texture
    // references are dropped.
    std::unique_ptr<SdlRenderer> ours = SdlRenderer::createOffscreen(kW, kH, false);
    DirectRenderer direct;
    const View* view = Stage::instance().getView();
    if (!ours || !ours->sdlRenderer() || !direct.ok() || !view) {
        state.SkipWithError("no software renderer");
        return;
    }
    const float designHeight = Stage::instance().getVisibleSize().height;
    direct.upload(list);
    // First frames upload our textures; not timed.
    ours->render(list, *view);
    SDL_RenderFlush(ours->sdlRenderer());
    direct.draw(list, designHeight);

    double sumOurs = 0, sumDirect = 0, minOurs = 1e300, minDirect = 1e300;
    int64_t n = 0;
    for (auto _ : state) {
        // The two draws alternate within each iteration, so a slow spell of the machine tends to
        // touch both sides.
        const perf::Clock::time_point t0 = perf::Clock::now();
        ours->render(list, *view);
        SDL_RenderFlush(ours->sdlRenderer());
        const double a = perf::nsSince(t0);
        const perf::Clock::time_point t1 = perf::Clock::now();
        direct.draw(list, designHeight);
        const double b = perf::nsSince(t1);
        // The benchmark's own time is the sum of both draws: 3,000,000 ns and 2,000,000 ns report
        // as 5 ms. The counters tell them apart.
        state.SetIterationTime((a + b) / 1e9);
        sumOurs += a;
        sumDirect += b;
        minOurs = std::min(minOurs, a);
        minDirect = std::min(minDirect, b);
        ++n;
    }
    std::vector<uint8_t> p1, p2;
    // Stays -1 when either frame can't be read, which can't be mistaken for 0, no difference.
    double diff = -1;
    if (readFrame(ours->sdlRenderer(), p1) && readFrame(direct.renderer(), p2)) {
        size_t differ = 0;
        // A pixel counts once, when red, green or blue differs by more than 2 of 255; alpha is
        // ignored. 10,005 such pixels of 1,000,500 give 1 percent.
        for (size_t i = 0; i < p1.size(); i += 4)
            for (int ch = 0; ch < 3; ++ch)
                if (std::abs(int(p1[i + ch]) - int(p2[i + ch])) > 2) {
                    ++differ;
                    break;
                }
        diff = 100.0 * double(differ) / double(size_t(kW) * kH);
        // AP_PERF_FRAMES=DIR keeps both frames for a look.
        if (const char* dir = std::getenv("AP_PERF_FRAMES")) {
            for (auto [px, who] : {std::pair{&p1, "engine"}, std::pair{&p2, "direct"}}) {
                // This surface borrows the vector's memory, so freeing it leaves the pixels alone.
                SDL_Surface* f = SDL_CreateRGBSurfaceWithFormatFrom(px->data(), kW, kH, 32, kW * 4,
                                                                    SDL_PIXELFORMAT_RGBA32);
                const std::string path = std::string(dir) + "/" + c.name + "-" + who + ".bmp";
                if (f) SDL_SaveBMP(f, path.c_str());
                if (f) SDL_FreeSurface(f);
            }
        }
    }
    // With no timed iterations the means would divide by zero and the minimums would still be
    // 1e300.
    if (n > 0) {
        state.counters["engine_us"] = sumOurs / double(n) / 1000.0;
        state.counters["direct_us"] = sumDirect / double(n) / 1000.0;
        state.counters["engine_min_us"] = minOurs / 1000.0;
        state.counters["direct_min_us"] = minDirect / 1000.0;
        // Above 1 the engine is slower: 3.0 ms against 2.5 ms gives 1.2.
        state.counters["ratio"] = minOurs / minDirect;
        state.counters["ratio_mean"] = sumOurs / sumDirect;
    }
    state.counters["quads"] = double(list.quadCount());
    state.counters["batches"] = double(list.batches().size());
    state.counters["diff_pct"] = diff;
}

}  // namespace

int main(int argc, char** argv) {
    // The registered lambdas hold references into this vector, so it must stay alive and unchanged
    // until the benchmarks have run.
    static const std::vector<perf::SceneCase> cases = perf::sceneCases();
    for (const perf::SceneCase& c : cases) {
        if (c.width != kW || c.height != kH) continue;
        // The added "min" statistic is taken across repetitions, so it shows only when the run
        // repeats its benchmarks.
        benchmark::RegisterBenchmark((std::string("BM_Raster/") + c.name).c_str(),
                                     [&c](benchmark::State& st) { BM_Raster(st, c); })
            ->UseManualTime()
            ->ComputeStatistics(
                "min",
                [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // BM_Raster borrows the shared session and leaves it open for the next case, so it is ended
    // here, after the last one.
    perf::endSharedSession();
    return 0;
}
