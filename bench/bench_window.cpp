// What a frame costs the player on the window path: the program's window renderer (GL through
// Mesa under SDL_VIDEODRIVER=offscreen), every frame finished (a 1-pixel read-back after
// present), CPU time of all threads (the rasteriser's too) and of the main thread.
//
//   SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy build/bin/bench_window [--only NAME]
//       [--frames N] [--no-tour] [--size WxH] [--batches]      (--only tour: the session alone)
//
// The scenes of one screen size per run (the window keeps its size; 4:3 is --size 1334x1000).
//
// 1. A session from launch with empty caches and SDL_mixer: the longest main-thread frame
//    after the loading scene's ticks, at every scene entry and at the start of every
//    celebration, texture uploads included; then the session's peak resident memory.
// 2. Every scene's busiest draw list, replayed: mean CPU per frame with the renderer's savings
//    off ("before"), with the overdraw cuts but the backdrop drawn whole ("last"), as the
//    renderer ships ("now") and with its tight polygons too ("+poly"), each beside its floor
//    (the same frame drawing only its background) and the ratio; draw calls and texture
//    switches, backdrop pixels left out under opaque texels ("hid", Mpx), quads left out as
//    invisible ("clear"), quads drawn as polygons and the pixels they leave out (Mpx); how
//    many pixels of the "now" and "+poly" frames differ from the "before" frame, with the
//    largest channel difference. AP_PERF_FRAMES=DIR keeps the frames and the floor.
#include <SDL2/SDL.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "GameSession.h"
#include "engine/audio/SdlMixerBackend.h"
#include "engine/files/Files.h"
#include "engine/render/SdlRenderer.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/Texture.h"

using namespace engine;

namespace {

double cpuMs(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}
double processMs() {
    return cpuMs(CLOCK_PROCESS_CPUTIME_ID);
}
double threadMs() {
    return cpuMs(CLOCK_THREAD_CPUTIME_ID);
}
double wallMs() {
    return cpuMs(CLOCK_MONOTONIC);
}

struct Options {
    std::string only;
    int frames = 40;
    bool tour = true;
    bool dump = false;
    bool bake = true;
    int width = 1334, height = 750;
};

// The window as the program opens it; its size follows the case.
std::unique_ptr<SdlRenderer> openWindow(int w, int h) {
    std::unique_ptr<SdlRenderer> r = SdlRenderer::createWindow("bench", w, h);
    if (!r) return nullptr;
    r->setReleasePixelsAfterUpload(true);
    r->setFinishFrames(true);
    return r;
}

// ---- 1. hitches and memory over a session ------------------------------------------------

struct Hitches {
    struct Frame {
        double mainMs, wallMs;
        int decoded, uploads;  // textures that came into the cache, uploads to GL
        double drawMs;         // of mainMs: drawing and presenting the frame, uploads included
        int decodedHere;       // of decoded: pictures decoded on the main thread, and their time
        double decodeMs;
        std::string names;  // pictures that came into the cache
    };
    std::vector<Frame> frames;
    struct Event {
        std::string name;
        size_t from;
    };
    std::vector<Event> events;
    double lastMain = 0, lastWall = 0, lastDraw = 0, lastDecodeMs = 0;
    size_t lastTextures = 0, lastUploads = 0, lastDecodes = 0;
    std::set<std::string> lastNames;
    bool started = false;

    void mark(const std::string& name) { events.push_back({name, frames.size()}); }
};

// Steps a session through every scene and both kinds of celebration, drawing every frame into
// the window (from a frame hook, so the helpers' own stepping draws too).
void tour(perf::Session& s, SdlRenderer& window, const SdlMixerBackend* mixer) {
    Hitches h;
    DrawList list;
    bool loaded = false;
    std::string preloadSounds;
    // Per stretch of the tour: frames, frames that copied an earlier frame's bake, bakes made.
    struct BakeCount {
        int frames = 0, reused = 0, made = 0;
        long baked = 0, quads = 0;  // pieces (quads) from the bake, quads in all
        double cpuMs = 0;           // all threads, hook to hook
        long peakKb = 0;            // highest resident memory seen after a frame
    };
    double lastCpu = processMs();
    std::vector<std::pair<std::string, BakeCount>> bakes;
    const int hook = Stage::instance().addFrameHook([&](float) {
        // The previous frame's state, drawn before this frame's update: what the window loop
        // draws, one frame later. Each frame is timed from hook to hook.
        const double m = threadMs(), w = wallMs();
        const size_t textures = TextureCache::instance().textureCount();
        const TextureCache::DecodeStats here = TextureCache::instance().decodedHere();
        std::set<std::string> names;
        TextureCache::instance().forEachTexture([&](Texture* t) { names.insert(t->name()); });
        if (h.started) {
            std::string added;
            for (const std::string& n : names)
                if (!h.lastNames.count(n)) added += (added.empty() ? "" : " ") + n;
            h.frames.push_back({m - h.lastMain, w - h.lastWall, int(textures) - int(h.lastTextures),
                                int(window.uploadCount() - h.lastUploads), h.lastDraw,
                                int(here.decodes - h.lastDecodes), here.ms - h.lastDecodeMs,
                                added});
        }
        h.lastNames.swap(names);
        h.lastDecodes = here.decodes;
        h.lastDecodeMs = here.ms;
        if (!loaded) {
            if (Scene* sc = s.driver().runningScene())
                for (const auto& c : sc->getChildren())
                    if (auto* l = dynamic_cast<LoadScene*>(c.get()); l && l->loadStep() >= 5) {
                        loaded = true;
                        h.mark("loading animation and fade to home");
                        if (mixer)
                            preloadSounds = "decoded sounds after the loading scene's preloads: " +
                                            std::to_string(mixer->cachedFiles()) + " files, " +
                                            std::to_string(double(mixer->cachedBytes()) / 1048576.0)
                                                .substr(0, 4) +
                                            " MB";
                    }
        }
        list.clear();
        s.driver().buildDrawList(list);
        if (const View* v = Stage::instance().getView()) window.render(list, *v);
        window.present();
        const std::string stretch = h.events.empty() ? "launch" : h.events.back().name;
        if (bakes.empty() || bakes.back().first != stretch) bakes.push_back({stretch, {}});
        bakes.back().second.frames++;
        bakes.back().second.reused += window.lastFrame().bakeReused;
        bakes.back().second.made += window.lastFrame().bakeMade;
        bakes.back().second.baked += window.lastFrame().bakedPieces;
        bakes.back().second.quads += long(list.quadCount());
        const double cpu = processMs();
        bakes.back().second.cpuMs += cpu - lastCpu;
        bakes.back().second.peakKb =
            std::max(bakes.back().second.peakKb, perf::procStatusKb("VmRSS"));
        lastCpu = cpu;
        h.started = true;
        h.lastMain = m;
        h.lastWall = w;
        h.lastDraw = threadMs() - m;
    });
    bool ok = s.toHome() != nullptr;
    if (ok) {
        s.driver().advance(1.0);
        h.mark("selection entry");
        ok = s.open<SelectionScene>(&SelectionScene::createScene) != nullptr;
        s.driver().advance(2.5);
        h.mark("animal list entry");
        AudioManager::pickHardLevel(HardLevel::Hard);
        s.open<ListAnimalScene>(&ListAnimalScene::createScene);
        s.driver().advance(1.0);
        // Back to the level selection, where every mode is entered from and left to.
        h.mark("selection, from the list");
        s.open<SelectionScene>(&SelectionScene::createScene);
        s.driver().advance(1.0);
    }
    auto celebrate = [&](const char* mode, auto* scene, auto solveAgain) {
        for (int k = 0; scene && k < 3; ++k) {
            h.mark(std::string(mode) + " celebration " + std::to_string(k + 1));
            s.driver().advance(1.0);
            h.mark(std::string(mode) + " next puzzle " + std::to_string(k + 1));
            scene = s.next(scene);
            if (!scene || !solveAgain(scene)) break;
        }
    };
    // Every mode is entered from the level selection and left to it, as in play; the Hard
    // modes through the animal list, whose picture is pressed as a finger does (down, a
    // tenth of a second, up).
    auto toSelection = [&](const std::string& what) {
        h.mark(what);
        s.open<SelectionScene>(&SelectionScene::createScene);
        s.driver().advance(1.0);
    };
    auto throughList = [&](bool hardest, int subject) {
        h.mark(std::string("animal list, before ") + (hardest ? "Hardest" : "Hard"));
        AudioManager::pickHardLevel(hardest ? HardLevel::Hardest : HardLevel::Hard);
        s.open<ListAnimalScene>(&ListAnimalScene::createScene);
        s.driver().advance(1.0);
        h.mark(std::string(hardest ? "hardest" : "hard") + " entry and puzzle");
        // The finger rests on the animal for a tenth of a second; the puzzle is then opened
        // the way the list opens it (the list's own lift waits for an interstitial every
        // second time).
        ListAnimalScene* animals = s.settled<ListAnimalScene>();
        if (animals && subject < int(animals->animalButtons().size())) {
            const Vec2 at = perf::Session::centreOf(animals->animalButtons()[size_t(subject)]);
            s.driver().touch(TouchPhase::Began, at);
            s.driver().advance(0.1);
            s.driver().touch(TouchPhase::Cancelled, at);
        }
    };
    // Easy and Normal are pressed in the level selection the same way before they open.
    auto pressLevel = [&](int level) {
        SelectionScene* selection = s.settled<SelectionScene>();
        if (!selection || level >= int(selection->levelButtons().size())) return;
        const Vec2 at = perf::Session::centreOf(selection->levelButtons()[size_t(level)]);
        s.driver().touch(TouchPhase::Began, at);
        s.driver().advance(0.1);
        s.driver().touch(TouchPhase::Cancelled, at);
    };
    if (ok) {
        h.mark("easy entry and puzzle");
        pressLevel(0);
        celebrate("easy", s.easyCelebrating(), [&](EasyMode* e) { return s.solve(e); });
        toSelection("selection, after Easy");
        h.mark("normal entry and puzzle");
        pressLevel(1);
        celebrate("normal", s.normalCelebrating(), [&](MainScene* e) { return s.solve(e); });
        toSelection("selection, after Normal");
        throughList(false, 3);
        celebrate("hard", s.hardCelebrating(3, false), [&](HardMode* e) { return s.solve(e); });
        toSelection("selection, after Hard");
        throughList(true, 5);
        celebrate("hardest", s.hardCelebrating(5, true), [&](HardMode* e) { return s.solve(e); });
        toSelection("selection, after Hardest");
        h.mark("home entry");
        s.open<HomeScene>(&HomeScene::createScene);
        s.driver().advance(1.0);
    }
    Stage::instance().removeFrameHook(hook);
    h.mark("end");
    if (!ok) std::printf("tour: the session did not reach the home scene\n");
    std::printf(
        "\nThe bake over the tour (off with --no-bake): frames, frames copying an earlier bake, "
        "bakes made, quads from the bake of all drawn, all-thread CPU ms per frame, highest "
        "resident MB after a frame\n");
    for (const auto& [name, c] : bakes)
        std::printf("  %-40s %5d %5d %5d %6ld/%-6ld %6.2f %6.1f\n", name.c_str(), c.frames,
                    c.reused, c.made, c.baked, c.quads, c.frames ? c.cpuMs / c.frames : 0.0,
                    double(c.peakKb) / 1024.0);

    std::printf(
        "\nHitches (longest frame of each stretch, ms; main = main-thread CPU, wall = "
        "elapsed with the GL finish)\n");
    std::printf("%-34s %7s %7s %7s %6s  %s\n", "stretch", "main", "wall", "draw", "frames",
                "(longest frame: pictures cached, uploaded; decoded on the main thread, ms)");
    double worstMain = 0, worstWall = 0;
    std::vector<std::string> detail;
    for (size_t e = 0; e + 1 < h.events.size(); ++e) {
        double w = 0;
        const Hitches::Frame* worst = nullptr;
        const size_t a = h.events[e].from, b = std::min(h.events[e + 1].from, h.frames.size());
        for (size_t i = a; i < b; ++i) {
            if (!worst || h.frames[i].mainMs > worst->mainMs) worst = &h.frames[i];
            w = std::max(w, h.frames[i].wallMs);
        }
        if (!worst) continue;
        worstMain = std::max(worstMain, worst->mainMs);
        worstWall = std::max(worstWall, w);
        std::printf("%-34s %7.2f %7.2f %7.2f %6zu  %d, %d; %d, %.1f\n", h.events[e].name.c_str(),
                    worst->mainMs, w, worst->drawMs, b - a, worst->decoded, worst->uploads,
                    worst->decodedHere, worst->decodeMs);
        if (!worst->names.empty()) detail.push_back(h.events[e].name + ": " + worst->names);
    }
    std::printf("%-40s %8.2f %8.2f\n", "longest after loading", worstMain, worstWall);
    std::printf("pictures that came into the cache in each longest frame:\n");
    for (const std::string& d : detail) std::printf("  %s\n", d.c_str());
    perf::memoryBreakdown("end of the session");
    if (!preloadSounds.empty()) std::printf("%s\n", preloadSounds.c_str());
    std::printf("peak resident memory, window path, whole session: %.1f MB (now %.1f MB)\n",
                double(perf::procStatusKb("VmHWM")) / 1024.0,
                double(perf::procStatusKb("VmRSS")) / 1024.0);
    std::fflush(stdout);
}

// ---- 2. the busiest frame of every scene, replayed ----------------------------------------

struct Cost {
    double allMs = 0, mainMs = 0;
};

Cost timeFrames(SdlRenderer& window, const DrawList& list, const View& view, int frames) {
    for (int i = 0; i < 3; ++i) {  // uploads and mode changes settle
        window.render(list, view);
        window.present();
    }
    const double p0 = processMs(), t0 = threadMs();
    for (int i = 0; i < frames; ++i) {
        window.render(list, view);
        window.present();
    }
    return {(processMs() - p0) / frames, (threadMs() - t0) / frames};
}

// The last quad of the list that covers the whole frame with full-alpha corners: the frame's
// background, opaque or not (the animal list's has translucent texels, so the renderer finds
// no opaque backdrop there and draws it over the clear). -1: none.
int backgroundAt(const DrawList& list, const View& view, int w, int h) {
    const auto& verts = list.vertices();
    const auto& idx = list.indices();
    int found = -1;
    for (const DrawBatch& b : list.batches()) {
        if (!b.texture || b.blend != BlendMode::Normal) continue;
        for (uint32_t q = b.firstIndex; q + 6 <= b.firstIndex + b.indexCount; q += 6) {
            const uint32_t v0 = idx[q];
            if (idx[q + 1] != v0 + 1 || idx[q + 2] != v0 + 2 || idx[q + 5] != v0 + 3) continue;
            float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
            bool solid = true;
            for (uint32_t k = 0; k < 4; ++k) {
                const Vec2 p = view.designToPixel(Vec2(verts[v0 + k].x, verts[v0 + k].y));
                x0 = std::min(x0, p.x);
                y0 = std::min(y0, p.y);
                x1 = std::max(x1, p.x);
                y1 = std::max(y1, p.y);
                solid = solid && verts[v0 + k].a == 255;
            }
            if (solid && x0 <= 0.01f && y0 <= 0.01f && x1 >= w - 0.01f && y1 >= h - 0.01f)
                found = int(q);
        }
    }
    return found;
}

// The background alone (none: an empty list, which is the clear alone).
DrawList floorOf(const DrawList& list, int backdropAt) {
    DrawList out;
    if (backdropAt < 0) return out;
    const uint32_t* idx = list.indices().data() + backdropAt;
    Texture* texture = nullptr;
    for (const DrawBatch& b : list.batches())
        if (uint32_t(backdropAt) >= b.firstIndex &&
            uint32_t(backdropAt) < b.firstIndex + b.indexCount)
            texture = b.texture;
    DrawVertex corners[4];
    for (int k = 0; k < 4; ++k) corners[k] = list.vertices()[idx[0] + k];
    out.addQuad(texture, BlendMode::Normal, corners);
    return out;
}

// The list without one of its batches.
DrawList withoutBatch(const DrawList& list, size_t skip) {
    DrawList out;
    const auto& batches = list.batches();
    const auto& verts = list.vertices();
    const auto& idx = list.indices();
    for (size_t bi = 0; bi < batches.size(); ++bi) {
        const DrawBatch& b = batches[bi];
        if (bi == skip || b.indexCount == 0) continue;
        uint32_t lo = UINT32_MAX, hi = 0;
        for (uint32_t i = b.firstIndex; i < b.firstIndex + b.indexCount; ++i) {
            lo = std::min(lo, idx[i]);
            hi = std::max(hi, idx[i]);
        }
        std::vector<uint32_t> local;
        for (uint32_t i = b.firstIndex; i < b.firstIndex + b.indexCount; ++i)
            local.push_back(idx[i] - lo);
        out.addTriangles(b.texture, b.blend, &verts[lo], hi - lo + 1, local.data(), local.size());
    }
    return out;
}

// The same frame as drawn before loose pictures shared sheets and batches were joined: every
// quad that samples a loose picture's place in a sheet samples the file itself, and batches
// follow the submission order strictly. The loose textures are kept in `keep`.
DrawList looseOf(const DrawList& list, std::vector<RefPtr<Texture>>& keep) {
    struct Place {
        const Texture* sheet;
        Rect rect;
        Texture* loose;
    };
    std::vector<Place> places;
    FrameCache::instance().forEachPictureInSheet(
        [&](const std::string& file, const Texture* sheet, const Rect& r) {
            if (RefPtr<Texture> loose = Texture::createFromFile(Files::instance().fullPath(file))) {
                keep.push_back(loose);
                places.push_back({sheet, r, loose.get()});
            }
        });
    DrawList out;
    out.setJoinEarlierBatches(false);
    const auto& v = list.vertices();
    const auto& idx = list.indices();
    for (const DrawBatch& b : list.batches()) {
        for (uint32_t k = 0; k < b.indexCount;) {
            const uint32_t* q = &idx[b.firstIndex + k];
            const uint32_t q0 = q[0];
            const bool quad = k + 6 <= b.indexCount && q[1] == q0 + 1 && q[2] == q0 + 2 &&
                              q[3] == q0 + 2 && q[4] == q0 + 1 && q[5] == q0 + 3;
            if (!quad) {
                const DrawVertex tri[3] = {v[q[0]], v[q[1]], v[q[2]]};
                const uint32_t at[3] = {0, 1, 2};
                out.addTriangles(b.texture, b.blend, tri, 3, at, 3);
                k += 3;
                continue;
            }
            DrawVertex c[4] = {v[q0], v[q0 + 1], v[q0 + 2], v[q0 + 3]};
            Texture* tex = b.texture;
            if (tex) {
                const float W = float(tex->width()), H = float(tex->height());
                float u0 = c[0].u, u1 = u0, v0 = c[0].v, v1 = v0;
                for (const DrawVertex& d : c) {
                    u0 = std::min(u0, d.u), u1 = std::max(u1, d.u);
                    v0 = std::min(v0, d.v), v1 = std::max(v1, d.v);
                }
                for (const Place& p : places) {
                    const Rect& r = p.rect;
                    if (p.sheet != tex || u0 * W < r.minX() - 0.5f || u1 * W > r.maxX() + 0.5f ||
                        v0 * H < r.minY() - 0.5f || v1 * H > r.maxY() + 0.5f)
                        continue;
                    for (DrawVertex& d : c) {
                        d.u = (d.u * W - r.minX()) / r.size.width;
                        d.v = (d.v * H - r.minY()) / r.size.height;
                    }
                    tex = p.loose;
                    break;
                }
            }
            out.addQuad(tex, b.blend, c);
            k += 6;
        }
    }
    return out;
}

// Pixels a batch's triangles cover (overlaps counted again), in the window.
double drawnArea(const DrawList& list, const DrawBatch& b, const View& view) {
    const auto& verts = list.vertices();
    const auto& idx = list.indices();
    double area = 0;
    for (uint32_t i = b.firstIndex; i + 2 < b.firstIndex + b.indexCount; i += 3) {
        const Vec2 p0 = view.designToPixel(Vec2(verts[idx[i]].x, verts[idx[i]].y));
        const Vec2 p1 = view.designToPixel(Vec2(verts[idx[i + 1]].x, verts[idx[i + 1]].y));
        const Vec2 p2 = view.designToPixel(Vec2(verts[idx[i + 2]].x, verts[idx[i + 2]].y));
        area +=
            std::fabs(double(p1.x - p0.x) * (p2.y - p0.y) - double(p2.x - p0.x) * (p1.y - p0.y)) /
            2;
    }
    return area;
}

bool read(SdlRenderer& window, std::vector<uint8_t>& px) {
    int w = 0, h = 0;
    return window.readPixels(px, w, h);
}

void keepFrame(SdlRenderer& window, const std::string& name) {
    const char* dir = std::getenv("AP_PERF_FRAMES");
    if (dir) window.saveFramePng(std::string(dir) + "/" + name + ".png");
}

void scenes(perf::Session& s, SdlRenderer& window, const Options& opt) {
    if (!s.toHome()) {
        std::printf("scenes: the session did not reach the home scene\n");
        return;
    }
    std::printf(
        "\nBusiest frame of each scene, replayed %d times (CPU ms per frame; all = every "
        "thread, main = the main thread)\n",
        opt.frames);
    std::printf(
        "%-18s | %7s %6s %5s | %7s %5s | %7s %6s %6s %5s %4s %4s | %7s %5s | %5s %5s "
        "%5s %4s %5s | %6s %3s | %6s %3s\n",
        "scene", "before", "floor", "ratio", "last", "ratio", "now", "main", "floor", "ratio",
        "draw", "tex", "+poly", "ratio", "quads", "hid", "clear", "poly", "Mpx", "differ", "max",
        "differ", "max");
    const std::vector<perf::SceneCase> cases = perf::sceneCases();
    for (const perf::SceneCase& c : cases) {
        if (!opt.only.empty() && opt.only != c.name) continue;
        if (c.width != opt.width || c.height != opt.height) continue;
        std::string why;
        DrawList busiest, unjoined;
        unjoined.setJoinEarlierBatches(false);
        std::vector<RefPtr<Texture>> keep;
        if (!c.setup(s, why)) {
            std::printf("%-18s skipped: %s\n", c.name, why.c_str());
            continue;
        }
        const View* view = Stage::instance().getView();
        const int window_frames = c.window > 0 ? c.window : 100;
        size_t best = 0;
        for (int i = 0; i < window_frames; ++i) {
            s.frame();
            // Drawn as the program draws it, so the pictures are uploaded the program's way.
            window.render(s.drawList(), *view);
            window.present();
            if (s.drawList().quadCount() >= best) {
                best = s.drawList().quadCount();
                busiest = s.drawList();
                unjoined.clear();
                Stage::instance().buildDrawList(unjoined);
            }
        }
        std::vector<RefPtr<Texture>> looseKeep;
        const DrawList loose = looseOf(unjoined, looseKeep);
        for (const DrawBatch& b : busiest.batches())
            if (b.texture) keep.emplace_back(b.texture);
        if (opt.dump) {
            // What the draw calls are: texture, size, blend, quads and drawn area of each batch,
            // and what the frame costs without it (where the rasteriser's time goes).
            const double whole = timeFrames(window, busiest, *view, opt.frames).allMs;
            std::printf("  %-40s %9s %3s %5s %8s %8s   (whole frame %.2f ms)\n", "batch", "size",
                        "", "quads", "Mpx", "cost ms", whole);
            const auto& batches = busiest.batches();
            for (size_t bi = 0; bi < batches.size(); ++bi) {
                const DrawBatch& b = batches[bi];
                const double without =
                    timeFrames(window, withoutBatch(busiest, bi), *view, opt.frames).allMs;
                std::printf("  %-40s %4dx%-4d %s %5u %8.3f %8.2f\n",
                            b.texture ? b.texture->name().c_str() : "(colour)",
                            b.texture ? b.texture->width() : 0, b.texture ? b.texture->height() : 0,
                            b.blend == BlendMode::Additive ? "add" : "   ", b.indexCount / 6,
                            drawnArea(busiest, b, *view) / 1e6, whole - without);
            }
        }

        // 0: every batch after a clear ("before" the savings); 1: the overdraw cuts without
        // hiding the backdrop under opaque texels ("last", the renderer of the last round);
        // 2: the renderer as it ships ("now"); 3: that with the tight polygons ("+poly", off
        // by default).
        struct Side {
            Cost busy, floor;
            SdlRenderer::FrameStats stats;
            std::vector<uint8_t> px;
        } side[5];
        // 4: "now" without the bake of the unchanging prefix ("unbaked").
        static const char* const kSideNames[5] = {"-before", "-last", "-now", "-poly", "-unbaked"};
        for (int k = 0; k < 5; ++k) {
            window.setOverdrawCuts(k > 0);
            window.setHideBackdrop(k > 1);
            window.setTightPolygons(k == 3);
            window.setBake(k == 2);
            Side& sd = side[k];
            sd.busy = timeFrames(window, busiest, *view, opt.frames);
            sd.stats = window.lastFrame();
            read(window, sd.px);
            keepFrame(window, std::string(c.name) + kSideNames[k]);
            const int at =
                sd.stats.backdropAt >= 0
                    ? sd.stats.backdropAt
                    : backgroundAt(busiest, *view, window.pixelWidth(), window.pixelHeight());
            const DrawList bg = floorOf(busiest, at);
            sd.floor = timeFrames(window, bg, *view, opt.frames);
            if (k == 2) keepFrame(window, std::string(c.name) + "-floor");
        }
        window.setHideBackdrop(true);
        window.setOverdrawCuts(true);
        window.setTightPolygons(false);
        window.setBake(true);
        // Pixels that differ from the "before" frame, and the largest channel difference.
        auto compare = [&](const std::vector<uint8_t>& b, size_t& differ, int& maxDiff,
                           int against = 0) {
            const auto& a = side[against].px;
            differ = a.size() == b.size() ? 0 : size_t(-1);
            maxDiff = 0;
            for (size_t i = 0; i + 3 < std::min(a.size(), b.size()); i += 4) {
                if (std::memcmp(&a[i], &b[i], 3) == 0) continue;
                ++differ;
                for (int ch = 0; ch < 3; ++ch)
                    maxDiff = std::max(maxDiff, std::abs(a[i + ch] - b[i + ch]));
            }
        };
        size_t differNow = 0, differPoly = 0;
        int maxNow = 0, maxPoly = 0;
        compare(side[2].px, differNow, maxNow);
        compare(side[3].px, differPoly, maxPoly);
        size_t differBake = 0;
        int maxBake = 0;
        compare(side[2].px, differBake, maxBake, 4);
        const SdlRenderer::FrameStats& st = side[2].stats;
        std::printf(
            "%-18s | %7.2f %6.2f %5.2f | %7.2f %5.2f | %7.2f %6.2f %6.2f %5.2f %4d %4d | %7.2f "
            "%5.2f | %5zu %5.3f %5d %4d %5.3f | %6zu %3d | %6zu %3d\n",
            c.name, side[0].busy.allMs, side[0].floor.allMs,
            side[0].busy.allMs / side[0].floor.allMs, side[1].busy.allMs,
            side[1].busy.allMs / side[1].floor.allMs, side[2].busy.allMs, side[2].busy.mainMs,
            side[2].floor.allMs, side[2].busy.allMs / side[2].floor.allMs, st.drawCalls,
            st.textureSwitches, side[3].busy.allMs, side[3].busy.allMs / side[3].floor.allMs,
            busiest.quadCount(), st.hiddenBackdropPixels / 1e6, st.clearQuads,
            side[3].stats.polygonQuads, side[3].stats.clearPixelsSkipped / 1e6, differNow, maxNow,
            differPoly, maxPoly);
        std::printf(
            "%-18s   unbaked %.2f ms (ratio %.2f), baked %d pieces (%s); baked vs unbaked: "
            "%zu pixels differ, by at most %d/255\n",
            "", side[4].busy.allMs, side[4].busy.allMs / side[4].floor.allMs, st.bakedPieces,
            st.bakeReused ? "reused" : "not reused", differBake, maxBake);
        // The sheets' and the joined batches' share: the frame drawn from the loose files in
        // strict order against the frame as drawn now, both with the overdraw cuts.
        timeFrames(window, loose, *view, 1);
        const SdlRenderer::FrameStats looseStats = window.lastFrame();
        std::vector<uint8_t> loosePx;
        read(window, loosePx);
        keepFrame(window, std::string(c.name) + "-loose");
        size_t changed = 0;
        int most = 0;
        for (size_t i = 0; i + 3 < std::min(loosePx.size(), side[2].px.size()); i += 4) {
            int d = 0;
            for (int k = 0; k < 3; ++k)
                d = std::max(d, std::abs(int(loosePx[i + k]) - int(side[2].px[i + k])));
            if (d) ++changed;
            most = std::max(most, d);
        }
        std::printf(
            "%-18s   draw calls %d -> %d, texture switches %d -> %d (loose pictures in "
            "strict order -> now); %zu of %zu pixels differ, by at most %d/255\n",
            "", looseStats.drawCalls, side[2].stats.drawCalls, looseStats.textureSwitches,
            side[2].stats.textureSwitches, changed, side[2].px.size() / 4, most);
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--only") && i + 1 < argc)
            opt.only = argv[++i];
        else if (!std::strcmp(argv[i], "--frames") && i + 1 < argc)
            opt.frames = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--no-tour"))
            opt.tour = false;
        else if (!std::strcmp(argv[i], "--batches"))
            opt.dump = true;
        else if (!std::strcmp(argv[i], "--no-bake"))
            opt.bake = false;
        else if (!std::strcmp(argv[i], "--size") && i + 1 < argc &&
                 std::sscanf(argv[i + 1], "%dx%d", &opt.width, &opt.height) == 2)
            ++i;
        else {
            std::fprintf(stderr,
                         "usage: bench_window [--only SCENE] [--frames N] [--no-tour] "
                         "[--size WxH] [--batches] [--no-bake]\n");
            return 2;
        }
    }
    std::unique_ptr<SdlRenderer> window = openWindow(opt.width, opt.height);
    if (!window) {
        std::fprintf(stderr, "bench_window: no window (SDL_VIDEODRIVER=offscreen?)\n");
        return 1;
    }
    const char* threads = std::getenv("LP_NUM_THREADS");
    std::printf("renderer %s, video driver %s, %dx%d, LP_NUM_THREADS=%s\n",
                window->rendererName().c_str(), SDL_GetCurrentVideoDriver(), window->pixelWidth(),
                window->pixelHeight(), threads ? threads : "(Mesa's default)");
    {
        // SDL_mixer as in the program's window; its mixing thread is paused while frames are
        // replayed, so the replayed figures are the drawing's alone.
        perf::SessionOptions o;
        o.width = opt.width;
        o.height = opt.height;
        SdlMixerBackend* mixer = nullptr;
        o.makeAudio = [&mixer] {
            auto b = SdlMixerBackend::create();
            mixer = dynamic_cast<SdlMixerBackend*>(b.get());
            return b;
        };
        perf::Session s(o);
        const bool tourOnly = opt.only == "tour";
        if (opt.tour && (opt.only.empty() || tourOnly) && opt.width == 1334 && opt.height == 750) {
            window->setBake(opt.bake);
            tour(s, *window, mixer);
            window->setBake(true);
            if (mixer)
                std::printf("decoded sounds held by the mixer: %d files, %.1f MB\n",
                            mixer->cachedFiles(), double(mixer->cachedBytes()) / 1048576.0);
        }
        SDL_PauseAudio(1);
        if (!tourOnly) scenes(s, *window, opt);
    }
    window.reset();
    return 0;
}
