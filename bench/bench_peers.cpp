// The game's side of the peer comparison (bench/peers.py runs both sides, alternating): one
// stretch of play drawn into the program's window renderer as bench_window's tour draws it
// (SDL_VIDEODRIVER=offscreen, every frame finished by a 1-pixel read-back, SDL_mixer), with
// the stretch's figures on one line; --record writes the stretch's draw lists for the peers
// (format in bench/peers/DrawRecording.h).
//
//   SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy build/bin/bench_peers --stretch NAME
//       [--record FILE] [--frames N] [--save-frame PNG] [--no-audio]
//
// Stretches (each from launch, with empty caches; only the named part is measured):
//   normal_session      launch, loading, home, level selection, one Normal puzzle and its
//                       celebration up to the next button (all of it measured: peak memory)
//   normal_celebration  a Normal celebration, from the frame it is added until it goes
//   easy_celebration    the same for Easy
//   home                five seconds of the home scene, once the loading scene has gone
// --frames N stops the measured part after N frames; --save-frame keeps the last frame drawn;
// --no-audio plays through the recording audio backend instead of SDL_mixer (nothing decoded).
//
// Printed: "game STRETCH frames N cpu_ms F wall_ms F main_ms F peak_mb F" (per frame: all
// threads' CPU, elapsed, the main thread's CPU; the process's peak resident memory). With
// --record the figures include the recording's own work and the decoded copies it keeps.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "GameSession.h"
#include "engine/audio/SdlMixerBackend.h"
#include "engine/files/Files.h"
#include "engine/render/SdlRenderer.h"
#include "engine/scene/Texture.h"
#include "peers/DrawRecording.h"

using namespace engine;

namespace {

double clockMs(clockid_t c) {
    timespec ts{};
    clock_gettime(c, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// The draw lists of the measured frames, in window pixels, and every picture they draw or
// the texture cache holds meanwhile.
class Recorder {
  public:
    void add(const DrawList& list, const View& view, int pixelW, int pixelH) {
        // The window renderer's mapping: design points to window points to output pixels.
        const Vec2 o = view.designToPixel(Vec2(0, 0));
        const Vec2 ex = view.designToPixel(Vec2(1, 0)) - o;
        const Vec2 ey = view.designToPixel(Vec2(0, 1)) - o;
        const Size frame = view.getFrameSize();
        const float kx = frame.width > 0 ? float(pixelW) / frame.width : 1.f;
        const float ky = frame.height > 0 ? float(pixelH) / frame.height : 1.f;
        recording::Frame f;
        for (const DrawVertex& v : list.vertices())
            f.vertices.push_back({(o.x + ex.x * v.x + ey.x * v.y) * kx,
                                  (o.y + ex.y * v.x + ey.y * v.y) * ky, v.u, v.v, v.r, v.g, v.b,
                                  v.a});
        f.indices = list.indices();
        for (const DrawBatch& b : list.batches())
            f.batches.push_back({b.texture ? idOf(b.texture, true) : -1,
                                 b.blend == BlendMode::Additive ? 1u : 0u, b.firstIndex,
                                 b.indexCount});
        frames_.push_back(std::move(f));
        TextureCache::instance().forEachTexture([&](Texture* t) { idOf(t, false); });
    }

    bool write(const std::string& file, int w, int h) const {
        FILE* f = std::fopen(file.c_str(), "wb");
        if (!f) {
            std::fprintf(stderr, "bench_peers: cannot write %s\n", file.c_str());
            return false;
        }
        std::fprintf(f, "apdraw 1\nsize %d %d\n", w, h);
        for (size_t i = 0; i < pictures_.size(); ++i) {
            const Texture& t = *pictures_[i];
            std::string path = fileOf(t);
            if (path.empty()) path = writePixels(t, file + ".tex" + std::to_string(i) + ".png");
            if (path.empty()) {
                std::fprintf(stderr, "bench_peers: no picture for %s\n", t.name().c_str());
                std::fclose(f);
                return false;
            }
            std::fprintf(f, "texture %zu %d %d %s %s\n", i, t.width(), t.height(),
                         drawn_[i] ? "drawn" : "held", path.c_str());
        }
        std::fprintf(f, "frames %zu\n", frames_.size());
        for (const recording::Frame& fr : frames_) recording::writeFrame(f, fr);
        const bool ok = std::ferror(f) == 0;
        return std::fclose(f) == 0 && ok;
    }

  private:
    int idOf(Texture* t, bool drawn) {
        auto [it, added] = ids_.try_emplace(t, int(pictures_.size()));
        if (added) {
            pictures_.emplace_back(t);  // kept, so no later picture takes its address
            drawn_.push_back(false);
        }
        if (drawn) drawn_[size_t(it->second)] = true;
        return it->second;
    }
    // The picture's own file when it is a PNG or JPG of the same texels; else empty.
    static std::string fileOf(const Texture& t) {
        const std::string path = Files::instance().fullPath(t.name());
        if (path.empty()) return "";
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) return "";
        unsigned char magic[4] = {};
        const size_t n = std::fread(magic, 1, 4, f);
        std::fclose(f);
        const bool png = n == 4 && std::memcmp(magic, "\x89PNG", 4) == 0;
        const bool jpg = n >= 2 && magic[0] == 0xFF && magic[1] == 0xD8;
        return png || jpg ? path : "";
    }
    static std::string writePixels(const Texture& t, const std::string& file) {
        if (!t.hasPixels()) return "";
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(t.pixels().data()),
                                                            t.width(), t.height(), 32,
                                                            t.width() * 4, SDL_PIXELFORMAT_RGBA32);
        const bool ok = s && IMG_SavePNG(s, file.c_str()) == 0;
        if (s) SDL_FreeSurface(s);
        return ok ? file : "";
    }

    std::map<Texture*, int> ids_;
    std::vector<RefPtr<Texture>> pictures_;
    std::vector<bool> drawn_;
    std::vector<recording::Frame> frames_;
};

struct Options {
    std::string stretch, record, saveFrame;
    int frames = 0;
    bool audio = true;
};

int usage() {
    std::fprintf(stderr,
                 "usage: bench_peers --stretch normal_session|normal_celebration|"
                 "easy_celebration|home [--record FILE] [--frames N] [--save-frame PNG] "
                 "[--no-audio]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    for (int i = 1; i < argc; ++i) {
        const bool more = i + 1 < argc;
        if (!std::strcmp(argv[i], "--stretch") && more)
            opt.stretch = argv[++i];
        else if (!std::strcmp(argv[i], "--record") && more)
            opt.record = argv[++i];
        else if (!std::strcmp(argv[i], "--save-frame") && more)
            opt.saveFrame = argv[++i];
        else if (!std::strcmp(argv[i], "--no-audio"))
            opt.audio = false;
        else if (!std::strcmp(argv[i], "--frames") && more)
            opt.frames = std::max(1, std::atoi(argv[++i]));
        else
            return usage();
    }
    const std::string& st = opt.stretch;
    if (st != "normal_session" && st != "normal_celebration" && st != "easy_celebration" &&
        st != "home")
        return usage();

    std::unique_ptr<SdlRenderer> window = SdlRenderer::createWindow("bench", 1334, 750);
    if (!window) {
        std::fprintf(stderr, "bench_peers: no window (SDL_VIDEODRIVER=offscreen?)\n");
        return 1;
    }
    // As the program's window; a recording keeps decoded copies, for the pictures that are no
    // file of their own.
    window->setReleasePixelsAfterUpload(opt.record.empty());
    window->setFinishFrames(true);
    int status = 0;
    {
        perf::SessionOptions o;
        if (opt.audio) o.makeAudio = [] { return SdlMixerBackend::create(); };
        perf::Session s(o);
        Recorder rec;
        DrawList list;
        bool measuring = st == "normal_session";
        int frames = 0;
        double p0 = clockMs(CLOCK_PROCESS_CPUTIME_ID), t0 = clockMs(CLOCK_THREAD_CPUTIME_ID),
               w0 = clockMs(CLOCK_MONOTONIC);
        double p1 = p0, t1 = t0, w1 = w0;
        auto start = [&] {
            measuring = true;
            frames = 0;
            p0 = clockMs(CLOCK_PROCESS_CPUTIME_ID);
            t0 = clockMs(CLOCK_THREAD_CPUTIME_ID);
            w0 = clockMs(CLOCK_MONOTONIC);
        };
        auto full = [&] { return opt.frames > 0 && frames >= opt.frames; };
        // The previous frame's state is drawn before this frame's update, as the window loop
        // draws it (bench_window's tour does the same).
        const int hook = Stage::instance().addFrameHook([&](float) {
            if (measuring && full()) return;
            list.clear();
            s.driver().buildDrawList(list);
            const View* v = Stage::instance().getView();
            if (v) window->render(list, *v);
            window->present();
            if (!measuring) return;
            ++frames;
            p1 = clockMs(CLOCK_PROCESS_CPUTIME_ID);
            t1 = clockMs(CLOCK_THREAD_CPUTIME_ID);
            w1 = clockMs(CLOCK_MONOTONIC);
            if (!opt.record.empty() && v)
                rec.add(list, *v, window->pixelWidth(), window->pixelHeight());
            if (full() && !opt.saveFrame.empty()) window->saveFramePng(opt.saveFrame);
        });
        bool ok = s.toHome() != nullptr;
        auto pressLevel = [&](int level) {
            SelectionScene* selection = s.settled<SelectionScene>();
            if (!selection || level >= int(selection->levelButtons().size())) return;
            const Vec2 at = perf::Session::centreOf(selection->levelButtons()[size_t(level)]);
            s.driver().touch(TouchPhase::Began, at);
            s.driver().advance(0.1);
            s.driver().touch(TouchPhase::Cancelled, at);
        };
        // Until the celebration goes (or --frames are drawn), at most 30 s.
        auto celebration = [&](auto* scene) {
            if (!scene) return false;
            s.until([&] { return full() || !scene->getCelebration(); }, 30.0);
            return true;
        };
        if (ok && st == "home") {
            s.driver().advance(1.0);
            start();
            s.until(full, 5.0);
        } else if (ok) {
            s.driver().advance(1.0);
            ok = s.open<SelectionScene>(&SelectionScene::createScene) != nullptr;
            s.driver().advance(1.0);
            if (st == "easy_celebration") {
                pressLevel(0);
                EasyMode* e = ok ? s.easyCelebrating() : nullptr;
                if (e) start();
                ok = celebration(e);
            } else {
                pressLevel(1);
                MainScene* m = ok ? s.normalCelebrating() : nullptr;
                if (m && st == "normal_celebration") start();
                ok = celebration(m);
                if (ok && st == "normal_session")
                    s.until([&] { return full() || m->getNextButton(); }, 30.0);
            }
        }
        Stage::instance().removeFrameHook(hook);
        if (!ok || frames == 0) {
            std::fprintf(stderr, "bench_peers: the stretch %s was not reached\n", st.c_str());
            status = 1;
        } else {
            if (!opt.saveFrame.empty() && !full()) window->saveFramePng(opt.saveFrame);
            std::printf("game %s frames %d cpu_ms %.3f wall_ms %.3f main_ms %.3f peak_mb %.1f\n",
                        st.c_str(), frames, (p1 - p0) / frames, (w1 - w0) / frames,
                        (t1 - t0) / frames, double(perf::procStatusKb("VmHWM")) / 1024.0);
            std::fflush(stdout);
            if (!opt.record.empty() &&
                !rec.write(opt.record, window->pixelWidth(), window->pixelHeight()))
                status = 1;
        }
    }
    window.reset();
    return status;
}
