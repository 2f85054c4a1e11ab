/*
 * Checks that the shelf arrangement varies between puzzles started within one clock second, yet
 * repeats exactly when the driver is booted again with the same seed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "NormalFixture.h"
#include "engine/base/Platform.h"

using normaltest::NormalFixture;

namespace {

TEST_F(NormalFixture, PuzzlesStartedInOneSecondDrawAfreshAndOneSeedDrawsThemAgain) {
    // Twelve puzzles within one virtual second: chance reseeded from the clock's second would
    // give them all the same shelf arrangement.
    auto play = [&](uint32_t seed) {
        boot(1334, 750, {}, seed);
        const double second = std::floor(engine::platform().now());
        std::vector<int> arrangements;
        for (int k = 0; k < 12; ++k) {
            MainScene* s = run();
            if (!s) {
                ADD_FAILURE() << "puzzle " << k << " did not start";
                break;
            }
            arrangements.push_back(s->getArrangement());
        }
        // Guards the premise: had the clock crossed into another second, the draws could differ
        // for that reason alone. Each run() advances one frame of 0.02 s, so twelve puzzles take
        // about 0.24 s.
        EXPECT_EQ(std::floor(engine::platform().now()), second);
        driver.reset();
        testsupport::stopAdStandIns(driver);
        return arrangements;
    };
    const std::vector<int> first = play(3);
    ASSERT_EQ(first.size(), 12u);
    EXPECT_EQ(std::set<int>(first.begin(), first.end()).size(), 3u);
    EXPECT_EQ(play(3), first);
    EXPECT_NE(play(4), first);
}

}  // namespace
