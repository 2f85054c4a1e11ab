// Scene changes with textures cached: from a level or next press to the first frame that
// draws the new scene. Each change is done once untimed (textures, sheets and sounds come into
// the caches), then timed from a fresh set-up every iteration. Timed steps are what a frame of
// the program does: the press handler with the frame that follows it, then frame + draw list
// until the new scene shows (a fade shows it from its half-way point).
// Counters: total_ms (every step from the press on, mean), hitch_ms (the longest single
// frame, mean) and hitch_max_ms (over all iterations); frames = frames stepped.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <string>

#include "GameSession.h"
#include "engine/scene/Texture.h"

using namespace engine;

namespace {

struct ChangeCase {
    const char* name;
    // Builds the scene before the press; returns the point to press and the layer that must
    // be replaced (null on failure, with a reason).
    std::function<Node*(perf::Session&, Vec2& press, std::string& why)> setup;
    // True once the running frame draws the new scene (`old` is the layer that was pressed).
    std::function<bool(perf::Session&, Node* old)> arrived;
    bool pinEasyPictures = false;
};

// The layer of type T drawn by the running frame, other than `old`: the running scene's own,
// or the incoming scene of a transition once it is half way.
template <typename T>
bool newLayerShows(perf::Session& s, Node* old) {
    Scene* running = s.driver().runningScene();
    if (!running) return false;
    if (auto* tr = dynamic_cast<TransitionScene*>(running)) {
        if (tr->progress() < 0.5f || !tr->inScene()) return false;
        running = tr->inScene();
    }
    for (const auto& child : running->getChildren())
        if (auto* t = dynamic_cast<T*>(child.get()); t && t != old) return true;
    return false;
}

// The play orders of the three modes: restored before every set-up and press, so each
// change builds the same animals and finds their pictures in the texture cache.
struct PlayOrders {
    PlayOrder easy, normal, hard;
    static PlayOrders save() {
        return {AudioManager::playOrder(PlayMode::Easy), AudioManager::playOrder(PlayMode::Normal),
                AudioManager::playOrder(PlayMode::Hard)};
    }
    void restore() const {
        AudioManager::playOrder(PlayMode::Easy) = easy;
        AudioManager::playOrder(PlayMode::Normal) = normal;
        AudioManager::playOrder(PlayMode::Hard) = hard;
        // The Hard puzzle after a press is the one the set-up opened.
        AudioManager::pickFromList(kHardSubject);
    }
    static constexpr int kHardSubject = 5;
};

struct Result {
    double total = 0, hitch = 0;
    int frames = 0;
    bool ok = false;
};

// One change. With `orders`, the set-up and the press build the animals of that play-order
// state; without, the next animals of the play order come (pictures not seen before).
Result change(perf::Session& s, const ChangeCase& c, const PlayOrders* orders, std::string& why) {
    Result r;
    Vec2 at;
    if (orders) orders->restore();
    Node* old = c.setup(s, at, why);
    if (!old) return r;
    if (orders) orders->restore();
    Driver& d = s.driver();
    // Began and the frame after it; ended and the frame after it (a tap as the program feeds
    // it); then frames.
    perf::Clock::time_point t0 = perf::Clock::now();
    d.touch(TouchPhase::Began, at);
    s.frame();
    double step = perf::nsSince(t0);
    r.total += step;
    r.hitch = std::max(r.hitch, step);
    t0 = perf::Clock::now();
    d.touch(TouchPhase::Ended, at);
    s.frame();
    step = perf::nsSince(t0);
    r.total += step;
    r.hitch = std::max(r.hitch, step);
    r.frames = 2;
    while (!c.arrived(s, old) && r.frames < 200) {
        t0 = perf::Clock::now();
        s.frame();
        step = perf::nsSince(t0);
        r.total += step;
        r.hitch = std::max(r.hitch, step);
        ++r.frames;
    }
    r.ok = c.arrived(s, old);
    if (std::getenv("AP_PERF_DEBUG"))
        std::fprintf(stderr, "%s: %.2f ms, hitch %.2f ms, %zu textures, choosedCarHard %d\n",
                     c.name, r.total / 1e6, r.hitch / 1e6, TextureCache::instance().textureCount(),
                     AudioManager::choosedCarHard);
    if (!r.ok) why = std::string(c.name) + ": the new scene did not show";
    return r;
}

template <typename T>
Node* layerOrWhy(T* layer, const char* what, std::string& why) {
    if (!layer) why = std::string("no ") + what;
    return layer;
}

std::vector<ChangeCase> changeCases() {
    std::vector<ChangeCase> cases;
    cases.push_back({"home_to_selection",
                     [](perf::Session& s, Vec2& at, std::string& why) -> Node* {
                         HomeScene* home = s.open<HomeScene>(&HomeScene::createScene);
                         if (!home) return layerOrWhy(home, "home scene", why);
                         s.driver().advance(1.0);
                         Node* play = s.driver().find("btnPlay");
                         if (!play) return layerOrWhy<Node>(nullptr, "play button", why);
                         at = perf::Session::centreOf(play);
                         return home;
                     },
                     &newLayerShows<SelectionScene>});
    struct Level {
        const char* name;
        int index;
        std::function<bool(perf::Session&, Node*)> arrived;
    };
    for (const Level& level : {Level{"selection_to_easy", 0, &newLayerShows<EasyMode>},
                               Level{"selection_to_normal", 1, &newLayerShows<MainScene>},
                               Level{"selection_to_list", 2, &newLayerShows<ListAnimalScene>}}) {
        const int index = level.index;
        cases.push_back({level.name,
                         [index](perf::Session& s, Vec2& at, std::string& why) -> Node* {
                             SelectionScene* sel =
                                 s.open<SelectionScene>(&SelectionScene::createScene);
                             if (!sel || sel->levelButtons().size() < 4)
                                 return layerOrWhy<Node>(nullptr, "level selection", why);
                             s.driver().advance(2.5);
                             at = perf::Session::centreOf(sel->levelButtons()[size_t(index)]);
                             return sel;
                         },
                         level.arrived, level.index == 0});
    }
    cases.push_back({"list_to_hard",
                     [](perf::Session& s, Vec2& at, std::string& why) -> Node* {
                         AudioManager::pickHardLevel(HardLevel::Hard);
                         GameManager::getInstance()->setNumberOfInterstitialShow(0);
                         ListAnimalScene* list =
                             s.open<ListAnimalScene>(&ListAnimalScene::createScene);
                         if (!list || list->animalButtons().empty())
                             return layerOrWhy<Node>(nullptr, "animal list", why);
                         s.driver().advance(1.0);
                         at = perf::Session::centreOf(list->animalButtons()[0]);
                         return list;
                     },
                     &newLayerShows<HardMode>});
    cases.push_back({"normal_next",
                     [](perf::Session& s, Vec2& at, std::string& why) -> Node* {
                         MainScene* m = s.normalCelebrating();
                         if (!m) return layerOrWhy<Node>(nullptr, "Normal celebration", why);
                         s.until([&] { return m->getNextButton() != nullptr; }, 20.0);
                         if (!m->getNextButton())
                             return layerOrWhy<Node>(nullptr, "Normal next button", why);
                         s.driver().advance(3.0);
                         GameManager::getInstance()->setNumberOfInterstitialShow(0);
                         at = perf::Session::centreOf(m->getNextButton());
                         return m;
                     },
                     &newLayerShows<MainScene>});
    cases.push_back({"easy_next",
                     [](perf::Session& s, Vec2& at, std::string& why) -> Node* {
                         EasyMode* e = s.easyCelebrating();
                         if (!e) return layerOrWhy<Node>(nullptr, "Easy celebration", why);
                         s.until([&] { return e->getNextButton() != nullptr; }, 25.0);
                         if (!e->getNextButton())
                             return layerOrWhy<Node>(nullptr, "Easy next button", why);
                         s.driver().advance(3.0);
                         GameManager::getInstance()->setNumberOfInterstitialShow(0);
                         at = perf::Session::centreOf(e->getNextButton());
                         return e;
                     },
                     &newLayerShows<EasyMode>, true});
    cases.push_back({"hard_next",
                     [](perf::Session& s, Vec2& at, std::string& why) -> Node* {
                         HardMode* h = s.hardCelebrating(PlayOrders::kHardSubject, false);
                         if (!h) return layerOrWhy<Node>(nullptr, "Hard celebration", why);
                         s.until([&] { return h->getNextButton() != nullptr; }, 20.0);
                         if (!h->getNextButton())
                             return layerOrWhy<Node>(nullptr, "Hard next button", why);
                         s.driver().advance(3.0);
                         // An odd count moves on at once (even counts show an interstitial).
                         GameManager::getInstance()->setNumberOfInterstitialShow(1);
                         at = perf::Session::centreOf(h->getNextButton());
                         return h;
                     },
                     &newLayerShows<HardMode>});
    return cases;
}

// Keeps the scene a change arrived at (and so its pictures) until the case ends.
RefPtr<Scene> holdArrived(perf::Session& s) {
    s.until([] { return !Stage::instance().isInTransition(); }, 3.0);
    return RefPtr<Scene>(s.driver().runningScene());
}

void BM_SceneChange(benchmark::State& state, const ChangeCase& c) {
    std::string why;
    perf::Session* s = perf::sharedSession(why);
    if (!s) {
        state.SkipWithError(why.c_str());
        return;
    }
    perf::useScreen(*s, 1334, 750);
    // Once untimed: everything the change loads comes into the caches, and its scene is kept
    // so the pictures stay there when the puzzles drop unused textures on their way out.
    // The first change starts the play orders a fresh process has not shuffled yet; the
    // second, from the saved orders, loads the animals every timed change builds.
    if (!change(*s, c, nullptr, why).ok) {
        state.SkipWithError(why.c_str());
        return;
    }
    const PlayOrders orders = PlayOrders::save();
    if (!change(*s, c, &orders, why).ok) {
        state.SkipWithError(why.c_str());
        return;
    }
    RefPtr<Scene> held = holdArrived(*s);
    // The Easy decoys are drawn with the C generator seeded from the clock, so any animal
    // picture may come: all of them are kept.
    std::vector<RefPtr<Texture>> pinned;
    if (c.pinEasyPictures) {
        for (int i = 0; i < EasyMode::kSubjectCount; ++i) {
            const std::string n = EasyMode::subjectNames()[size_t(i)];
            for (const std::string& f : {"EasyMode/" + n + ".png", "EasyMode/" + n + "_sd.png"})
                if (RefPtr<Texture> t = TextureCache::instance().addImage(f)) pinned.push_back(t);
        }
    }
    double total = 0, hitch = 0, hitchMax = 0, frames = 0;
    int n = 0;
    for (auto _ : state) {
        Result r = change(*s, c, &orders, why);
        if (!r.ok) {
            state.SkipWithError(why.c_str());
            break;
        }
        state.SetIterationTime(r.total / 1e9);
        total += r.total;
        hitch += r.hitch;
        hitchMax = std::max(hitchMax, r.hitch);
        frames += r.frames;
        ++n;
    }
    if (n == 0) return;
    state.counters["total_ms"] = total / n / 1e6;
    state.counters["hitch_ms"] = hitch / n / 1e6;
    state.counters["hitch_max_ms"] = hitchMax / 1e6;
    state.counters["frames"] = frames / n;
    // As in play: the next animals of the order, whose pictures are decoded on the way.
    double fresh = 0;
    int m = 0;
    for (; m < 4; ++m) {
        Result r = change(*s, c, nullptr, why);
        if (!r.ok) break;
        fresh += r.hitch;
    }
    if (m > 0) state.counters["new_pictures_hitch_ms"] = fresh / m / 1e6;
    held = nullptr;
    pinned.clear();
}

}  // namespace

int main(int argc, char** argv) {
    static const std::vector<ChangeCase> cases = changeCases();
    for (const ChangeCase& c : cases)
        benchmark::RegisterBenchmark((std::string("BM_SceneChange/") + c.name).c_str(),
                                     [&c](benchmark::State& st) { BM_SceneChange(st, c); })
            ->UseManualTime()
            ->Iterations(12)
            ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    perf::endSharedSession();
    return 0;
}
