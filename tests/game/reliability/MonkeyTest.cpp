// The monkey run: from launch, random input over every scene the game reaches, popups and the
// parental gate included. No crash (run under the address sanitizer for the full check), no
// scene that cannot be left (after every burst of input the way out must lead on), and the
// game reaches its menus and puzzles and wins some. AP_MONKEY_EVENTS and AP_MONKEY_SEED make
// the long run (100,000 events in the README); AP_MONKEY_TRACE=1 prints every event.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Monkey.h"

namespace {

int envInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

TEST(Monkey, RandomInputFromLaunchNeverCrashesOrStrandsAScene) {
    reliability::MonkeyOptions m;
    // This seed, at these events, took the monkey into the freeze of a Normal puzzle whose
    // pending scene change a replay cancelled (within 694 events), before that was mended.
    m.events = envInt("AP_MONKEY_EVENTS", 6000);
    m.seed = uint32_t(envInt("AP_MONKEY_SEED", 8));
    reliability::SessionOptions o;
    o.seed = m.seed;
    reliability::GameSession session(o);
    ASSERT_TRUE(session.launch());
    const reliability::MonkeyReport r = reliability::runMonkey(session, m);
    reliability::printReport(r);
    EXPECT_EQ(r.stuckIn, "") << "a scene could not be left: " << r.stuckHow;
    EXPECT_EQ(r.events, m.events);
    EXPECT_GT(r.wayOutChecks, 0);
    EXPECT_GT(r.puzzlesWon, 0);
    EXPECT_GT(r.scenes.count("HomeScene"), 0u);
    EXPECT_GE(r.scenes.size(), 3u) << "random input should get past the home scene";
    // The popups and the gate were reached too, so they were tried as well.
    for (const char* popup : {"ParentGate", "LanguageChoose", "InfoHome", "MoreGamePanel"})
        EXPECT_GT(r.popups.count(popup), 0u) << popup << " never showed";
}

}  // namespace
