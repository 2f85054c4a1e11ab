// Pictures of the Normal puzzle at the three screen shapes, for looking at: a fresh puzzle, a
// piece held over its shadow, the names after the win, the egg celebration and the buttons.
// Written to <build>/screens/.
#include <gtest/gtest.h>

#include <filesystem>

#include "NormalFixture.h"

using namespace engine;
using normaltest::NormalFixture;

namespace {

class NormalScreens : public NormalFixture, public ::testing::WithParamInterface<int> {
  protected:
    void shoot(const std::string& what) {
        const std::string dir = std::string(AP_BINARY_DIR) + "/screens";
        std::filesystem::create_directories(dir);
        const std::string path =
            dir + "/normal_1334x" + std::to_string(GetParam()) + "_" + what + ".png";
        ASSERT_TRUE(driver->renderPng(path)) << path;
        EXPECT_GT(std::filesystem::file_size(path), 1000u);
    }
};

TEST_P(NormalScreens, EveryStage) {
    MainScene* s = start(1334, GetParam());
    advance(1.0);
    shoot("fresh");

    Sprite* piece = s->getPieces()[1].get();
    const Vec2 from = piece->getPosition();
    const Vec2 to = s->getShadows()[1]->getPosition() + Vec2(20, -15);
    driver->touch(TouchPhase::Began, from);
    frame();
    driver->touch(TouchPhase::Moved, to);
    frame();
    shoot("held");
    driver->touch(TouchPhase::Ended, to);
    advance(0.8);

    // The win puts every piece back on the list, so count placements instead.
    for (int tries = 0; tries < 3 && s->getPlacedCount() < 3; ++tries) placeNext(s);
    ASSERT_EQ(s->getPlacedCount(), 3);
    advance(0.2);
    ASSERT_TRUE(s->isWon());
    shoot("names");
    advance(3.5);
    shoot("eggs");
    advance(13);
    ASSERT_NE(s->getNextButton(), nullptr);
    shoot("buttons");
}

INSTANTIATE_TEST_SUITE_P(Heights, NormalScreens, ::testing::Values(616, 750, 1000));

}  // namespace
