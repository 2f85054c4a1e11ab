// The parental gate in the real program, opened every way a child can reach it from the home
// screen: the more-games card on a fresh start, each link and share button of the information
// popup, and the more-games card again once the popup has closed. Its title is the child's
// language's every time. Three wrong answers shut it for 30 s of game time, also when it is
// opened again, and the Back key closes the gate (or any other popup of the home screen) and
// reaches nothing behind it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "../support/TempDir.h"
#include "ProgramGame.h"

using engine::Value;
using engine::ValueVector;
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

// The program on its home screen in Russian, with the more-games card and the settings panel
// at hand.
class HomeInProgram : public ::testing::Test {
  public:
    void SetUp() override {
        if (access(kProgram.c_str(), X_OK) != 0) GTEST_SKIP() << "program not built";
        auto table = engine::Files::instance().readString(assetsDir() + "/Language/ru.json");
        if (!table) GTEST_SKIP() << "assets not generated";
        words = engine::Files::valueFromJson(*table);
        game = std::make_unique<Game>(
            std::vector<std::string>{"--automation", "--seed", "4", "--lang", "ru", "--offline",
                                     "--data", data.file("data"), "--assets", assetsDir()},
            data.file("stderr.txt"));
        ASSERT_TRUE(game->started());
        game->advance(4.0);
    }
    void TearDown() override {
        if (game) {
            EXPECT_EQ(game->quit(), 0) << "the program did not run on to the end";
        }
    }
    std::vector<Value> all(const Pred& pred) { return findAll(game->tree(), pred); }
    bool showing(const char* type) {
        return !all([type](const Value& n) { return isType(n, type); }).empty();
    }
    static Pred named(const std::string& name) {
        return [name](const Value& n) { return n["name"].asString() == name; };
    }
    static Pred panelSprite(int tag) {
        return [tag](const Value& n) { return isType(n, "Sprite") && n["tag"].asInt() == tag; };
    }
    bool tap(const Pred& pred, double wait = 0.1) {
        std::vector<Value> found = all(pred);
        if (found.empty()) return false;
        auto [x, y] = centre(found.front());
        game->tap(x, y);
        game->advance(wait);
        return true;
    }
    std::string text(const char* name) {
        std::vector<Value> found = all(named(name));
        return found.empty() ? "(none)" : found.front()["text"].asString();
    }
    // A tap on the more-games card in view (the cards page on by themselves).
    bool openGate() {
        std::vector<Value> views = all([](const Value& n) { return isType(n, "PageView"); });
        if (views.empty()) return false;
        const ValueVector& view = views.front()["box"].asVector();
        std::vector<Value> cards = findAll(views.front(), [&view](const Value& n) {
            if (!isType(n, "RadioButton")) return false;
            const float x = centre(n).first;
            return x > view[0].asFloat() && x < view[0].asFloat() + view[2].asFloat();
        });
        if (cards.empty()) return false;
        auto [x, y] = centre(cards.front());
        game->tap(x, y);
        game->advance(0.1);
        return showing("ParentGate");
    }
    // Types `number` on the gate's pad.
    void type(int number) {
        for (char c : std::to_string(number))
            EXPECT_TRUE(tap(named(std::string("gateKey") + c), 0.02)) << "key " << c;
    }
    // The answer to the question on the gate ("a + b = ?"), or -1.
    int answer() {
        int a = 0, b = 0;
        if (std::sscanf(text("gateQuestion").c_str(), "%d + %d", &a, &b) != 2) return -1;
        return a + b;
    }
    bool openPanel() {
        if (!tap(panelSprite(12), 1.0)) return false;
        return true;
    }

    testsupport::TempDir data;
    Value words;
    std::unique_ptr<Game> game;
};

TEST_F(HomeInProgram, ThreeWrongAnswersShutTheGateFor30SecondsOfGameTime) {
    ASSERT_TRUE(openGate());
    for (int wrong = 1; wrong <= 3; ++wrong) {
        const int right = answer();
        ASSERT_GT(right, 0) << "question " << wrong << ": " << text("gateQuestion");
        EXPECT_EQ(std::to_string(right).size(), 4u) << "a four-digit answer";
        type(right == 9999 ? right - 1 : right + 1);
        game->advance(0.3);
        ASSERT_TRUE(showing("ParentGate")) << "the gate went after wrong answer " << wrong;
    }
    // Shut: the word to wait in the child's language over the seconds left; the keys dimmed
    // and deaf.
    const std::string wait = words["PARENT_GATE_WAIT"].asString();
    ASSERT_FALSE(wait.empty());
    EXPECT_EQ(text("gateQuestion"), wait);
    EXPECT_EQ(text("gateAnswer"), "0:30");
    for (int d = 0; d < 10; ++d) {
        std::vector<Value> key = all(named("gateKey" + std::to_string(d)));
        ASSERT_FALSE(key.empty());
        EXPECT_LT(key.front()["opacity"].asInt(), 255) << "key " << d;
    }
    type(1234);
    EXPECT_EQ(text("gateAnswer"), "0:30") << "the shut pad took a key";
    // The close key still works; opened again 10 s later the gate is still shut.
    ASSERT_TRUE(tap(named("gateClose")));
    EXPECT_FALSE(showing("ParentGate"));
    game->advance(10.0);
    ASSERT_TRUE(openGate());
    EXPECT_EQ(text("gateQuestion"), wait);
    EXPECT_EQ(text("gateAnswer"), "0:20");
    game->advance(19.0);
    EXPECT_EQ(text("gateQuestion"), wait) << "open before its 30 s";
    game->advance(1.0);
    const int right = answer();
    ASSERT_GE(right, 1000) << "no question after 30 s: " << text("gateQuestion");
    game->ask("{\"op\":\"analytics\"}");
    type(right);
    game->advance(0.3);
    EXPECT_FALSE(showing("ParentGate"));
    const ValueVector urls = game->ask("{\"op\":\"analytics\"}")["urls"].asVector();
    ASSERT_EQ(urls.size(), 1u) << "the right answer led nowhere";
    EXPECT_EQ(urls[0].asString().rfind("market://details?id=", 0), 0u) << urls[0].asString();
}

// Back while something is open over the home screen closes that (only that) and nothing
// behind it reacts: no exit hint, no "CLICK1", no quit; the home screen hears Back again once
// nothing is open.
struct BackCase {
    const char* name;
    std::function<bool(HomeInProgram&)> open;  // false when it could not be opened
    const char* closed;                        // the popup that Back closes
    const char* stays;                         // what is on screen after it ("" for home alone)
};

void PrintTo(const BackCase& c, std::ostream* os) {
    *os << c.name;
}

class BackOverAPopup : public HomeInProgram, public ::testing::WithParamInterface<BackCase> {};

TEST_P(BackOverAPopup, ClosesItAndReachesNothingBehind) {
    const BackCase& c = GetParam();
    ASSERT_TRUE(c.open(*this)) << "could not open " << c.name;
    ASSERT_TRUE(std::string(c.closed) == "settings" || showing(c.closed));
    game->logLines();
    game->backKey();
    game->advance(0.1);
    const std::vector<std::string> lines = game->logLines();
    for (const std::string& l : lines) {
        EXPECT_EQ(l.find("CLICK1"), std::string::npos) << l;
        EXPECT_EQ(l.find("CLICK2"), std::string::npos) << l;
    }
    EXPECT_TRUE(all([](const Value& n) { return picture(n) == "Home/tabExit.png"; }).empty())
        << "the exit hint came";
    game->advance(1.0);
    if (std::string(c.closed) == "settings") {
        // The panel's buttons are off the screen and its backdrop faded out.
        std::vector<Value> language = all(panelSprite(7));
        ASSERT_FALSE(language.empty());
        EXPECT_GT(centre(language.front()).first, 1334) << "the panel is still open";
        std::vector<Value> backdrop =
            all([](const Value& n) { return picture(n) == "setting_bg.png"; });
        ASSERT_FALSE(backdrop.empty());
        EXPECT_EQ(backdrop.front()["opacity"].asInt(), 0);
    } else {
        EXPECT_FALSE(showing(c.closed)) << c.closed << " still open";
    }
    EXPECT_TRUE(showing("HomeScene"));
    if (*c.stays) {
        EXPECT_TRUE(showing(c.stays)) << c.stays << " went too";
    }
    // The choice of language stayed as it was.
    EXPECT_FALSE(game->prefs().has("LANGUAGE"));

    // Nothing open any more: Back is the home screen's again.
    if (!*c.stays) {
        game->logLines();
        game->backKey();
        game->advance(0.1);
        bool hint = false;
        for (const std::string& l : game->logLines())
            hint = hint || l.find("CLICK1") != std::string::npos;
        EXPECT_TRUE(hint) << "Back no longer reaches the home screen";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Popups, BackOverAPopup,
    ::testing::Values(
        BackCase{"gate", [](HomeInProgram& h) { return h.openGate(); }, "ParentGate", ""},
        BackCase{"gateOverInformation",
                 [](HomeInProgram& h) {
                     return h.openPanel() && h.tap(HomeInProgram::panelSprite(11), 1.0) &&
                            h.tap([](const Value& n) {
                                return isType(n, "AnimatedBitmapLabel") && n["tag"].asInt() == 1;
                            }) &&
                            h.showing("ParentGate");
                 },
                 "ParentGate", "InfoHome"},
        BackCase{"settingsPanel", [](HomeInProgram& h) { return h.openPanel(); }, "settings", ""},
        BackCase{"information",
                 [](HomeInProgram& h) {
                     return h.openPanel() && h.tap(HomeInProgram::panelSprite(11), 1.0);
                 },
                 "InfoHome", ""},
        BackCase{"languageChooser",
                 [](HomeInProgram& h) {
                     return h.openPanel() && h.tap(HomeInProgram::panelSprite(7), 1.0);
                 },
                 "LanguageChoose", ""}),
    [](const auto& c) { return std::string(c.param.name); });

INSTANTIATE_TEST_SUITE_P(Screens, GateInProgram,
                         ::testing::Values("1334x616", "1334x750", "1334x1000"), [](const auto& c) {
                             std::string s = c.param;
                             return "h" + s.substr(s.find('x') + 1);
                         });

}  // namespace
