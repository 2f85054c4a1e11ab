// The real program through the automation protocol: a puzzle whose next press is waiting for
// the interstitial's scene change must still move on when the child touches replay or a piece
// during the wait (both stop the layer's actions), and next and home must keep working after.
// Normal offline (the interstitial event comes at once) and Easy with an ad to close, at three
// screen heights.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "../support/TempDir.h"
#include "ProgramGame.h"

using e2etest::findAll;
using e2etest::picture;
using engine::Value;

namespace {

bool ofType(const Value& n, const std::string& type) {
    return n["type"].asString() == type;
}

// One puzzle run of the program, with the requests these checks need.
class Puzzle {
  public:
    Puzzle(const std::string& dataDir, const std::string& start, const std::string& size,
           const std::vector<std::string>& extra)
        : game_(arguments(dataDir, start, size, extra), dataDir + "/stderr.txt"),
          layer_(start == "normal" ? "MainScene" : "EasyMode") {}

    bool started() const { return game_.started(); }

    void wait(double seconds) { game_.advance(seconds); }
    void tapAt(const Value& node) {
        const auto [x, y] = e2etest::centre(node);
        game_.tap(x, y);
    }
    void dragTo(const Value& from, const Value& to) {
        const auto [x0, y0] = e2etest::centre(from);
        const auto [x1, y1] = e2etest::centre(to);
        game_.drag(x0, y0, x1, y1);
        wait(0.6);
    }
    bool closeAd() { return game_.ask("{\"op\":\"ad\",\"action\":\"close\"}")["ok"].asBool(); }

    // The nodes of the running scene that pass `test` (the puzzle layer's own with `inLayer`).
    std::vector<Value> nodes(const e2etest::Pred& test, bool inLayer = true) {
        const Value scene = game_.tree();
        if (!inLayer) return findAll(scene, test);
        std::vector<Value> found;
        for (const Value& root :
             findAll(scene, [this](const Value& n) { return ofType(n, layer_); }))
            for (const Value& n : findAll(root, test)) found.push_back(n);
        return found;
    }
    bool showing(const std::string& type) {
        return !nodes([&](const Value& n) { return ofType(n, type); }, false).empty();
    }
    bool changing() { return showing("TransitionScene"); }
    // The puzzle layer alone on the stage (no fade running).
    bool settled() { return showing(layer_) && !changing(); }

    // Drags every piece onto its own shadow, as a child who knows the animals does.
    void solve() {
        if (layer_ == "MainScene") {
            for (const Value& shadow : nodes([](const Value& n) {
                     return ofType(n, "Sprite") && n["visible"].asBool() &&
                            picture(n).find("_sd") != std::string::npos;
                 })) {
                // The shelf closes up after each drop: look the piece up afresh.
                std::vector<Value> piece = nodes([&](const Value& n) {
                    return ofType(n, "Sprite") &&
                           n["name"].asString() == shadow["name"].asString() &&
                           picture(n).find("_sd") == std::string::npos;
                });
                if (!piece.empty()) dragTo(piece.front(), shadow);
            }
            return;
        }
        std::vector<Value> shadow = easyShadow();
        std::vector<Value> piece = easyAnswer();
        if (!shadow.empty() && !piece.empty()) dragTo(piece.back(), shadow.front());
    }
    // Easy: the shadow (tag 199) and the pieces whose picture is the shadow's without "_sd".
    std::vector<Value> easyShadow() {
        return nodes([](const Value& n) { return ofType(n, "Sprite") && n["tag"].asInt() == 199; });
    }
    std::vector<Value> easyAnswer() {
        std::vector<Value> shadow = easyShadow();
        if (shadow.empty()) return {};
        std::string answer = picture(shadow.front());
        const size_t sd = answer.find("_sd");
        if (sd != std::string::npos) answer.erase(sd, 3);
        return nodes([&](const Value& n) { return ofType(n, "Sprite") && picture(n) == answer; });
    }
    // The next (tag 5) or replay (tag 6) button once it has glided in, or null.
    Value button(int tag, double limit = 25) {
        const std::string frame = tag == 5 ? "next_bt.png" : "replay_bt.png";
        for (double t = 0;; t += 0.5) {
            std::vector<Value> b = nodes([&](const Value& n) {
                return picture(n) == frame && n["tag"].asInt() == tag && n["visible"].asBool() &&
                       n["running"].asInt() == 0;
            });
            if (!b.empty()) return b.front();
            if (t >= limit) break;
            wait(0.5);
        }
        return Value();
    }
    Value homeButton() {
        std::vector<Value> b = nodes([](const Value& n) { return ofType(n, "MenuImageItem"); });
        return b.empty() ? Value() : b.front();
    }
    // Waits up to `limit` seconds of game time for `done`.
    bool within(double limit, const std::function<bool()>& done) {
        for (double t = 0; t < limit; t += 0.1) {
            if (done()) return true;
            wait(0.1);
        }
        return done();
    }
    // Solves the puzzle on screen, presses next and expects a new puzzle (or, with `ad`, closes
    // the interstitial that the press asks for).
    void solveAndNext() {
        ASSERT_TRUE(within(5, [this] { return settled(); })) << "no " << layer_ << " on screen";
        wait(1.0);
        solve();
        Value next = button(5);
        ASSERT_FALSE(next.isNull()) << "the solved puzzle shows no next button";
        tapAt(next);
    }

  private:
    static std::vector<std::string> arguments(const std::string& dataDir, const std::string& start,
                                              const std::string& size,
                                              const std::vector<std::string>& extra) {
        std::vector<std::string> a = {"--automation",      "--size", size,     "--seed", "7",
                                      "--start",           start,    "--data", dataDir,  "--assets",
                                      e2etest::assetsDir()};
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }
    e2etest::Game game_;
    std::string layer_;
};

// After the scene change that the touch could not cancel: the puzzle that follows still leads
// on through next, and home leads to the level selection.
void expectNextAndHomeWork(Puzzle& p) {
    p.solveAndNext();
    EXPECT_TRUE(p.within(3, [&] { return p.changing(); })) << "next did nothing";
    p.solveAndNext();
    (void)p.within(3, [&] { return p.changing(); });
    ASSERT_TRUE(p.within(5, [&] { return p.settled(); }));
    p.wait(1.0);
    const Value home = p.homeButton();
    ASSERT_FALSE(home.isNull());
    p.tapAt(home);
    EXPECT_TRUE(p.within(4, [&] { return p.showing("SelectionScene"); })) << "home did nothing";
}

class PendingSceneChange : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        if (access(e2etest::kProgram.c_str(), X_OK) != 0) GTEST_SKIP() << "program not built";
        if (access((std::string(AP_BINARY_DIR) + "/assets/Home/spriteGroup.plist").c_str(), R_OK) !=
            0)
            GTEST_SKIP() << "assets not generated";
    }
    testsupport::TempDir data;
};

TEST_P(PendingSceneChange, NormalOfflineReplayDuringTheWaitStillMovesOn) {
    Puzzle p(data.path(), "normal", GetParam(), {"--offline"});
    ASSERT_TRUE(p.started());
    // The first two next presses change the puzzle at once; the third asks for an interstitial,
    // which offline answers at once, and the new puzzle is due 0.6 s later.
    for (int press = 1; press <= 2; ++press) {
        p.solveAndNext();
        ASSERT_TRUE(p.within(3, [&] { return p.changing(); })) << "next " << press;
    }
    p.solveAndNext();
    p.wait(0.3);
    Value replay = p.button(6, 0);
    ASSERT_FALSE(replay.isNull()) << "replay gone before the change was due";
    p.tapAt(replay);  // stops the layer's actions
    EXPECT_TRUE(p.within(2, [&] { return p.button(5, 0).isNull() && p.settled(); }));
    // Without the change the replayed puzzle stays, and after solving it again next and home
    // are dead for good.
    expectNextAndHomeWork(p);
}

TEST_P(PendingSceneChange, EasyAdPieceTouchDuringTheWaitStillMovesOn) {
    Puzzle p(data.path(), "easy", GetParam(), {"--ads", "fill"});
    ASSERT_TRUE(p.started());
    for (int press = 1; press <= 3; ++press) {
        p.solveAndNext();
        ASSERT_TRUE(p.within(3, [&] { return p.changing(); })) << "next " << press;
    }
    // The fourth press shows an interstitial; the child closes it, taps replay and touches a
    // piece 0.45 s later, while the new puzzle is still 0.15 s away.
    p.solveAndNext();
    ASSERT_TRUE(p.within(5, [&] { return p.closeAd(); })) << "no interstitial to close";
    Value replay = p.button(6, 0);
    ASSERT_FALSE(replay.isNull());
    p.tapAt(replay);
    p.wait(0.43);
    std::vector<Value> pieces = p.easyAnswer();
    ASSERT_FALSE(pieces.empty()) << "no piece to touch";
    p.tapAt(pieces.back());  // stops the layer's actions
    expectNextAndHomeWork(p);
}

INSTANTIATE_TEST_SUITE_P(Screens, PendingSceneChange,
                         ::testing::Values("1334x616", "1334x750", "1334x1000"));

}  // namespace
