// The whole game from launch through the automation protocol: loading, home, the level
// selection, one puzzle of each difficulty played to its buttons and back home, in English and
// in one language of each other script, with the spoken names from that language's folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../support/TempDir.h"
#include "ProgramGame.h"
#include "PuzzleSolving.h"

using engine::Value;
using engine::ValueVector;
using namespace e2etest;

namespace {

// The program in one system language, answering one JSON line per request.
Game startGame(const std::string& lang, const std::string& dataDir) {
    return Game({"--automation", "--size", "1334x750", "--lang", lang, "--seed", "3", "--data",
                 dataDir, "--assets", assetsDir()},
                dataDir + "/stderr.txt");
}

class Flow {
  public:
    Flow(Game& g, std::string language) : game(g), lang(std::move(language)) {}

    // Waits (closing any interstitial at a pacing point) until a scene of `type` runs alone.
    bool waitFor(const char* type, double limit = 40) {
        for (double t = 0; t < limit; t += 0.5) {
            Value tree = game.tree();
            const bool there =
                !findAll(tree, [type](const Value& n) { return isType(n, type); }).empty();
            const bool moving =
                !findAll(tree, [](const Value& n) { return isType(n, "TransitionScene"); }).empty();
            if (there && !moving) return true;
            game.ask("{\"op\":\"ad\",\"action\":\"close\"}");
            game.advance(0.5);
        }
        std::string shown;
        for (const Value& n : findAll(game.tree(), [](const Value& n) {
                 const std::string t = n["type"].asString();
                 return t.find("Scene") != std::string::npos || t.find("Mode") != std::string::npos;
             }))
            shown += n["type"].asString() + " ";
        ADD_FAILURE() << lang << ": no " << type << " (showing " << shown << ")";
        return false;
    }
    bool tapFirst(const Pred& pred) {
        std::vector<Value> found = findAll(game.tree(), pred);
        if (found.empty()) return false;
        auto [x, y] = centre(found.front());
        game.tap(x, y);
        return true;
    }
    static Pred named(const char* type, const char* name) {
        return [type, name](const Value& n) {
            return isType(n, type) && n["name"].asString() == name;
        };
    }
    static Pred tagged(const char* type, int tag) {
        return [type, tag](const Value& n) { return isType(n, type) && n["tag"].asInt() == tag; };
    }
    bool homeToLevel(int level) {
        if (!waitFor("HomeScene")) return false;
        EXPECT_TRUE(tapFirst(named("ImageButton", "btnPlay")));
        game.advance(1.5);
        if (!waitFor("SelectionScene")) return false;
        game.advance(2.0);
        EXPECT_TRUE(tapFirst(tagged("RadioButton", level)));
        game.advance(2.0);
        return true;
    }
    // Next (tag 5) and replay (tag 6) inside the puzzle's own layer.
    bool waitForButtons(const char* scene) {
        for (double t = 0; t < 30; t += 0.5) {
            std::vector<Value> roots =
                findAll(game.tree(), [scene](const Value& n) { return isType(n, scene); });
            if (!roots.empty()) {
                auto button = [&](int tag) {
                    return !findAll(roots.front(), [tag](const Value& n) {
                                return n["tag"].asInt() == tag && n["visible"].asBool() &&
                                       !isType(n, "RadioButton");
                            }).empty();
                };
                if (button(5) && button(6)) return true;
            }
            game.advance(0.5);
        }
        ADD_FAILURE() << lang << ": " << scene << " shows no next and replay buttons";
        return false;
    }
    // From the level selection back to the home scene.
    void selectionToHome() {
        if (!waitFor("SelectionScene")) return;
        game.advance(1.0);
        EXPECT_TRUE(tapFirst(named("ImageButton", "btnPlay")));
        game.advance(1.5);
        waitFor("HomeScene");
    }
    // The spoken names played since the last ask; every one from `folder`, at least one.
    void expectSpeaker(const std::string& folder, const char* puzzle) {
        int spoken = 0;
        for (const std::string& f : game.plays()) {
            if (f.rfind("Music/Speaker/", 0) != 0) continue;
            ++spoken;
            EXPECT_EQ(f.rfind(folder + "/", 0), 0u) << lang << " " << puzzle << ": " << f;
        }
        EXPECT_GT(spoken, 0) << lang << " " << puzzle << ": no spoken name";
    }

    Game& game;
    std::string lang;
};

struct LanguageCase {
    const char* systemCode;
    const char* folder;
};

class HomeFlow : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(HomeFlow, EveryDifficultyFromLaunchToItsButtonsAndBackHome) {
    if (access(e2etest::kProgram.c_str(), X_OK) != 0) GTEST_SKIP() << "program not built";
    if (access((assetsDir() + "/Home/spriteGroup.plist").c_str(), R_OK) != 0)
        GTEST_SKIP() << "assets not generated";
    testsupport::TempDir data;
    Game game = startGame(GetParam().systemCode, data.path());
    ASSERT_TRUE(game.started());
    Flow flow(game, GetParam().systemCode);
    const std::string folder = GetParam().folder;
    game.advance(4.0);

    // Easy: the piece whose picture matches the shadow goes onto it; Back goes home.
    ASSERT_TRUE(flow.homeToLevel(0));
    ASSERT_TRUE(flow.waitFor("EasyMode"));
    game.advance(1.0);
    game.plays();
    ASSERT_TRUE(solveEasy(game));
    ASSERT_TRUE(flow.waitForButtons("EasyMode"));
    game.advance(8.0);
    flow.expectSpeaker(folder, "easy");
    game.backKey();
    game.advance(2.0);

    // Normal: each animal onto the shadow of its name; the home button leads to the selection.
    ASSERT_TRUE(flow.homeToLevel(1));
    ASSERT_TRUE(flow.waitFor("MainScene"));
    game.advance(1.0);
    game.plays();
    ASSERT_TRUE(solveNormal(game));
    ASSERT_TRUE(flow.waitForButtons("MainScene"));
    game.advance(8.0);
    // Here too the eggs may float over the home button and take the tap.
    for (double t = 0; t < 30; t += 0.5) {
        if (findAll(game.tree(), [](const Value& n) { return isType(n, "BallEndGame"); }).empty())
            break;
        game.advance(0.5);
    }
    flow.expectSpeaker(folder, "normal");
    EXPECT_TRUE(flow.tapFirst([](const Value& n) { return isType(n, "MenuImageItem"); }));
    game.advance(2.0);
    flow.selectionToHome();

    // Hard and Hardest: an animal from the list; each piece onto its home marker.
    for (int level : {2, 3}) {
        const char* puzzle = level == 2 ? "hard" : "hardest";
        ASSERT_TRUE(flow.homeToLevel(level));
        ASSERT_TRUE(flow.waitFor("ListAnimalScene"));
        game.advance(2.0);
        EXPECT_TRUE(flow.tapFirst(Flow::tagged("RadioButton", 1)));
        game.advance(2.0);
        ASSERT_TRUE(flow.waitFor("HardMode"));
        game.advance(4.0);  // the pieces have flown to their places
        game.plays();
        ASSERT_TRUE(solveHard(game));
        ASSERT_TRUE(flow.waitForButtons("HardMode"));
        // The eggs float over the home button until the celebration ends.
        for (double t = 0; t < 30; t += 0.5) {
            if (findAll(game.tree(), [](const Value& n) {
                    return isType(n, "BallEndGame");
                }).empty())
                break;
            game.advance(0.5);
        }
        flow.expectSpeaker(folder, puzzle);
        EXPECT_TRUE(flow.tapFirst([](const Value& n) { return isType(n, "MenuImageItem"); }));
        game.advance(2.0);
        flow.selectionToHome();
    }
}

// English, Cyrillic, Japanese, Korean, Chinese and Thai, as the system reports them.
INSTANTIATE_TEST_SUITE_P(Languages, HomeFlow,
                         ::testing::Values(LanguageCase{"en", "Music/Speaker/english"},
                                           LanguageCase{"ru", "Music/Speaker/russian"},
                                           LanguageCase{"ja", "Music/Speaker/japan"},
                                           LanguageCase{"ko", "Music/Speaker/korea"},
                                           LanguageCase{"zh", "Music/Speaker/china"},
                                           LanguageCase{"th", "Music/Speaker/thai"}));

}  // namespace
