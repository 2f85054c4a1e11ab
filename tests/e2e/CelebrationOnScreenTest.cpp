// The level-end celebration of the real program, as the child sees it: after a solved Easy,
// Normal or Hard puzzle its bubbles or eggs drift in, sway and rise slowly on the screen. From
// 0.8 s (the entrance is well under way) to 5 s, sampled every 0.1 s over several seeds, nearly
// every item is seen and none is thrown off to the side; rising out through the top later on is
// what they are meant to do.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "../support/TempDir.h"
#include "ProgramGame.h"
#include "PuzzleSolving.h"

using engine::Value;
using engine::ValueVector;
using namespace e2etest;

namespace {

struct ModeCase {
    const char* start;   // --start
    double untilPieces;  // seconds until the pieces can be taken
    bool (*solve)(Game&);
    bool bubbles;  // Easy's bubbles, else eggs
};

struct ShapeCase {
    int width, height;
};

void PrintTo(const ModeCase& m, std::ostream* os) {
    *os << m.start;
}
void PrintTo(const ShapeCase& s, std::ostream* os) {
    *os << s.width << "x" << s.height;
}

constexpr double kFirstSample = 0.8, kLastSample = 5.0, kStep = 0.1;
constexpr double kLeast = 0.9;

// An item of the celebration: a bubble or an egg (not an animal, a skeleton or a marker).
bool isItem(const Value& n, bool bubbles) {
    if (!isType(n, "Sprite")) return false;
    const std::string p = picture(n);
    return bubbles ? p == "Loading/bongbong.png" : p.rfind("egg", 0) == 0;
}

struct Tally {
    int samples = 0;
    int seen = 0;     // some of its picture inside the visible area
    int centred = 0;  // its middle inside the screen's width
    int celebrations = 0;
};

// One seeded run: the puzzle solved, then the celebration sampled from its creation.
void sampleOneCelebration(const ModeCase& mode, const ShapeCase& shape, int seed, Tally& tally) {
    testsupport::TempDir data;
    const std::string size = std::to_string(shape.width) + "x" + std::to_string(shape.height);
    Game game({"--automation", "--size", size, "--seed", std::to_string(seed), "--lang", "en",
               "--start", mode.start, "--data", data.file("data"), "--assets", assetsDir()},
              data.file("stderr.txt"));
    ASSERT_TRUE(game.started());
    game.advance(mode.untilPieces);
    ASSERT_TRUE(mode.solve(game)) << "no pieces to solve";
    auto celebration = [&game]() {
        std::vector<Value> found =
            findAll(game.tree(), [](const Value& n) { return isType(n, "BallEndGame"); });
        return found.empty() ? Value() : found.front();
    };
    double age = 0;
    for (double waited = 0; celebration().isNull(); waited += 0.02) {
        ASSERT_LT(waited, 20.0) << "no celebration after the puzzle";
        game.advance(0.02);
    }
    age = 0.02;  // it was built during the last frame
    ++tally.celebrations;
    const float w = float(shape.width), h = float(shape.height);
    while (age < kLastSample - 1e-6) {
        game.advance(kStep);
        age += kStep;
        if (age < kFirstSample - 1e-6) continue;
        const Value layer = celebration();
        ASSERT_FALSE(layer.isNull()) << "the celebration ended at " << age << " s";
        int items = 0;
        for (const Value& c : layer["children"].asVector()) {
            if (!isItem(c, mode.bubbles)) continue;
            ++items;
            ++tally.samples;
            const ValueVector& b = c["box"].asVector();
            ASSERT_EQ(b.size(), 4u);
            const float x0 = b[0].asFloat(), y0 = b[1].asFloat();
            const float x1 = x0 + b[2].asFloat(), y1 = y0 + b[3].asFloat();
            if (x0 < w && x1 > 0 && y0 < h && y1 > 0) ++tally.seen;
            const float x = c["x"].asFloat();
            if (x >= 0 && x <= w) ++tally.centred;
        }
        ASSERT_GE(items, 12) << "at " << age << " s";
    }
    EXPECT_EQ(game.quit(), 0);
}

class CelebrationOnScreen : public ::testing::TestWithParam<std::tuple<ModeCase, ShapeCase>> {
  protected:
    void SetUp() override {
        if (access(kProgram.c_str(), X_OK) != 0) GTEST_SKIP() << "program not built";
        if (access((assetsDir() + "/Home/spriteGroup.plist").c_str(), R_OK) != 0)
            GTEST_SKIP() << "assets not generated";
    }
};

TEST_P(CelebrationOnScreen, ItemsStayInSightFromTheirEntranceOn) {
    const auto& [mode, shape] = GetParam();
    Tally tally;
    for (int seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        sampleOneCelebration(mode, shape, seed, tally);
        if (HasFatalFailure()) return;
    }
    ASSERT_EQ(tally.celebrations, 4);
    ASSERT_GT(tally.samples, 0);
    const double seen = double(tally.seen) / tally.samples;
    const double centred = double(tally.centred) / tally.samples;
    char shown[160];
    std::snprintf(shown, sizeof shown, "%s at %dx%d: %.1f %% of %d samples seen, %.1f %% centred",
                  mode.start, shape.width, shape.height, 100 * seen, tally.samples, 100 * centred);
    EXPECT_GE(seen, kLeast) << shown;
    EXPECT_GE(centred, kLeast) << shown;
}

std::string caseName(const ::testing::TestParamInfo<std::tuple<ModeCase, ShapeCase>>& info) {
    const auto& [mode, shape] = info.param;
    return std::string(mode.start) + "_" + std::to_string(shape.width) + "x" +
           std::to_string(shape.height);
}

INSTANTIATE_TEST_SUITE_P(
    ModesAndShapes, CelebrationOnScreen,
    ::testing::Combine(::testing::Values(ModeCase{"easy", 5.0, solveEasy, true},
                                         ModeCase{"normal", 5.0, solveNormal, false},
                                         ModeCase{"hard", 8.0, solveHard, false}),
                       ::testing::Values(ShapeCase{1334, 616}, ShapeCase{1334, 750},
                                         ShapeCase{1334, 1000})),
    caseName);

}  // namespace
