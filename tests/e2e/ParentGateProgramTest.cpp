// The parental gate in the real program, opened every way a child can reach it from the home
// screen: the more-games card on a fresh start, each link and share button of the information
// popup, and the more-games card again once the popup has closed. Its title is the child's
// language's every time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../support/TempDir.h"
#include "ProgramGame.h"

using engine::Value;
using namespace e2etest;

namespace {

class GateInProgram : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        if (access(kProgram.c_str(), X_OK) != 0) GTEST_SKIP() << "program not built";
        auto table = engine::Files::instance().readString(assetsDir() + "/Language/ru.json");
        if (!table) GTEST_SKIP() << "assets not generated";
        title = engine::Files::valueFromJson(*table)["PARENT_GATE"].asString();
        ASSERT_FALSE(title.empty());
    }
    bool tapNode(Game& game, const Pred& pred) {
        std::vector<Value> found = findAll(game.tree(), pred);
        if (found.empty()) return false;
        auto [x, y] = centre(found.front());
        game.tap(x, y);
        game.advance(0.1);
        return true;
    }
    // The gate's title, then the gate closed by its close key; "" when no gate came.
    std::string gateTitleThenClose(Game& game) {
        std::vector<Value> titles = findAll(
            game.tree(), [](const Value& n) { return n["name"].asString() == "gateTitle"; });
        if (titles.empty()) return "";
        EXPECT_TRUE(
            tapNode(game, [](const Value& n) { return n["name"].asString() == "gateClose"; }));
        EXPECT_TRUE(
            findAll(game.tree(), [](const Value& n) { return isType(n, "ParentGate"); }).empty());
        return titles.front()["text"].asString();
    }
    static bool firstGame(const Value& n) {
        return isType(n, "RadioButton") && n["tag"].asInt() == 0;
    }

    testsupport::TempDir data;
    std::string title;
};

TEST_P(GateInProgram, SpeaksTheChildsLanguageEveryWayItOpens) {
    Game game({"--automation", "--size", GetParam(), "--seed", "4", "--lang", "ru", "--offline",
               "--data", data.file("data"), "--assets", assetsDir()},
              data.file("stderr.txt"));
    ASSERT_TRUE(game.started());
    game.advance(4.0);

    auto inMoreGames = [](const Value& n) { return isType(n, "MoreGamePanel"); };
    auto moreGamesCard = [&](Game& g) {
        std::vector<Value> panels = findAll(g.tree(), inMoreGames);
        if (panels.empty()) return false;
        std::vector<Value> cards = findAll(panels.front(), firstGame);
        if (cards.empty()) return false;
        auto [x, y] = centre(cards.front());
        g.tap(x, y);
        g.advance(0.1);
        return true;
    };
    ASSERT_TRUE(moreGamesCard(game));
    EXPECT_EQ(gateTitleThenClose(game), title) << "more-games card on a fresh start";

    // The information popup: gear, then its button once the panel has unfolded.
    ASSERT_TRUE(tapNode(
        game, [](const Value& n) { return isType(n, "Sprite") && n["tag"].asInt() == 12; }));
    game.advance(1.0);
    ASSERT_TRUE(tapNode(
        game, [](const Value& n) { return isType(n, "Sprite") && n["tag"].asInt() == 11; }));
    game.advance(1.0);
    ASSERT_FALSE(
        findAll(game.tree(), [](const Value& n) { return isType(n, "InfoHome"); }).empty());
    for (int tag : {1, 2, 3, 4}) {
        ASSERT_TRUE(tapNode(game,
                            [tag](const Value& n) {
                                return isType(n, "AnimatedBitmapLabel") && n["tag"].asInt() == tag;
                            }))
            << "link " << tag;
        EXPECT_EQ(gateTitleThenClose(game), title) << "information link " << tag;
    }
    // The popup's only image buttons are its two share buttons.
    std::vector<Value> popups =
        findAll(game.tree(), [](const Value& n) { return isType(n, "InfoHome"); });
    ASSERT_FALSE(popups.empty());
    std::vector<Value> shares =
        findAll(popups.front(), [](const Value& n) { return isType(n, "ImageButton"); });
    ASSERT_EQ(shares.size(), 2u);
    for (const Value& share : shares) {
        auto [x, y] = centre(share);
        game.tap(x, y);
        game.advance(0.1);
        EXPECT_EQ(gateTitleThenClose(game), title) << "share button";
    }

    // A tap beside the popup closes it into a new home scene.
    game.tap(5, 5);
    game.advance(2.0);
    ASSERT_TRUE(findAll(game.tree(), [](const Value& n) { return isType(n, "InfoHome"); }).empty());
    ASSERT_TRUE(moreGamesCard(game));
    EXPECT_EQ(gateTitleThenClose(game), title) << "more-games card after the popup";
    EXPECT_EQ(game.quit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Screens, GateInProgram,
                         ::testing::Values("1334x616", "1334x750", "1334x1000"),
                         [](const auto& info) {
                             std::string s = info.param;
                             return "h" + s.substr(s.find('x') + 1);
                         });

}  // namespace
