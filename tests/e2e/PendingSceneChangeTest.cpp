// The real program through the automation protocol: a puzzle whose next press is waiting for
// the interstitial's scene change must still move on when the child touches replay or a piece
// during the wait (both stop the layer's actions), and next and home must keep working after.
// Normal offline (the interstitial event comes at once) and Easy with an ad to close, at three
// screen heights. Then every way out of a scene that waits for its change after an interstitial
// (Normal, Easy, Hard, the animal list; home buttons, Back, the list button), with each answer
// of the ads: the scene changes once, to where the first change that started leads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "../support/TempDir.h"
#include "ProgramGame.h"

using e2etest::findAll;
using e2etest::picture;
using engine::Value;
using engine::ValueVector;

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
          layer_(layerOf(start)) {}

    // The layer type the program opens for a `--start` scene.
    static std::string layerOf(const std::string& start) {
        if (start == "normal") return "MainScene";
        if (start == "easy") return "EasyMode";
        if (start == "hard" || start == "hardest") return "HardMode";
        return "ListAnimalScene";
    }
    // From here on the nodes of `type`'s layer are searched (the list opens a puzzle).
    void follow(const std::string& type) { layer_ = type; }
    const std::string& layer() const { return layer_; }
    e2etest::Game& game() { return game_; }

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
        if (layer_ == "HardMode") {
            solveHard();
            return;
        }
        std::vector<Value> shadow = easyShadow();
        std::vector<Value> piece = easyAnswer();
        if (!shadow.empty() && !piece.empty()) dragTo(piece.back(), shadow.front());
    }
    // Hard: each piece of the picture onto the home marker ("know.png") of the same order; the
    // markers are in the picture's space.
    void solveHard() {
        wait(3.5);  // the start-up lock is over and the pieces have flown apart
        std::vector<Value> layers = nodes([](const Value& n) { return ofType(n, "HardMode"); });
        if (layers.empty()) return;
        std::vector<Value> markers, pictures;
        for (const Value& c : layers.front()["children"].asVector()) {
            if (picture(c) == "know.png") markers.push_back(c);
            if (ofType(c, "Node") && !findAll(c, [](const Value& n) {
                                          return n["name"].asString() == "silhouette";
                                      }).empty())
                pictures.push_back(c);
        }
        if (pictures.empty()) return;
        std::vector<Value> pieces;
        for (const Value& c : pictures.front()["children"].asVector())
            if (c["name"].asString().rfind("piece", 0) == 0) pieces.push_back(c);
        std::sort(pieces.begin(), pieces.end(), [](const Value& a, const Value& b) {
            return a["tag"].asInt() < b["tag"].asInt();
        });
        const ValueVector& box = pictures.front()["box"].asVector();
        for (size_t i = 0; i < pieces.size() && i < markers.size() && box.size() >= 2; ++i) {
            const auto [px, py] = e2etest::centre(pieces[i]);
            const auto [mx, my] = e2etest::centre(markers[i]);
            game_.drag(px, py, box[0].asFloat() + mx, box[1].asFloat() + my);
            wait(0.6);
        }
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

// A way out of a scene whose next press (or animal pick) waits for the interstitial's change.
struct WayOutCase {
    const char* start;     // --start: the waiting scene's mode, or "list"
    const char* wayOut;    // "home" (the home or menu button), "back", "list" (Hard's button)
    const char* ads;       // "fill" (the ad is closed around the way out), "nofill", "fail",
                           // "offline"
    const char* expected;  // the scene the child ends on
};

void PrintTo(const WayOutCase& c, std::ostream* os) {
    *os << c.start << ", " << c.wayOut << ", ads " << c.ads << " -> " << c.expected;
}

std::vector<WayOutCase> wayOutCases() {
    struct Row {
        const char* start;
        const char* wayOut;
        const char* expected;
    };
    // The home buttons of the puzzles and the list's menu button work once per scene: after
    // next (or a pick) they are ignored and the waiting change goes on. Back goes home from
    // Easy only; elsewhere it does nothing.
    const Row rows[] = {
        {"normal", "home", "MainScene"}, {"normal", "back", "MainScene"},
        {"easy", "home", "EasyMode"},    {"easy", "back", "HomeScene"},
        {"hard", "home", "HardMode"},    {"hard", "back", "HardMode"},
        {"hard", "list", "HardMode"},    {"list", "home", "HardMode"},
        {"list", "back", "HardMode"},
    };
    std::vector<WayOutCase> out;
    for (const Row& r : rows)
        for (const char* ads : {"fill", "nofill", "fail", "offline"})
            out.push_back({r.start, r.wayOut, ads, r.expected});
    return out;
}

class WayOutDuringTheWait : public ::testing::TestWithParam<WayOutCase> {
  protected:
    void SetUp() override {
        if (access(e2etest::kProgram.c_str(), X_OK) != 0) GTEST_SKIP() << "program not built";
        if (access((e2etest::assetsDir() + "/Home/spriteGroup.plist").c_str(), R_OK) != 0)
            GTEST_SKIP() << "assets not generated";
    }
    static std::vector<std::string> adsFlags(const std::string& ads) {
        if (ads == "offline") return {"--offline"};
        return {"--ads", ads};
    }
    // The scene on screen: its layer type, "(solved)" for a puzzle that shows its next button;
    // "" while a fade runs.
    static std::string state(Puzzle& p) {
        const Value tree = p.game().tree();
        if (!findAll(tree, [](const Value& n) { return ofType(n, "TransitionScene"); }).empty())
            return "";
        for (const char* type : {"HomeScene", "SelectionScene", "ListAnimalScene", "MainScene",
                                 "EasyMode", "HardMode"}) {
            std::vector<Value> layers =
                findAll(tree, [type](const Value& n) { return ofType(n, type); });
            if (layers.empty()) continue;
            const bool solved = !findAll(layers.front(), [](const Value& n) {
                                     return picture(n) == "next_bt.png" && n["tag"].asInt() == 5 &&
                                            n["visible"].asBool();
                                 }).empty();
            return std::string(type) + (solved ? " (solved)" : "");
        }
        return "?";
    }
    // Taps the first node of the followed layer that passes `test`; false when there is none.
    static bool tapFirst(Puzzle& p, const e2etest::Pred& test) {
        std::vector<Value> found = p.nodes(test);
        if (found.empty()) return false;
        p.tapAt(found.front());
        return true;
    }
    static bool named(const Value& n, const char* name) { return n["name"].asString() == name; }
    testsupport::TempDir data;
};

TEST_P(WayOutDuringTheWait, TheSceneChangesOnceToWhereTheFirstChangeLeads) {
    const WayOutCase& c = GetParam();
    const std::string start = c.start, wayOut = c.wayOut, ads = c.ads;
    Puzzle p(data.path(), start, "1334x750", adsFlags(ads));
    ASSERT_TRUE(p.started());

    // Up to the press that asks for an interstitial: the 3rd next in Normal, the 4th in Easy,
    // the 1st in Hard, the 2nd pick in the list (the 1st opens a puzzle whose list button
    // leads back).
    if (start == "list") {
        ASSERT_TRUE(p.within(6, [&] { return p.settled(); })) << "no animal list";
        p.wait(1.0);
        const auto animal = [](const Value& n) {
            return ofType(n, "RadioButton") && n["tag"].asInt() == 1;
        };
        ASSERT_TRUE(tapFirst(p, animal));
        p.follow("HardMode");
        ASSERT_TRUE(p.within(6, [&] { return p.settled(); })) << "the 1st pick opened no puzzle";
        p.wait(3.5);  // past the start-up lock
        ASSERT_TRUE(tapFirst(p, [](const Value& n) { return named(n, "btnList"); }));
        p.follow("ListAnimalScene");
        ASSERT_TRUE(p.within(6, [&] { return p.settled(); })) << "no way back to the list";
        p.wait(1.0);
        ASSERT_TRUE(tapFirst(p, animal));
    } else {
        const int presses = start == "normal" ? 3 : start == "easy" ? 4 : 1;
        for (int press = 1; press < presses; ++press) {
            p.solveAndNext();
            ASSERT_TRUE(p.within(3, [&] { return p.changing(); })) << "next " << press;
        }
        p.solveAndNext();
    }
    const std::string waiting = state(p);
    ASSERT_FALSE(waiting.empty()) << "the press that asks for an ad changed the scene at once";

    auto takeWayOut = [&] {
        if (wayOut == "back") {
            p.game().backKey();
        } else if (wayOut == "list") {
            ASSERT_TRUE(tapFirst(p, [](const Value& n) { return named(n, "btnList"); }));
        } else if (start == "list") {
            ASSERT_TRUE(tapFirst(
                p, [](const Value& n) { return ofType(n, "ImageButton") && named(n, "btnPlay"); }));
        } else {
            const Value home = p.homeButton();
            ASSERT_FALSE(home.isNull()) << "no home button";
            p.tapAt(home);
        }
    };
    // With an ad the child takes the way out just before closing it (Back while it covers the
    // screen) or just after (the ad takes every touch); without one the change is due 0.6 s
    // (0.4 s in Hard and the list) after the press.
    if (ads == "fill") {
        if (wayOut == "back") {
            takeWayOut();
            p.wait(0.1);
            ASSERT_TRUE(p.closeAd()) << "no interstitial to close";
        } else {
            ASSERT_TRUE(p.within(2, [&] { return p.closeAd(); })) << "no interstitial to close";
            p.wait(0.1);
            takeWayOut();
        }
    } else {
        p.wait(0.1);
        takeWayOut();
    }

    std::vector<std::string> seen = {waiting};
    for (double t = 0; t < 4; t += 0.1) {
        const std::string s = state(p);
        if (!s.empty() && s != seen.back()) seen.push_back(s);
        p.wait(0.1);
    }
    const std::vector<std::string> expected = {waiting, c.expected};
    std::string shown;
    for (const std::string& s : seen) shown += (shown.empty() ? "" : " -> ") + s;
    EXPECT_EQ(seen, expected) << "scenes shown: " << shown;
}

INSTANTIATE_TEST_SUITE_P(Table, WayOutDuringTheWait, ::testing::ValuesIn(wayOutCases()),
                         [](const ::testing::TestParamInfo<WayOutCase>& c) {
                             return std::string(c.param.start) + "_" + c.param.wayOut + "_" +
                                    c.param.ads;
                         });

}  // namespace
