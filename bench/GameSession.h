#pragma once
// The game as the desktop program runs it headless, for the benchmarks: the generated assets,
// the ads, analytics and host-part stand-ins, the real scene flow, the application launched
// through the loading scene. Helpers bring each scene to its busiest moment and time frames
// the way the program steps them (driver frame + draw list, no rasterising).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "BuildSettings.h"
#include "ads/FirebaseAdMobManager.h"
#include "app/GameApplication.h"
#include "app/SceneNavigator.h"
#include "audio/AudioManager.h"
#include "core/GameManager.h"
#include "engine/app/Stage.h"
#include "engine/app/Transition.h"
#include "engine/base/MainThread.h"
#include "engine/scene/DrawList.h"
#include "engine/scene/TextureCache.h"
#include "engine/testing/Driver.h"
#include "localization/LanguageManager.h"
#include "menus/HomeScene.h"
#include "menus/ListAnimalScene.h"
#include "menus/LoadScene.h"
#include "menus/SelectionScene.h"
#include "puzzles/EasyMode.h"
#include "puzzles/HardMode.h"
#include "puzzles/MainScene.h"
#include "services/ads/AdsStandIn.h"
#include "services/analytics/Analytics.h"
#include "services/hostbridge/DesktopHost.h"

namespace perf {

using Clock = std::chrono::steady_clock;

inline double nsSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
}

// AP_ASSETS_DIR, else the assets of this build, else the shared build's.
inline std::string assetsDir() {
    if (const char* env = std::getenv("AP_ASSETS_DIR")) return env;
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::filesystem::path own = exe.parent_path().parent_path() / "assets";
    if (std::filesystem::exists(own / "NormalMode/Animal/Animal.plist", ec)) return own.string();
    return (exe.parent_path().parent_path().parent_path() / "build" / "assets").string();
}

// Peak and current resident memory of this process, from /proc/self/status (kB).
inline long procStatusKb(const char* field) {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    const size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, n) == 0 && line[n] == ':') kb = std::atol(line + n + 1);
    std::fclose(f);
    return kb;
}

// What holds the memory (--breakdown): the cached pictures by size, and the process's
// mappings by resident size (heap, libLLVM, the rasteriser, ...).
inline void memoryBreakdown(const char* when) {
    std::printf("--- %s: cached pictures (decoded copy / size)\n", when);
    std::vector<std::pair<size_t, std::string>> pics;
    engine::TextureCache::instance().forEachTexture([&](engine::Texture* t) {
        char line[256];
        std::snprintf(line, sizeof line, "%-48s %4dx%-4d decoded %6.1f MB%s", t->name().c_str(),
                      t->width(), t->height(), double(t->pixels().size()) / 1048576.0,
                      t->backendHandle ? ", uploaded" : "");
        pics.emplace_back(size_t(t->width()) * t->height() * 4, line);
    });
    std::sort(pics.rbegin(), pics.rend());
    for (size_t i = 0; i < pics.size() && i < 20; ++i)
        std::printf("  %s\n", pics[i].second.c_str());
    std::map<std::string, long> maps;
    if (FILE* f = std::fopen("/proc/self/smaps", "r")) {
        char line[512], name[400] = "";
        while (std::fgets(line, sizeof line, f)) {
            long kb;
            char path[400];
            if (std::sscanf(line, "Rss: %ld kB", &kb) == 1) {
                maps[name] += kb;
            } else if (std::strchr(line, '-') && std::strchr(line, '-') < std::strchr(line, ' ')) {
                path[0] = 0;
                std::sscanf(line, "%*s %*s %*s %*s %*s %399s", path);
                const char* slash = std::strrchr(path, '/');
                std::snprintf(name, sizeof name, "%s",
                              path[0] ? (slash ? slash + 1 : path) : "[anonymous]");
            }
        }
        std::fclose(f);
    }
    std::vector<std::pair<long, std::string>> byRss;
    for (auto& [n, kb] : maps) byRss.emplace_back(kb, n);
    std::sort(byRss.rbegin(), byRss.rend());
    std::printf("--- %s: resident memory by mapping\n", when);
    for (size_t i = 0; i < byRss.size() && i < 12; ++i)
        std::printf("  %-40s %7.1f MB\n", byRss[i].second.c_str(), byRss[i].first / 1024.0);
}

struct SessionOptions {
    int width = 1334;
    int height = 750;
    // The program's audio in a window: SDL_mixer decoding the files (dummy output device).
    std::function<std::unique_ptr<engine::AudioPlayer>()> makeAudio;
    bool quiet = true;
};

class Session {
  public:
    explicit Session(SessionOptions options = {}) {
        namespace ads = ::services::ads;
        ads::reset();
        ads::setFillMode(ads::FillMode::Fill);
        ads::setNetworkAvailable(true);
        // No ad outcome arrives on its own: a next press never waits for a stand-in thread.
        ads::useManualClock(true);
        engine::DriverOptions d;
        d.assetsDir = assetsDir();
        d.frameWidth = options.width;
        d.frameHeight = options.height;
        d.logToStderr = !options.quiet;
        d.makeAudio = options.makeAudio;
        driver_ = std::make_unique<engine::Driver>(d);
        ::services::host::registerDesktopHost(false, ::services::analytics::recordHostCall);
        // The game boots as the program boots it: every hand-over leads where it does in play.
        SceneNavigator::install(SceneNavigator::game());
    }
    ~Session() {
        driver_.reset();
        ::services::ads::reset();
        engine::drainMainThreadQueue();
        FirebaseAdMobManager::destroyInstance();
        ::services::ads::useManualClock(false);
    }

    engine::Driver& driver() { return *driver_; }
    engine::Stage& stage() { return engine::Stage::instance(); }
    float width() const { return engine::Stage::instance().getVisibleSize().width; }
    float height() const { return engine::Stage::instance().getVisibleSize().height; }

    bool launch() {
        // The publisher files come from a server that does not exist here; the scenes must
        // not wait on it between measured frames.
        if (GameManager* gm = GameManager::getInstance()) {
            gm->pubInfoLoaded = true;
            gm->gameInfoLoaded = true;
        }
        return driver_->launch(std::make_unique<GameApplication>());
    }

    // Steps frames until `done` holds (checked after every frame); false after `maxSeconds`.
    bool until(const std::function<bool()>& done, double maxSeconds) {
        const int frames = int(maxSeconds / driver_->frameInterval()) + 1;
        for (int i = 0; i < frames; ++i) {
            if (done()) return true;
            driver_->advance(driver_->frameInterval());
        }
        return done();
    }

    // The layer of type T in the running scene, once no transition runs.
    template <typename T>
    T* settled() const {
        if (engine::Stage::instance().isInTransition()) return nullptr;
        engine::Scene* s = driver_->runningScene();
        if (!s) return nullptr;
        for (const auto& child : s->getChildren())
            if (auto* t = dynamic_cast<T*>(child.get())) return t;
        return nullptr;
    }
    template <typename T>
    T* waitFor(double maxSeconds = 5.0) {
        T* found = nullptr;
        until([&] { return (found = settled<T>()) != nullptr; }, maxSeconds);
        return found;
    }

    // Launches and waits for the home scene.
    HomeScene* toHome() {
        if (!driver_->application() && !launch()) return nullptr;
        return waitFor<HomeScene>(10.0);
    }

    // A scene of its own, the way its menu builds it (no fade).
    template <typename T>
    T* open(const std::function<engine::RefPtr<engine::Scene>()>& factory) {
        engine::RefPtr<engine::Scene> s = factory ? factory() : nullptr;
        if (!s) return nullptr;
        driver_->runScene(s);
        driver_->advance(driver_->frameInterval());
        return settled<T>();
    }

    // One frame as the program steps it, and its draw list; nanoseconds spent.
    double frame() {
        const Clock::time_point t0 = Clock::now();
        driver_->frame(driver_->frameInterval());
        list_.clear();
        driver_->buildDrawList(list_);
        return nsSince(t0);
    }
    const engine::DrawList& drawList() const { return list_; }

    static engine::Vec2 centreOf(const engine::Node* node) {
        const engine::Rect box = node->getWorldBoundingBox();
        return engine::Vec2(box.midX(), box.midY());
    }

    // --- the puzzles, played to their celebrations -------------------------------------------
    // Each returns the scene's layer right after the celebration was added, or null.
    MainScene* normalCelebrating() {
        if (LanguageManager* lm = LanguageManager::getInstance()) lm->readFile();
        MainScene* scene = open<MainScene>(SceneNavigator::current().route(SceneKind::Normal));
        return scene && solve(scene) ? scene : nullptr;
    }
    // Drops each piece on its shadow, as a child would, until the celebration is added.
    bool solve(MainScene* scene) {
        for (int k = 0; k < 3 && !scene->getPieces().empty(); ++k) {
            engine::Sprite* piece = scene->getPieces()[0].get();
            driver_->drag(piece->getPosition(), scene->getShadows()[0]->getPosition(), 0.1);
            if (k < 2) driver_->advance(0.8);
        }
        until([&] { return scene->getCelebration() != nullptr; }, 2.0);
        return scene->getCelebration() != nullptr;
    }

    EasyMode* easyCelebrating() {
        if (LanguageManager* lm = LanguageManager::getInstance()) lm->readFile();
        EasyMode* scene = open<EasyMode>(SceneNavigator::current().route(SceneKind::Easy));
        return scene && solve(scene) ? scene : nullptr;
    }
    bool solve(EasyMode* scene) {
        if (!scene->getAnswer() || !scene->getShadow()) return false;
        driver_->drag(scene->getAnswer()->getPosition(), scene->getShadow()->getPosition(), 0.2);
        until([&] { return scene->getCelebration() != nullptr; }, 2.0);
        return scene->getCelebration() != nullptr;
    }

    HardMode* hardCelebrating(int subject, bool hardest) {
        if (LanguageManager* lm = LanguageManager::getInstance()) lm->readFile();
        AudioManager::pickHardLevel(hardest ? HardLevel::Hardest : HardLevel::Hard);
        AudioManager::pickFromList(subject);
        HardMode* scene = open<HardMode>(SceneNavigator::current().route(SceneKind::Hard));
        return scene && solve(scene) ? scene : nullptr;
    }
    bool solve(HardMode* scene) {
        driver_->advance(3.2);  // the pieces fly apart, touches unlock
        size_t pick = 0;
        for (int guard = 0; !scene->getPieces().empty() && guard < 40; ++guard) {
            const size_t left = scene->getPieces().size();
            pick %= left;
            const engine::Vec2 from = scene->getPictureNode()->convertToWorldSpace(
                scene->getPieces()[pick]->getPosition());
            driver_->drag(from, scene->homeWorldPosition(pick), 0.2);
            if (scene->getPieces().empty()) break;
            // A miss: another piece lay on top of this one's centre; try the next one.
            if (scene->getPieces().size() == left) ++pick;
            driver_->advance(0.55);
        }
        until([&] { return scene->getCelebration() != nullptr; }, 2.0);
        return scene->getCelebration() != nullptr;
    }

    // After a celebration: waits for the next button, presses it and waits for the new layer
    // of the same kind (an interstitial on the way is closed as a player would).
    template <typename T>
    T* next(T* scene) {
        until([&] { return scene->getNextButton() != nullptr; }, 30.0);
        if (!scene->getNextButton()) return nullptr;
        driver_->advance(2.0);
        driver_->tap(centreOf(scene->getNextButton()));
        T* found = nullptr;
        until(
            [&] {
                ::services::ads::advanceClock(driver_->frameInterval());
                if (::services::ads::isAdShowing()) ::services::ads::closeShowingAd();
                found = settled<T>();
                return found && found != scene;
            },
            10.0);
        return found != scene ? found : nullptr;
    }

  private:
    std::unique_ptr<engine::Driver> driver_;
    engine::DrawList list_;
};

// One scene at its busiest: `setup` builds it on the session and brings it to the first frame
// of that moment (false and a reason when it cannot); `window` frames from there are measured
// before it is set up again (0: the moment lasts).
struct SceneCase {
    const char* name;
    int width, height;
    int window;
    std::function<bool(Session&, std::string& why)> setup;
};

inline std::vector<SceneCase> sceneCases() {
    using engine::RefPtr;
    using engine::Scene;
    std::vector<SceneCase> cases;
    // The loading scene's ring swelling and fading after its ticks (the ticks' loads are
    // timed on their own, in bench_loading).
    cases.push_back({"loading", 1334, 750, 90, [](Session& s, std::string& why) {
                         LoadScene* load = s.open<LoadScene>(&LoadScene::createScene);
                         if (!load) {
                             why = "no loading scene";
                             return false;
                         }
                         s.until([&] { return load->loadStep() >= 5; }, 1.0);
                         return true;
                     }});
    // Home with the settings panel open and the music and speaker toggles out.
    cases.push_back({"home_panel", 1334, 750, 0, [](Session& s, std::string& why) {
                         HomeScene* home = s.open<HomeScene>(&HomeScene::createScene);
                         if (!home || !home->getSettingButton()) {
                             why = "no home scene";
                             return false;
                         }
                         s.driver().advance(1.0);
                         s.driver().tap(Session::centreOf(home->getSettingButton()));
                         s.driver().advance(0.8);
                         if (home->getVolumeButton())
                             s.driver().tap(Session::centreOf(home->getVolumeButton()));
                         s.driver().advance(1.0);
                         if (home->getSettingCount() != 1) {
                             why = "the settings panel did not open";
                             return false;
                         }
                         return true;
                     }});
    // The level selection while its strip, trees and animals slide in (2.2 s).
    cases.push_back({"selection_entering", 1334, 750, 110, [](Session& s, std::string& why) {
                         if (!s.open<SelectionScene>(&SelectionScene::createScene)) {
                             why = "no level selection";
                             return false;
                         }
                         return true;
                     }});
    // The animal list turning a page.
    cases.push_back({"animal_list", 1334, 750, 60, [](Session& s, std::string& why) {
                         AudioManager::pickHardLevel(HardLevel::Hard);
                         if (!s.open<ListAnimalScene>(&ListAnimalScene::createScene)) {
                             why = "no animal list";
                             return false;
                         }
                         s.driver().advance(0.5);
                         engine::Node* next = s.driver().find("spNext");
                         if (!next) {
                             why = "no page arrow";
                             return false;
                         }
                         s.driver().tap(Session::centreOf(next));
                         return true;
                     }});
    // The puzzles' celebrations from the moment they are added: items entering, physics,
    // bursts. 4:3 screens get the most items (16-18 against 12-14).
    for (auto [name, w, h] :
         {std::tuple{"normal_eggs", 1334, 750}, std::tuple{"normal_eggs_4x3", 1334, 1000}}) {
        cases.push_back({name, w, h, 200, [](Session& s, std::string& why) {
                             if (!s.normalCelebrating()) {
                                 why = "the Normal puzzle did not reach its celebration";
                                 return false;
                             }
                             return true;
                         }});
    }
    for (auto [name, hardest] : {std::pair{"hard_eggs", false}, std::pair{"hardest_eggs", true}}) {
        cases.push_back({name, 1334, 750, 200, [hardest](Session& s, std::string& why) {
                             static int subject = 0;
                             if (!s.hardCelebrating(subject++ % 20, hardest)) {
                                 why = "the Hard puzzle did not reach its celebration";
                                 return false;
                             }
                             return true;
                         }});
    }
    for (auto [name, w, h] :
         {std::tuple{"easy_bubbles", 1334, 750}, std::tuple{"easy_bubbles_4x3", 1334, 1000}}) {
        cases.push_back({name, w, h, 200, [](Session& s, std::string& why) {
                             if (!s.easyCelebrating()) {
                                 why = "the Easy puzzle did not reach its celebration";
                                 return false;
                             }
                             return true;
                         }});
    }
    return cases;
}

inline std::unique_ptr<Session>& sessionSlot() {
    static std::unique_ptr<Session> session;
    return session;
}

// The one session of a benchmark program, launched to the home scene on first use.
inline Session* sharedSession(std::string& why) {
    std::unique_ptr<Session>& session = sessionSlot();
    static bool tried = false;
    if (!tried) {
        tried = true;
        auto s = std::make_unique<Session>();
        if (!s->toHome())
            why = "the application did not reach the home scene (assets in " + assetsDir() + "?)";
        else
            session = std::move(s);
    }
    if (!session && why.empty()) why = "no session";
    return session.get();
}

// Ends the session before the program's globals go (the stage and caches are globals too).
inline void endSharedSession() {
    sessionSlot().reset();
}

// Sets the screen for a case (the view keeps the design width).
inline void useScreen(Session& s, int w, int h) {
    if (s.driver().frameWidth() != w || s.driver().frameHeight() != h)
        s.driver().setFrameSize(w, h);
}

}  // namespace perf
