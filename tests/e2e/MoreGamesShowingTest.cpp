// The more-games panel of the real program counts a page when the child sees it: once the home
// scene is on the screen, after the analytics have started and the home screen is reported; a
// home scene rebuilt behind a closing popup counts nothing, and each return to the home screen
// counts its first page once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../support/TempDir.h"
#include "ProgramGame.h"

using engine::Value;
using namespace e2etest;

namespace {

class MoreGamesShowing : public ::testing::Test {
  protected:
    void SetUp() override {
        if (access(kProgram.c_str(), X_OK) != 0) GTEST_SKIP() << "program not built";
        if (access((assetsDir() + "/Home/spriteGroup.plist").c_str(), R_OK) != 0)
            GTEST_SKIP() << "assets not generated";
    }
    bool tapFirst(Game& game, const Pred& pred) {
        std::vector<Value> found = findAll(game.tree(), pred);
        if (found.empty()) return false;
        auto [x, y] = centre(found.front());
        game.tap(x, y);
        return true;
    }
    // The names of the "MGShow_" events reported since the last ask.
    static std::vector<std::string> shows(Game& game) {
        std::vector<std::string> out;
        const Value answer = game.ask("{\"op\":\"analytics\"}");
        for (const Value& e : answer["events"].asVector())
            if (e["name"].asString().rfind("MGShow_", 0) == 0) out.push_back(e["name"].asString());
        return out;
    }
    // The name on the first page's tap target.
    static std::string firstGame(Game& game) {
        std::vector<Value> found = findAll(game.tree(), [](const Value& n) {
            return isType(n, "RadioButton") && n["tag"].asInt() == 0 &&
                   !n["name"].asString().empty() && n["name"].asString() != "0";
        });
        return found.empty() ? "" : found.front()["name"].asString();
    }
    static int weight(Game& game, const std::string& name) { return game.prefs()[name].asInt(); }
    static bool on(Game& game, const char* type) {
        Value tree = game.tree();
        return !findAll(tree, [type](const Value& n) { return isType(n, type); }).empty() &&
               findAll(tree, [](const Value& n) { return isType(n, "TransitionScene"); }).empty();
    }

    testsupport::TempDir data;
};

// Index of the first line starting with `start`, or -1.
int lineIndex(const std::vector<std::string>& lines, const std::string& start) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind(start, 0) == 0) return static_cast<int>(i);
    return -1;
}

TEST_F(MoreGamesShowing, APageCountsWhenShownAfterTheAnalyticsStartedAndOncePerShowing) {
    Game game({"--automation", "--size", "1334x750", "--seed", "2", "--lang", "en", "--data",
               data.file("data"), "--assets", assetsDir()},
              data.file("stderr.txt"));
    ASSERT_TRUE(game.started());
    game.advance(5.0);
    ASSERT_TRUE(on(game, "HomeScene"));
    const std::string first = firstGame(game);
    ASSERT_FALSE(first.empty());

    // Launch: the analytics start, the home screen is reported, then the page it shows.
    const std::vector<std::string> lines = game.logLines();
    const int started = lineIndex(lines, "initFirebase");
    const int screen = lineIndex(lines, "analytics: screen HomeScreen (HomeScreenScene)");
    const int shown = lineIndex(lines, "analytics: event MGShow_" + first + " ");
    ASSERT_GE(started, 0);
    ASSERT_GE(screen, 0);
    ASSERT_GE(shown, 0) << "no MGShow_" << first;
    EXPECT_LT(started, shown) << "MGShow_" << first << " was sent before the analytics started";
    EXPECT_LT(screen, shown) << "MGShow_" << first << " was sent before the home screen report";
    EXPECT_EQ(shows(game), std::vector<std::string>{"MGShow_" + first});
    const int loaded = lineIndex(lines, "load icon: " + first + " with weigh:");
    ASSERT_GE(loaded, 0);
    const int stored = std::stoi(lines[loaded].substr(lines[loaded].rfind(':') + 1));
    EXPECT_EQ(weight(game, first), stored - 2) << "one showing costs one step";

    // The language chooser opens and closes: the home scene is built again behind it, but the
    // child has been looking at the same page all along.
    ASSERT_TRUE(tapFirst(
        game, [](const Value& n) { return isType(n, "Sprite") && n["tag"].asInt() == 12; }));
    game.advance(1.0);
    ASSERT_TRUE(tapFirst(
        game, [](const Value& n) { return isType(n, "Sprite") && n["tag"].asInt() == 7; }));
    game.advance(1.0);
    ASSERT_TRUE(
        tapFirst(game, [](const Value& n) { return picture(n) == "Language/close_bt.png"; }));
    game.advance(2.0);
    ASSERT_TRUE(on(game, "HomeScene"));
    EXPECT_TRUE(shows(game).empty()) << "the rebuilt home scene counted its page again";
    EXPECT_EQ(weight(game, first), stored - 2);

    // To the level selection and back: the home screen is shown again and so is its page.
    ASSERT_TRUE(tapFirst(game, [](const Value& n) {
        return isType(n, "ImageButton") && n["name"].asString() == "btnPlay";
    }));
    game.advance(2.0);
    ASSERT_TRUE(on(game, "SelectionScene"));
    game.logLines();
    // The selection's home button.
    ASSERT_TRUE(tapFirst(game, [](const Value& n) {
        return isType(n, "ImageButton") && n["name"].asString() == "btnPlay";
    }));
    game.advance(2.0);
    ASSERT_TRUE(on(game, "HomeScene"));
    ASSERT_EQ(firstGame(game), first) << "the weights of the generated list keep their order";
    EXPECT_EQ(shows(game), std::vector<std::string>{"MGShow_" + first});
    EXPECT_EQ(weight(game, first), stored - 4);
    const std::vector<std::string> back = game.logLines();
    const int again = lineIndex(back, "analytics: screen HomeScreen (HomeScreenScene)");
    ASSERT_GE(again, 0);
    EXPECT_LT(again, lineIndex(back, "analytics: event MGShow_" + first + " "));
    EXPECT_EQ(game.quit(), 0);
}

}  // namespace
