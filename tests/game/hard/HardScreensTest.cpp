#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "HardFixture.h"
#include "engine/app/Stage.h"
#include "engine/ui/ImageButton.h"
#include "engine/ui/Menu.h"

using namespace engine;
using hardtest::HardFixture;
using hardtest::Mode;

namespace {

bool inside(const Rect& outer, const Rect& r) {
    return r.minX() >= outer.minX() && r.maxX() <= outer.maxX() && r.minY() >= outer.minY() &&
           r.maxY() <= outer.maxY();
}

const int kHeights[] = {616, 750, 1000};

class HardScreensTest : public HardFixture {};

// Share of a piece's box that no piece drawn above it covers (touches there reach it).
float uncoveredShare(HardMode* layer, size_t index) {
    const auto& children = layer->getPictureNode()->getChildren();
    auto drawIndex = [&](Node* n) {
        return std::find_if(children.begin(), children.end(),
                            [n](const RefPtr<Node>& c) { return c.get() == n; }) -
               children.begin();
    };
    Sprite* piece = layer->getPieces()[index].get();
    const Rect box = piece->getWorldBoundingBox();
    int free = 0, all = 0;
    for (int gx = 0; gx < 20; ++gx) {
        for (int gy = 0; gy < 20; ++gy) {
            Vec2 p(box.minX() + box.size.width * (gx + 0.5f) / 20,
                   box.minY() + box.size.height * (gy + 0.5f) / 20);
            ++all;
            bool covered = false;
            for (const auto& other : layer->getPieces())
                if (other.get() != piece && drawIndex(other.get()) > drawIndex(piece) &&
                    other->getWorldBoundingBox().containsPoint(p))
                    covered = true;
            if (!covered) ++free;
        }
    }
    return float(free) / float(all);
}

}  // namespace

// Every scattered piece of every animal lies on the screen and keeps a good part of itself
// free of the pieces above it, and no piece sits on the middle of the home or list button,
// on the three screen shapes.
TEST_F(HardScreensTest, ScatteredPiecesAreOnScreenAndReachable) {
    for (int h : kHeights) {
        startDriver(hardtest::generatedAssets(), 1334, h);
        const Size vs = Stage::instance().getVisibleSize();
        const Rect screen(0, 0, vs.width, vs.height);
        for (int subject = 0; subject < 36; ++subject) {
            SCOPED_TRACE(std::to_string(h) + " " + HardMode::assetNameList()[subject]);
            HardMode* layer = open(subject);
            ASSERT_NE(layer, nullptr);
            ASSERT_GE(layer->getPieces().size(), 4u);
            ASSERT_LE(layer->getPieces().size(), 7u);
            driver->advance(2.4);
            const Vec2 home = layer->getHomeItem()->getPosition();
            const Vec2 list = layer->getListButton()->getPosition();
            for (size_t i = 0; i < layer->getPieces().size(); ++i) {
                Sprite* piece = layer->getPieces()[i].get();
                const Rect box = piece->getWorldBoundingBox();
                EXPECT_TRUE(inside(screen, box)) << "piece " << piece->getTag();
                EXPECT_FALSE(box.containsPoint(home)) << "piece " << piece->getTag();
                EXPECT_FALSE(box.containsPoint(list)) << "piece " << piece->getTag();
                EXPECT_GE(uncoveredShare(layer, i), 0.25f) << "piece " << piece->getTag();
            }
        }
    }
}

// Pictures of the puzzle for looking at: start, scattered, a piece held over its place, the
// finished picture with the eggs, the buttons; Hard and Hardest on three screen shapes.
TEST_F(HardScreensTest, Screenshots) {
    const std::string dir = std::string(AP_BINARY_DIR) + "/shots/hard";
    std::filesystem::create_directories(dir);
    for (Mode mode : {Mode::Hard, Mode::Hardest}) {
        for (int h : kHeights) {
            const std::string prefix =
                dir + "/" + (mode == Mode::Hard ? "hard" : "hardest") + "_" + std::to_string(h);
            startDriver(hardtest::generatedAssets(), 1334, h);
            HardMode* layer = open(mode == Mode::Hard ? 17 : 20, mode);
            ASSERT_NE(layer, nullptr);
            driver->advance(1.0);
            EXPECT_TRUE(driver->renderPng(prefix + "_1_start.png"));
            driver->advance(3.2);
            EXPECT_TRUE(driver->renderPng(prefix + "_2_scattered.png"));

            // Hold piece 1 just short of its place.
            Vec2 from = layer->scatterWorldPosition(1);
            Vec2 to = layer->homeWorldPosition(1) + Vec2(14, -10);
            driver->touch(TouchPhase::Began, from);
            for (int f = 1; f <= 10; ++f) {
                driver->advance(0.02);
                driver->touch(TouchPhase::Moved, from + (to - from) * (f / 10.0f));
            }
            driver->advance(0.02);
            EXPECT_TRUE(driver->renderPng(prefix + "_3_held.png"));
            driver->touch(TouchPhase::Ended, to);
            driver->advance(0.55);

            while (!layer->getPieces().empty()) {
                placeFirst(layer);
                driver->advance(0.55);
            }
            driver->advance(1.8);
            EXPECT_TRUE(layer->isWon());
            EXPECT_TRUE(driver->renderPng(prefix + "_4_eggs.png"));
            driver->advance(11.0);
            ASSERT_NE(layer->getNextButton(), nullptr);
            EXPECT_TRUE(driver->renderPng(prefix + "_5_buttons.png"));
        }
    }
}
