#pragma once
// A monkey over the whole game: from launch, random taps, drags, Back keys, waits and
// background/foreground switches, with the covering ad closed now and then as a child would.
// It records which scenes and popups it saw and fails a run in which one scene stays on
// screen for too many events (a scene that can no longer be left).
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "GameSession.h"
#include "engine/app/Stage.h"
#include "services/ads/AdsStandIn.h"

namespace reliability {

struct MonkeyReport {
    int events = 0;
    std::map<std::string, int> scenes;  // scene class -> times it came on screen
    std::map<std::string, int> popups;  // popup class -> events during which it showed
    int adsClosed = 0;
    std::string stuckIn;  // the scene that could not be left, if any
    double virtualSeconds = 0;
};

// The game class of the running scene (its first child), or the engine type.
inline std::string sceneClass(engine::Driver& d) {
    engine::Scene* s = d.runningScene();
    if (!s) return "<none>";
    for (const auto& c : s->getChildren())
        if (c && c->typeName() != "Node") return c->typeName();
    return s->typeName();
}

inline MonkeyReport runMonkey(GameSession& session, int events, uint32_t seed,
                              int stuckAfter = 2500) {
    engine::Driver& d = session.driver();
    MonkeyReport r;
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    const engine::Size v = engine::Stage::instance().getVisibleSize();
    auto point = [&] {
        return engine::Vec2(float(unit(random) * v.width), float(unit(random) * v.height));
    };
    const engine::Scene* current = nullptr;
    int sameFor = 0;
    for (int i = 0; i < events; ++i) {
        const double p = unit(random);
        if (p < 0.05 && sceneClass(d) == "HomeScene") {
            // The settings panel's buttons only show once it is open: open it, then press
            // one of them, as a curious child does.
            if (engine::Node* setting = d.findByTag(HomeScene::kSettingTag)) {
                const engine::Rect b = setting->getWorldBoundingBox();
                d.tap(b.midX(), b.midY());
                session.advance(0.5);
            }
            const int tags[] = {HomeScene::kLanguageTag, HomeScene::kInfoTag, HomeScene::kShareTag,
                                HomeScene::kVolumeTag};
            if (engine::Node* button = d.findByTag(tags[size_t(unit(random) * 4) % 4])) {
                const engine::Rect b = button->getWorldBoundingBox();
                d.tap(b.midX(), b.midY());
            }
        } else if (p < 0.35) {
            d.tap(point());
        } else if (p < 0.62) {
            // A child taps things rather than empty space: the centre of something drawn.
            std::vector<engine::Node*> things = d.findAll([&](engine::Node* n) {
                if (!n->isVisible() || n->getContentSize().width <= 0) return false;
                const engine::Rect b = n->getWorldBoundingBox();
                return b.size.width < v.width * 0.8f && b.midX() > 0 && b.midX() < v.width &&
                       b.midY() > 0 && b.midY() < v.height;
            });
            if (things.empty()) {
                d.tap(point());
            } else {
                const engine::Rect b =
                    things[size_t(unit(random) * double(things.size())) % things.size()]
                        ->getWorldBoundingBox();
                d.tap(b.midX(), b.midY());
            }
        } else if (p < 0.80) {
            d.drag(point(), point(), 0.05 + 0.4 * unit(random));
        } else if (p < 0.88) {
            d.pressKey(engine::KeyCode::Back);
        } else if (p < 0.90) {
            d.appEvent(engine::Driver::AppEvent::Background);
            session.advance(0.1);
            d.appEvent(engine::Driver::AppEvent::Foreground);
        } else if (p < 0.93) {
            // Two fingers at once: a second touch while the first is down.
            const engine::Vec2 a = point(), b = point();
            d.touch(engine::TouchPhase::Began, a, 0);
            d.touch(engine::TouchPhase::Began, b, 1);
            session.advance(0.04);
            d.touch(engine::TouchPhase::Ended, b, 1);
            d.touch(engine::TouchPhase::Cancelled, a, 0);
        } else {
            session.advance(0.2 + 2.0 * unit(random));
        }
        session.advance(0.04);
        if (::services::ads::isAdShowing() && unit(random) < 0.3 &&
            ::services::ads::closeShowingAd())
            ++r.adsClosed;

        engine::Scene* now = d.runningScene();
        if (now != current) {
            current = now;
            sameFor = 0;
            ++r.scenes[sceneClass(d)];
        } else if (++sameFor > stuckAfter && !::services::ads::isAdShowing()) {
            r.stuckIn = sceneClass(d);
            r.events = i + 1;
            r.virtualSeconds = d.time();
            return r;
        }
        for (const char* popup : {"ParentGate", "InfoHome", "LanguageChoose", "MoreGamePanel"})
            if (!d.findAll([popup](engine::Node* n) { return n->typeName() == popup; }).empty())
                ++r.popups[popup];
    }
    r.events = events;
    r.virtualSeconds = d.time();
    return r;
}

inline void printReport(const MonkeyReport& r) {
    std::printf("monkey: %d events, %.0f virtual s, %d ads closed%s%s\n", r.events,
                r.virtualSeconds, r.adsClosed, r.stuckIn.empty() ? "" : ", stuck in ",
                r.stuckIn.c_str());
    for (const auto& [name, n] : r.scenes) std::printf("  scene %-18s %d\n", name.c_str(), n);
    for (const auto& [name, n] : r.popups)
        std::printf("  popup %-18s %d events\n", name.c_str(), n);
}

}  // namespace reliability
