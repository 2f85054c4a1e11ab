// Memory over a session: peak and current resident memory and the texture cache's pixel bytes
// after every scene at its busiest (each drawn once by a software renderer, which keeps its
// own copy of what it uploads, as a window does), then the growth over a long run of puzzles
// played through their next buttons: the figures at puzzle 10 and at puzzle N.
//
//   bench_memory [--puzzles N] [--mode normal|easy|hard|all] [--breakdown]  (default 200, all)
// --breakdown lists at the end what holds the memory: pictures and mappings.
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "GameSession.h"
#include "engine/audio/RecordingBackend.h"
#include "engine/render/SdlRenderer.h"

using namespace engine;

namespace {

struct Sample {
    long rssKb = 0, peakKb = 0;
    double textureMb = 0;
    size_t textures = 0;
    // What the harness and the stand-ins keep on purpose (every log line, every audio call,
    // every analytics record), so the growth of the game itself can be told apart.
    double keptKb = 0;
    // Bytes the allocator has handed out and not had back: live memory, without the free
    // space RSS also counts.
    double heapMb = 0;
};

double keptKb() {
    perf::Session* s = perf::sessionSlot().get();
    if (!s) return 0;
    double bytes = 0;
    for (const std::string& l : s->driver().allLogLines()) bytes += double(l.capacity() + 32);
    if (RecordingBackend* r = s->driver().recorder())
        bytes += double(r->calls().size() * (sizeof(AudioCall) + 24));
    // The recording backend has no sound lengths, so a one-shot sound stays live for good:
    // its entry in the backend and in the player's table, about 250 bytes.
    bytes += double(Audio::liveIds().size()) * 250.0;
    bytes += double(services::analytics::screens().size() + services::analytics::events().size() +
                    services::analytics::hostCalls().size()) *
             96.0;
    return bytes / 1024.0;
}

Sample sample() {
    // AP_PERF_TRIM: hand freed heap back first, to tell live memory from the allocator's.
    if (std::getenv("AP_PERF_TRIM")) malloc_trim(0);
    Sample s;
    s.rssKb = perf::procStatusKb("VmRSS");
    s.peakKb = perf::procStatusKb("VmHWM");
    s.textureMb = double(TextureCache::instance().textureBytes()) / (1024.0 * 1024.0);
    s.textures = TextureCache::instance().textureCount();
    s.keptKb = keptKb();
    const struct mallinfo2 mi = mallinfo2();
    s.heapMb = double(mi.uordblks + mi.hblkhd) / (1024.0 * 1024.0);
    return s;
}

void print(const char* what, const Sample& s) {
    std::printf("%-22s rss %7.1f MB  peak %7.1f MB  heap %7.1f MB  textures %4zu, %6.1f MB\n", what,
                s.rssKb / 1024.0, s.peakKb / 1024.0, s.heapMb, s.textures, s.textureMb);
}

// One busy stretch of a scene and one rasterised frame of it.
void drawOnce(perf::Session& s, SdlRenderer* r, int frames) {
    for (int i = 0; i < frames; ++i) s.frame();
    static const bool draw = !std::getenv("AP_PERF_NO_RENDER");
    if (draw && r && Stage::instance().getView())
        r->render(s.drawList(), *Stage::instance().getView());
}

template <typename T>
int longRun(perf::Session& s, SdlRenderer* r, const char* mode, T* scene, int puzzles) {
    Sample at10;
    for (int p = 1; p <= puzzles; ++p) {
        if (!scene || !s.solve(scene)) {
            std::printf("memory: %s puzzle %d did not reach its celebration (%s)\n", mode, p,
                        scene ? "pieces left" : "no scene");
            const auto& lines = s.driver().allLogLines();
            for (size_t i = lines.size() > 15 ? lines.size() - 15 : 0; i < lines.size(); ++i)
                std::printf("  log: %s\n", lines[i].c_str());
            return 1;
        }
        drawOnce(s, r, 50);
        s.driver().logLines();  // as an automation client asking for the log would
        if (p == 10) at10 = sample();
        if (p == puzzles) break;
        scene = s.next(scene);
    }
    const Sample end = sample();
    char label[64];
    std::snprintf(label, sizeof label, "%s puzzle 10", mode);
    print(label, at10);
    std::snprintf(label, sizeof label, "%s puzzle %d", mode, puzzles);
    print(label, end);
    std::printf("%-22s rss %+7.2f MB (%ld kB -> %ld kB)  textures %+6.2f MB  (puzzle 10 -> %d)\n",
                "growth", (end.rssKb - at10.rssKb) / 1024.0, at10.rssKb, end.rssKb,
                end.textureMb - at10.textureMb, puzzles);
    std::printf(
        "%-22s heap in use %+7.2f MB, of which %+5.2f MB kept on purpose (log lines, "
        "audio calls, live sounds, analytics)\n",
        "", end.heapMb - at10.heapMb, (end.keptKb - at10.keptKb) / 1024.0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int puzzles = 200;
    std::string mode = "all";
    bool showBreakdown = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--breakdown") == 0) showBreakdown = true;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--puzzles") == 0) puzzles = std::max(10, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--mode") == 0) mode = argv[i + 1];
    }
    std::string why;
    perf::Session* s = perf::sharedSession(why);
    if (!s) {
        std::printf("memory: %s\n", why.c_str());
        return 1;
    }
    print("home (after loading)", sample());
    std::unique_ptr<SdlRenderer> r = SdlRenderer::createOffscreen(1334, 750, false);
    // Every scene at its busiest, once.
    for (const perf::SceneCase& c : perf::sceneCases()) {
        perf::useScreen(*s, c.width, c.height);
        if (!r || r->pixelWidth() != c.width || r->pixelHeight() != c.height)
            r = SdlRenderer::createOffscreen(c.width, c.height, false);
        // Every scene is reached from the level selection, as in play (leaving a mode releases
        // its own pictures there).
        s->open<SelectionScene>(&SelectionScene::createScene);
        s->driver().advance(0.5);
        if (!c.setup(*s, why)) {
            std::printf("memory: %s: %s\n", c.name, why.c_str());
            continue;
        }
        drawOnce(*s, r.get(), c.window > 0 ? c.window : 100);
        print(c.name, sample());
    }
    perf::useScreen(*s, 1334, 750);
    r = SdlRenderer::createOffscreen(1334, 750, false);
    int code = 0;
    // Every mode is entered from the level selection and left through it, as a player does.
    auto throughSelection = [&](const char* what) {
        s->open<SelectionScene>(&SelectionScene::createScene);
        drawOnce(*s, r.get(), 100);
        print(what, sample());
    };
    throughSelection("selection");
    if (mode == "all" || mode == "normal") {
        if (LanguageManager* lm = LanguageManager::getInstance()) lm->readFile();
        code |= longRun(*s, r.get(), "normal",
                        s->open<MainScene>(SceneNavigator::current().route(SceneKind::Normal)),
                        puzzles);
        throughSelection("selection after normal");
    }
    if (mode == "all" || mode == "easy") {
        code |=
            longRun(*s, r.get(), "easy",
                    s->open<EasyMode>(SceneNavigator::current().route(SceneKind::Easy)), puzzles);
        throughSelection("selection after easy");
    }
    if (mode == "all" || mode == "hard") {
        AudioManager::pickHardLevel(HardLevel::Hard);
        code |=
            longRun(*s, r.get(), "hard",
                    s->open<HardMode>(SceneNavigator::current().route(SceneKind::Hard)), puzzles);
        throughSelection("selection after hard");
    }
    const Sample end = sample();
    print("end of session", end);
    if (showBreakdown) perf::memoryBreakdown("end of session");
    std::printf("peak resident memory over the session: %.1f MB\n", end.peakKb / 1024.0);
    r.reset();
    perf::endSharedSession();
    return code;
}
