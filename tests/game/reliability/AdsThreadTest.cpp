// The ads stand-in on its own thread, as the SDK calls back: 200 interstitials shown from a
// puzzle scene and closed, every completion handed to the main thread. Each show is answered
// by exactly one "interstialEvent". Built with the thread sanitizer (the tsan preset) this is
// the data-race check of the hand-over.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "GameSession.h"
#include "core/GameEvents.h"
#include "engine/app/Transition.h"
#include "puzzles/MainScene.h"

using namespace engine;

namespace {

TEST(AdsThread, TwoHundredInterstitialsFromTheStandInsOwnThread) {
    const char* v = std::getenv("AP_ADS_SHOWS");
    const int shows = v && std::atoi(v) > 0 ? std::atoi(v) : 200;
    reliability::SessionOptions o;
    o.threadedAds = true;
    reliability::GameSession session(o);
    ::services::ads::setDelays({0.002, 0.004, 0.002, 0.001});
    ASSERT_TRUE(session.launch());
    Driver& d = session.driver();
    int events = 0;
    Stage::instance().getEventDispatcher().addCustomListener(kInterstialEvent,
                                                             [&](CustomEvent&) { ++events; });
    Stage::instance().replaceScene(MainScene::createScene());
    session.advance(1.0);
    FirebaseAdMobManager* ads = FirebaseAdMobManager::getInstance();
    ASSERT_NE(ads, nullptr);
    // Frames while the stand-in's thread works; its calls land in the middle of frames.
    auto until = [&](auto done) {
        for (int i = 0; i < 20000; ++i) {
            if (done()) return true;
            d.advance(0.02);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return done();
    };
    int shown = 0;
    for (int i = 0; i < shows; ++i) {
        ASSERT_TRUE(until([&] { return ads->getInterstitalAvailable(); })) << "show " << i;
        const int before = events;
        GameManager::getInstance()->showInterstial("ads_next_btn_NormalScene");
        ASSERT_TRUE(until([] { return ::services::ads::isAdShowing(); })) << "show " << i;
        ++shown;
        ASSERT_TRUE(::services::ads::closeShowingAd());
        ASSERT_TRUE(until([&] { return events > before; })) << "show " << i;
        EXPECT_EQ(events, before + 1);
    }
    EXPECT_EQ(shown, shows);
    EXPECT_EQ(events, shows);
}

}  // namespace
