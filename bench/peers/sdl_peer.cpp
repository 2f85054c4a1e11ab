// The SDL peer: a plain SDL2 program that draws a recorded stretch of the game's frames
// (bench_peers --record; format in DrawRecording.h) with SDL's renderer and nothing of the
// engine, so the game's figures can be set against what drawing the same pictures costs.
//
//   SDL_VIDEODRIVER=offscreen build/bin/sdl_peer RECORDING [--frames N] [--save-frame PNG]
//
// It loads every picture of the recording with SDL2_image (the ones the game drew and the ones
// it held meanwhile, such as the loading scene's preloaded sheets), uploads each as a static
// RGBA texture sampled linearly and lets go of the decoded copy, as the game's window does;
// then each frame is a clear, one SDL_RenderGeometryRaw call per batch of textured triangles
// (quads are two) with its blend mode, SDL_RenderPresent, and, under the offscreen video
// driver, a 1-pixel read-back that waits for the frame to be drawn (as the game finishes its
// frames). Printed: "peer FILE frames N cpu_ms F wall_ms F main_ms F peak_mb F load_ms F"
// (per frame: every thread's CPU, elapsed, the main thread's CPU; the peak resident memory;
// the pictures' loading, not in the frames).
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DrawRecording.h"

namespace {

double clockMs(clockid_t c) {
    timespec ts{};
    clock_gettime(c, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

long peakKb() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::atol(line + 6);
    std::fclose(f);
    return kb;
}

SDL_Texture* load(SDL_Renderer* r, const recording::Picture& p) {
    SDL_Surface* loaded = IMG_Load(p.path.c_str());
    if (!loaded) {
        std::fprintf(stderr, "sdl_peer: cannot load %s: %s\n", p.path.c_str(), IMG_GetError());
        return nullptr;
    }
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!rgba) return nullptr;
    SDL_Texture* t = nullptr;
    if (rgba->w != p.width || rgba->h != p.height) {
        std::fprintf(stderr, "sdl_peer: %s is %dx%d, the recording says %dx%d\n", p.path.c_str(),
                     rgba->w, rgba->h, p.width, p.height);
    } else {
        t = SDL_CreateTexture(r, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, rgba->w,
                              rgba->h);
        if (t) {
            SDL_UpdateTexture(t, nullptr, rgba->pixels, rgba->pitch);
            SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
        }
    }
    SDL_FreeSurface(rgba);
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    std::string file, saveFrame;
    unsigned limit = 0;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--frames") && i + 1 < argc)
            limit = unsigned(std::max(1, std::atoi(argv[++i])));
        else if (!std::strcmp(argv[i], "--save-frame") && i + 1 < argc)
            saveFrame = argv[++i];
        else if (argv[i][0] != '-' && file.empty())
            file = argv[i];
        else
            file.clear(), i = argc;
    }
    if (file.empty()) {
        std::fprintf(stderr, "usage: sdl_peer RECORDING [--frames N] [--save-frame PNG]\n");
        return 2;
    }
    recording::Reader in;
    std::string error;
    if (!in.open(file, error)) {
        std::fprintf(stderr, "sdl_peer: %s\n", error.c_str());
        return 1;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "sdl_peer: cannot start video: %s\n", SDL_GetError());
        return 1;
    }
    // The window as the game opens it.
    SDL_Window* window =
        SDL_CreateWindow("sdl_peer", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, in.width,
                         in.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    SDL_Renderer* r = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
    if (!r) {
        std::fprintf(stderr, "sdl_peer: no renderer: %s\n", SDL_GetError());
        return 1;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool finish = driver && std::strcmp(driver, "offscreen") == 0;
    const double l0 = clockMs(CLOCK_MONOTONIC);
    std::vector<SDL_Texture*> textures;
    for (const recording::Picture& p : in.pictures) {
        textures.push_back(load(r, p));
        if (!textures.back()) return 1;
    }
    const double loadMs = clockMs(CLOCK_MONOTONIC) - l0;

    const int stride = int(sizeof(recording::Vertex));
    auto draw = [&](const recording::Frame& f) {
        SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        SDL_RenderClear(r);
        for (const recording::Batch& b : f.batches) {
            if (!b.indexCount) continue;
            const SDL_BlendMode mode = b.blend ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
            SDL_Texture* t = b.texture >= 0 ? textures[size_t(b.texture)] : nullptr;
            if (t)
                SDL_SetTextureBlendMode(t, mode);
            else
                SDL_SetRenderDrawBlendMode(r, mode);
            const recording::Vertex* v = f.vertices.data();
            SDL_RenderGeometryRaw(r, t, &v->x, stride, reinterpret_cast<const SDL_Color*>(&v->r),
                                  stride, t ? &v->u : nullptr, stride, int(f.vertices.size()),
                                  f.indices.data() + b.firstIndex, int(b.indexCount), 4);
        }
    };
    auto finishFrame = [&] {
        SDL_RenderPresent(r);
        if (finish) {
            uint32_t pixel = 0;
            SDL_Rect one{0, 0, 1, 1};
            SDL_RenderReadPixels(r, &one, SDL_PIXELFORMAT_RGBA32, &pixel, 4);
        }
    };

    recording::Frame f;
    unsigned frames = 0;
    // The game's frames come after loading, home and the level selection drew theirs: the
    // first frame is drawn once untimed, so GL's programs are made before the clock starts.
    bool first = in.next(f, error);
    if (first) {
        draw(f);
        finishFrame();
    }
    const double p0 = clockMs(CLOCK_PROCESS_CPUTIME_ID), t0 = clockMs(CLOCK_THREAD_CPUTIME_ID),
                 w0 = clockMs(CLOCK_MONOTONIC);
    while ((!limit || frames < limit) && (first || in.next(f, error))) {
        first = false;
        draw(f);
        if (!saveFrame.empty() && (limit ? frames + 1 == limit : frames + 1 == in.frames)) {
            std::vector<uint8_t> px(size_t(in.width) * in.height * 4);
            SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_RGBA32, px.data(), in.width * 4);
            for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;
            SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(
                px.data(), in.width, in.height, 32, in.width * 4, SDL_PIXELFORMAT_RGBA32);
            if (!s || IMG_SavePNG(s, saveFrame.c_str()) != 0) {
                std::fprintf(stderr, "sdl_peer: cannot write %s\n", saveFrame.c_str());
                return 1;
            }
            SDL_FreeSurface(s);
        }
        finishFrame();
        ++frames;
    }
    const double p1 = clockMs(CLOCK_PROCESS_CPUTIME_ID), t1 = clockMs(CLOCK_THREAD_CPUTIME_ID),
                 w1 = clockMs(CLOCK_MONOTONIC);
    if (!error.empty() || frames == 0) {
        std::fprintf(stderr, "sdl_peer: %s\n", error.empty() ? "no frames" : error.c_str());
        return 1;
    }
    std::printf(
        "peer %s frames %u cpu_ms %.3f wall_ms %.3f main_ms %.3f peak_mb %.1f load_ms %.0f\n",
        file.c_str(), frames, (p1 - p0) / frames, (w1 - w0) / frames, (t1 - t0) / frames,
        double(peakKb()) / 1024.0, loadMs);
    for (SDL_Texture* t : textures) SDL_DestroyTexture(t);
    SDL_DestroyRenderer(r);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
