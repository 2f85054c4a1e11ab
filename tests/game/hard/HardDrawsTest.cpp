/*
 * Plays twelve Hard puzzles in a row on one driver seed and collects the label animation of each.
 * The lists of several runs are then compared: the draws must vary within one second of virtual
 * time, repeat for the same seed and differ for another.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "HardFixture.h"
#include "engine/base/Platform.h"

using hardtest::HardFixture;
using hardtest::Mode;

namespace {

TEST_F(HardFixture, PuzzlesStartedInOneSecondDrawAfreshAndOneSeedDrawsThemAgain) {
    // Twelve puzzles at one virtual time: chance reseeded from the clock's second would give
    // every name label the same animation.
    auto play = [&](uint32_t seed) {
        startDriver(hardtest::generatedAssets(), 1334, 750, seed);
        setMode(Mode::Hard);
        const double second = std::floor(engine::platform().now());
        std::vector<int> animations;
        for (int k = 0; k < 12; ++k) {
            HardMode* h = openNext();
            if (!h) {
                ADD_FAILURE() << "puzzle " << k << " did not start";
                break;
            }
            animations.push_back(h->getLabelAnimation());
        }
        EXPECT_EQ(std::floor(engine::platform().now()), second);
        return animations;
    };
    const std::vector<int> first = play(3);
    ASSERT_EQ(first.size(), 12u);
    // Two distinct values among twelve draws: a constant draw would leave one, and a value outside
    // the pair would make three.
    EXPECT_EQ(std::set<int>(first.begin(), first.end()).size(), 2u);
    EXPECT_EQ(play(3), first);
    EXPECT_NE(play(4), first);
}

}  // namespace
