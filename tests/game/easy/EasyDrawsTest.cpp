/*
 * Starts six puzzles inside one virtual second, records both decoys and the name's animation for
 * each, and checks that the six draws differ pairwise, that seed 3 repeats them exactly and that
 * seed 4 does not.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "EasyFixture.h"
#include "engine/base/Platform.h"

using easytest::EasyTest;

namespace {

TEST_F(EasyTest, PuzzlesStartedInOneSecondDrawAfreshAndOneSeedDrawsThemAgain) {
    // Six puzzles at one virtual time: chance reseeded from the clock's second would give
    // them all the same decoys.
    auto play = [&](uint32_t seed) {
        makeDriver(1334, 750, seed);
        const double second = std::floor(engine::platform().now());
        std::vector<std::vector<int>> draws;
        for (int k = 0; k < 6; ++k) {
            EasyMode* easy = start();
            if (!easy || easy->getUsedIndices().size() != 3) {
                ADD_FAILURE() << "puzzle " << k << " did not start with two decoys";
                break;
            }
            const std::vector<int>& used = easy->getUsedIndices();
            draws.push_back({used[1], used[2], easy->getLabelAnimation()});
        }
        // The six starts must end in the second they began in; had the clock moved on, a reseed
        // from its seconds could give different draws and go unnoticed.
        EXPECT_EQ(std::floor(engine::platform().now()), second);
        return draws;
    };
    const std::vector<std::vector<int>> first = play(3);
    ASSERT_EQ(first.size(), 6u);
    for (size_t i = 0; i < first.size(); ++i)
        for (size_t k = i + 1; k < first.size(); ++k)
            EXPECT_NE(first[i], first[k]) << "puzzles " << i << " and " << k;
    EXPECT_EQ(play(3), first);
    EXPECT_NE(play(4), first);
}

}  // namespace
