#pragma once
// A monkey over the whole game: from launch, random taps, drags, Back keys, waits and
// background/foreground switches, with the covering ad closed now and then as a child would.
// In a puzzle it sometimes plays like a child who knows the animals (a piece onto its place,
// next or replay once they show), so that wins, pacing points and ads come up too.
//
// The input comes in bursts. After each burst the monkey checks that the game is not stuck:
// the way out of what is on screen (a popup's or the gate's close, the scene's home button, or
// its Back key where it has no button) must lead to another scene within a few seconds of game
// time. A run fails when it does not, and also when one scene stays on screen for too many
// events; either way it reports the last events before.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "GameSession.h"
#include "engine/app/Stage.h"
#include "engine/scene/Texture.h"
#include "localization/LanguageChoose.h"
#include "menus/HomeScene.h"
#include "menus/ListAnimalScene.h"
#include "menus/SelectionScene.h"
#include "publisher/InfoHome.h"
#include "publisher/ParentGate.h"
#include "puzzles/EasyMode.h"
#include "puzzles/HardMode.h"
#include "puzzles/MainScene.h"
#include "services/ads/AdsStandIn.h"

namespace reliability {

struct MonkeyReport {
    int events = 0;
    std::map<std::string, int> scenes;  // scene class -> times it came on screen
    std::map<std::string, int> popups;  // popup class -> events during which it showed
    int adsClosed = 0;
    int wayOutChecks = 0;  // bursts after which the way out was taken and led on
    int puzzlesWon = 0;
    std::string stuckIn;                 // the scene that could not be left, if any
    std::string stuckHow;                // what was tried
    std::deque<std::string> lastEvents;  // the events before the end, oldest first
    double virtualSeconds = 0;
};

struct MonkeyOptions {
    int events = 6000;
    uint32_t seed = 8;
    int stuckAfter = 2500;  // events on one scene that count as stuck
    int burstMin = 100, burstMax = 600;
    double leaveWithin = 8;  // seconds of game time the way out may take
};

// The game class of the running scene (its first child), or the engine type.
inline std::string sceneClass(engine::Driver& d) {
    engine::Scene* s = d.runningScene();
    if (!s) return "<none>";
    for (const auto& c : s->getChildren())
        if (c && c->typeName() != "Node") return c->typeName();
    return s->typeName();
}

class Monkey {
  public:
    Monkey(GameSession& session, const MonkeyOptions& o)
        : session_(session), d_(session.driver()), o_(o), random_(o.seed) {}

    MonkeyReport run() {
        int burstLeft = burstLength();
        for (int i = 0; i < o_.events; ++i) {
            step();
            session_.advance(0.04);
            if (::services::ads::isAdShowing() && unit() < 0.3 &&
                ::services::ads::closeShowingAd()) {
                ++r_.adsClosed;
                note("ad closed");
                eager_ = true;  // and back to the buttons the ad came from
            }
            countWins();
            if (!sceneChanged() && ++sameFor_ > o_.stuckAfter && !::services::ads::isAdShowing())
                return stopped(i + 1, sceneClass(d_),
                               "no change for " + std::to_string(o_.stuckAfter) + " events");
            countPopups();
            if (--burstLeft > 0) continue;
            burstLeft = burstLength();
            const std::string failed = takeTheWayOut();
            if (!failed.empty()) return stopped(i + 1, sceneClass(d_), failed);
            ++r_.wayOutChecks;
        }
        r_.events = o_.events;
        r_.virtualSeconds = d_.time();
        return r_;
    }

  private:
    double unit() { return std::uniform_real_distribution<double>(0, 1)(random_); }
    int burstLength() { return o_.burstMin + int(unit() * double(o_.burstMax - o_.burstMin + 1)); }
    engine::Size visible() const { return engine::Stage::instance().getVisibleSize(); }
    engine::Vec2 point() {
        const engine::Size v = visible();
        return engine::Vec2(float(unit() * v.width), float(unit() * v.height));
    }

    // The last events, for the report of a run that got stuck.
    void note(const std::string& what) {
        char head[96];
        std::snprintf(head, sizeof head, "%9.2f s %-16s ", d_.time(), sceneClass(d_).c_str());
        r_.lastEvents.push_back(head + what);
        if (std::getenv("AP_MONKEY_TRACE")) std::printf("%s\n", r_.lastEvents.back().c_str());
        if (r_.lastEvents.size() > 60) r_.lastEvents.pop_front();
    }
    static std::string at(engine::Vec2 p) {
        char s[48];
        std::snprintf(s, sizeof s, "(%.0f, %.0f)", p.x, p.y);
        return s;
    }
    static engine::Vec2 middle(engine::Node* n) {
        const engine::Rect b = n->getWorldBoundingBox();
        return engine::Vec2(b.midX(), b.midY());
    }
    void tap(engine::Vec2 p, const std::string& what) {
        note("tap " + what + " " + at(p));
        d_.tap(p);
    }
    void drag(engine::Vec2 from, engine::Vec2 to, double seconds, const std::string& what) {
        note("drag " + what + " " + at(from) + " -> " + at(to));
        d_.drag(from, to, seconds);
    }

    template <typename T>
    T* first() const {
        std::vector<T*> all = d_.findAllOf<T>();
        return all.empty() ? nullptr : all.front();
    }
    bool showing(const char* type) const {
        return !d_.findAll([type](engine::Node* n) { return n->typeName() == type; }).empty();
    }

    void step() {
        if (puzzleMove()) return;
        const double p = unit();
        if (p < 0.12 && sceneClass(d_) == "HomeScene") {
            // The settings panel's buttons only show once it is open: open it, then press
            // one of them, as a curious child does.
            if (engine::Node* setting = d_.findByTag(HomeScene::kSettingTag)) {
                tap(middle(setting), "settings");
                session_.advance(0.5);
            }
            const int tags[] = {HomeScene::kLanguageTag, HomeScene::kInfoTag, HomeScene::kShareTag,
                                HomeScene::kVolumeTag};
            if (engine::Node* button = d_.findByTag(tags[size_t(unit() * 4) % 4]))
                tap(middle(button), "a settings button");
        } else if (p < 0.35) {
            tap(point(), "anywhere");
        } else if (p < 0.62) {
            // A child taps things rather than empty space: the centre of something drawn.
            const engine::Size v = visible();
            std::vector<engine::Node*> things = d_.findAll([&](engine::Node* n) {
                if (!n->isVisible() || n->getContentSize().width <= 0) return false;
                const engine::Rect b = n->getWorldBoundingBox();
                return b.size.width < v.width * 0.8f && b.midX() > 0 && b.midX() < v.width &&
                       b.midY() > 0 && b.midY() < v.height;
            });
            if (things.empty()) {
                tap(point(), "anywhere");
            } else {
                engine::Node* n = things[size_t(unit() * double(things.size())) % things.size()];
                tap(middle(n), "a " + n->typeName());
            }
        } else if (p < 0.80) {
            const engine::Vec2 a = point(), b = point();
            drag(a, b, 0.05 + 0.4 * unit(), "anywhere");
        } else if (p < 0.88) {
            note("Back key");
            d_.pressKey(engine::KeyCode::Back);
        } else if (p < 0.90) {
            note("background and foreground");
            d_.appEvent(engine::Driver::AppEvent::Background);
            session_.advance(0.1);
            d_.appEvent(engine::Driver::AppEvent::Foreground);
        } else if (p < 0.93) {
            // Two fingers at once: a second touch while the first is down.
            const engine::Vec2 a = point(), b = point();
            note("two fingers " + at(a) + " " + at(b));
            d_.touch(engine::TouchPhase::Began, a, 0);
            d_.touch(engine::TouchPhase::Began, b, 1);
            session_.advance(0.04);
            d_.touch(engine::TouchPhase::Ended, b, 1);
            d_.touch(engine::TouchPhase::Cancelled, a, 0);
        } else {
            const double s = 0.2 + 2.0 * unit();
            note("wait " + std::to_string(s).substr(0, 4) + " s");
            session_.advance(s);
        }
    }

    // Now and then in a puzzle: a piece onto its place, a look at the celebration, or next or
    // replay once they show (an eager child goes for those more often).
    bool puzzleMove() {
        if (unit() >= (eager_ ? 0.3 : 0.12)) return false;
        engine::Sprite* next = nullptr;
        engine::Sprite* replay = nullptr;
        bool celebrating = false;
        if (MainScene* m = first<MainScene>()) {
            next = m->getNextButton();
            replay = m->getReplayButton();
            celebrating = m->isWon();
            if (!celebrating && !shown(next) && !m->getPieces().empty() &&
                !m->getShadows().empty()) {
                drag(m->getPieces()[0]->getPosition(), m->getShadows()[0]->getPosition(), 0.2,
                     "a Normal piece home");
                return true;
            }
        } else if (EasyMode* e = first<EasyMode>()) {
            next = e->getNextButton();
            replay = e->getReplayButton();
            celebrating = e->isCelebrating();
            if (!celebrating && !shown(next) && e->getAnswer() && e->getShadow()) {
                drag(middle(e->getAnswer()), middle(e->getShadow()), 0.2, "the Easy answer home");
                return true;
            }
        } else if (HardMode* h = first<HardMode>()) {
            next = h->getNextButton();
            replay = h->getReplayButton();
            celebrating = h->isWon();
            const size_t left = h->getPieces().size();
            if (!celebrating && !shown(next) && left > 0) {
                const size_t i = size_t(unit() * double(left)) % left;
                drag(h->getPictureNode()->convertToWorldSpace(h->getPieces()[i]->getPosition()),
                     h->homeWorldPosition(i), 0.2, "a Hard piece home");
                return true;
            }
        } else {
            eager_ = false;
            return false;
        }
        eager_ = celebrating || shown(next) || shown(replay);
        if (celebrating) {
            note("watch the celebration");
            session_.advance(1.0);
            return true;
        }
        engine::Sprite* button = unit() < 0.5 ? next : replay;
        // Only where a finger can reach it: a button still gliding in from off the screen waits.
        if (!shown(button) || !onScreen(middle(button))) return false;
        tap(middle(button), button == next ? "next" : "replay");
        return true;
    }
    static bool shown(engine::Node* n) { return n && n->getParent() && n->isVisible(); }
    bool onScreen(engine::Vec2 p) const {
        const engine::Size v = visible();
        return p.x >= 0 && p.x <= v.width && p.y >= 0 && p.y <= v.height;
    }

    void countWins() {
        bool won = false;
        if (MainScene* m = first<MainScene>()) won = m->isWon();
        if (EasyMode* e = first<EasyMode>()) won = e->isCelebrating();
        if (HardMode* h = first<HardMode>()) won = h->isWon();
        if (won && !wasWon_) ++r_.puzzlesWon;
        wasWon_ = won;
    }
    bool sceneChanged() {
        engine::Scene* now = d_.runningScene();
        if (now == current_) return false;
        current_ = now;
        sameFor_ = 0;
        ++r_.scenes[sceneClass(d_)];
        return true;
    }
    void countPopups() {
        for (const char* popup : {"ParentGate", "InfoHome", "LanguageChoose", "MoreGamePanel"})
            if (showing(popup)) ++r_.popups[popup];
    }

    // The close button of a popup on the home scene (a sprite of "Language/close_bt.png").
    engine::Node* popupClose(const char* popup) const {
        for (engine::Node* n : d_.findAll([](engine::Node* n) {
                 auto* s = dynamic_cast<engine::Sprite*>(n);
                 return s && s->getTexture() && s->getTexture()->name() == "Language/close_bt.png";
             }))
            for (engine::Node* up = n->getParent(); up; up = up->getParent())
                if (up->typeName() == popup) return n;
        return nullptr;
    }

    // What leads out of what is on screen now, and its name; null with a key to press instead.
    engine::Node* wayOut(std::string& what, bool& backKey) {
        backKey = false;
        for (const char* popup : {"LanguageChoose", "InfoHome"})
            if (showing(popup)) {
                what = std::string(popup) + "'s close";
                return popupClose(popup);
            }
        const std::string scene = sceneClass(d_);
        what = scene + "'s home button";
        if (MainScene* m = first<MainScene>()) return m->getHomeItem();
        if (EasyMode* e = first<EasyMode>()) return e->getHomeItem();
        if (HardMode* h = first<HardMode>()) return h->getHomeItem();
        if (scene == "SelectionScene" || scene == "ListAnimalScene" || scene == "HomeScene")
            return d_.find("btnPlay");
        what = scene + "'s Back key";
        backKey = true;
        return nullptr;
    }

    // The check after a burst: close the ad and the gate as a parent would, then take the way
    // out until the scene changes. Empty when it led on, else what failed.
    std::string takeTheWayOut() {
        for (int i = 0; i < 100 && (engine::Stage::instance().isInTransition() ||
                                    ::services::ads::isAdShowing());
             ++i) {
            if (::services::ads::closeShowingAd()) note("ad closed (check)");
            session_.advance(0.1);
        }
        sceneChanged();
        if (showing("ParentGate")) {
            engine::Node* close = d_.find("gateClose");
            for (double t = 0; close && showing("ParentGate") && t < o_.leaveWithin; t += 0.5) {
                tap(middle(close), "the gate's close (check)");
                session_.advance(0.5);
            }
            if (showing("ParentGate")) return "the gate's close did not close it";
        }
        const engine::Scene* before = d_.runningScene();
        std::string what;
        bool backKey = false;
        for (double t = 0; t < o_.leaveWithin; t += 0.5) {
            engine::Node* button = wayOut(what, backKey);
            if (backKey) {
                note("Back key (check)");
                d_.pressKey(engine::KeyCode::Back);
            } else if (button) {
                tap(middle(button), what + " (check)");
            }
            session_.advance(0.5);
            if (d_.runningScene() != before) return "";
        }
        char s[160];
        std::snprintf(s, sizeof s, "%s led nowhere in %.0f s of game time", what.c_str(),
                      o_.leaveWithin);
        return s;
    }

    MonkeyReport stopped(int events, const std::string& scene, const std::string& how) {
        r_.stuckIn = scene;
        r_.stuckHow = how;
        r_.events = events;
        r_.virtualSeconds = d_.time();
        return r_;
    }

    GameSession& session_;
    engine::Driver& d_;
    MonkeyOptions o_;
    std::mt19937 random_;
    MonkeyReport r_;
    const engine::Scene* current_ = nullptr;
    int sameFor_ = 0;
    bool wasWon_ = false;
    bool eager_ = false;  // a celebration or the buttons showed at the last puzzle move
};

inline MonkeyReport runMonkey(GameSession& session, const MonkeyOptions& o) {
    return Monkey(session, o).run();
}

inline void printReport(const MonkeyReport& r) {
    std::printf(
        "monkey: %d events, %.0f virtual s, %d puzzles won, %d ads closed, %d ways out "
        "taken%s%s\n",
        r.events, r.virtualSeconds, r.puzzlesWon, r.adsClosed, r.wayOutChecks,
        r.stuckIn.empty() ? "" : ", stuck in ", r.stuckIn.c_str());
    for (const auto& [name, n] : r.scenes) std::printf("  scene %-18s %d\n", name.c_str(), n);
    for (const auto& [name, n] : r.popups)
        std::printf("  popup %-18s %d events\n", name.c_str(), n);
    if (r.stuckIn.empty()) return;
    std::printf("stuck in %s: %s; the last events:\n", r.stuckIn.c_str(), r.stuckHow.c_str());
    for (const std::string& e : r.lastEvents) std::printf("  %s\n", e.c_str());
}

}  // namespace reliability
