// The puzzle on the three screen shapes the game is made for: everything the child needs stays
// on screen, and a picture of each stage of play is written for a person to look at
// (<build>/easy-shots/).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "EasyFixture.h"

using namespace engine;
using easytest::EasyTest;

namespace {

struct Screen {
    int width, height;
};
const Screen kScreens[] = {{1334, 616}, {1334, 750}, {1334, 1000}};

bool inside(const Rect& r, float W, float H) {
    return r.minX() >= 0 && r.minY() >= 0 && r.maxX() <= W && r.maxY() <= H;
}

std::string shotPath(const Screen& s, const std::string& stage) {
    std::string dir = std::string(AP_BINARY_DIR) + "/easy-shots";
    std::filesystem::create_directories(dir);
    return dir + "/" + stage + "_" + std::to_string(s.width) + "x" + std::to_string(s.height) +
           ".png";
}

}  // namespace

TEST_F(EasyTest, EveryStageFitsTheScreenAndIsPictured) {
    for (const Screen& screen : kScreens) {
        SCOPED_TRACE(std::to_string(screen.width) + "x" + std::to_string(screen.height));
        makeDriver(screen.width, screen.height);
        EasyMode* easy = start();
        ASSERT_NE(easy, nullptr);
        const float W = easy->getContentSize().width, H = easy->getContentSize().height;
        driver->advance(2.0);

        // A fresh puzzle: the column of slots at the left edge, the shadow right of centre.
        for (const auto& slot : easy->getSlots()) {
            EXPECT_TRUE(inside(slot->getWorldBoundingBox(), W, H));
            EXPECT_LT(slot->getWorldBoundingBox().maxX(), W / 4);
        }
        for (const auto& piece : easy->getPieces())
            EXPECT_TRUE(inside(piece->getWorldBoundingBox(), W, H));
        EXPECT_GT(easy->getShadow()->getPositionX(), W / 2);
        EXPECT_TRUE(inside(easy->getShadow()->getWorldBoundingBox(), W, H));
        // The home button's corner formula lets its box reach a few points past the edge.
        Rect home = easy->getHomeItem()->getWorldBoundingBox();
        EXPECT_LE(home.maxX(), W + home.size.width * 0.05f);
        EXPECT_LE(home.maxY(), H + home.size.height * 0.05f);
        EXPECT_TRUE(driver->renderPng(shotPath(screen, "1_fresh")));

        // The answer held over the shadow.
        Vec2 from = easy->getAnswer()->getPosition(), to = easy->getShadow()->getPosition();
        driver->touch(TouchPhase::Began, from);
        for (int i = 1; i <= 20; ++i) {
            driver->advance(0.02);
            driver->touch(TouchPhase::Moved, from + (to - from) * (float(i) / 20));
        }
        EXPECT_FLOAT_EQ(easy->getAnswer()->getScale(), 1.0f);
        EXPECT_TRUE(driver->renderPng(shotPath(screen, "2_held")));
        driver->touch(TouchPhase::Ended, to);

        // Placed, with the name and the bubbles.
        driver->advance(W / 220 + 0.6);
        AnimatedBitmapLabel* label = easy->getNameLabel();
        EXPECT_TRUE(label->isVisible());
        EXPECT_TRUE(inside(label->getWorldBoundingBox(), W, H));
        EXPECT_GT(label->getWorldBoundingBox().size.height, 30);
        EXPECT_FALSE(label->getWorldBoundingBox().intersectsRect(
            easy->getHomeItem()->getWorldBoundingBox()));
        EXPECT_TRUE(inside(easy->getAnswer()->getWorldBoundingBox(), W, H));
        EXPECT_NE(easy->getCelebration(), nullptr);
        EXPECT_TRUE(driver->renderPng(shotPath(screen, "3_placed")));

        // The buttons at rest.
        driver->advance(W / 170 - W / 220 + 4.0);
        ASSERT_NE(easy->getNextButton(), nullptr);
        EXPECT_TRUE(inside(easy->getNextButton()->getWorldBoundingBox(), W, H));
        EXPECT_TRUE(inside(easy->getReplayButton()->getWorldBoundingBox(), W, H));
        EXPECT_TRUE(driver->renderPng(shotPath(screen, "4_buttons")));
    }
}
