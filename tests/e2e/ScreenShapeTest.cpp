// The screen changing shape under a running scene, through the real program: the scene keeps
// the shape it was laid out for, letterboxed and centred in the frame (nothing cut off, bands
// on the free sides), the next scene is laid out for the new shape, and a screen taller than
// wide shows the turn-the-device card in the child's language with the game paused under it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "../engine/render/RenderTestUtil.h"
#include "../support/TempDir.h"
#include "ProgramGame.h"
#include "engine/files/JsonText.h"

using engine::Value;
using engine::ValueVector;
using namespace e2etest;

namespace {

// The home scene's panel sprites.
struct HomeSceneTags {
    static constexpr int kLanguage = 7;
    static constexpr int kSetting = 12;
};

bool ready() {
    return access(e2etest::kProgram.c_str(), X_OK) == 0 &&
           access((assetsDir() + "/Home/spriteGroup.plist").c_str(), R_OK) == 0;
}

Game startAt(const std::string& size, const std::vector<std::string>& more,
             const testsupport::TempDir& data) {
    std::vector<std::string> args = {"--automation", "--size",    size,       "--seed",   "5",
                                     "--data",       data.path(), "--assets", assetsDir()};
    args.insert(args.end(), more.begin(), more.end());
    return Game(args, data.path() + "/stderr.txt");
}

std::string request(const char* op, int w, int h) {
    return std::string("{\"op\":\"") + op + "\",\"width\":" + std::to_string(w) +
           ",\"height\":" + std::to_string(h) + "}";
}

bool hasType(const Value& tree, const char* type) {
    return !findAll(tree, [type](const Value& n) { return isType(n, type); }).empty();
}

// Steps time until a scene of `type` runs with no transition (closing ads on the way).
bool waitFor(Game& game, const char* type, double limit = 30) {
    for (double t = 0; t < limit; t += 0.5) {
        const Value tree = game.tree();
        if (hasType(tree, type) && !hasType(tree, "TransitionScene")) return true;
        game.ask("{\"op\":\"ad\",\"action\":\"close\"}");
        game.advance(0.5);
    }
    return false;
}

float num(const Value& v, size_t i) {
    return v.asVector().size() > i ? v.asVector()[i].asFloat() : NAN;
}

// A design box [x, y, w, h] of the scene on show, in frame pixels [x0, y0, x1, y1) from the top
// left, through the area the program reports the scene drawn in.
struct PixelBox {
    float x0, y0, x1, y1;
};
PixelBox toPixels(const Value& box, const Value& screen) {
    const Value& drawn = screen["drawn"];
    const float sx = num(drawn, 2) / num(screen["shown"], 0);
    const float sy = num(drawn, 3) / num(screen["shown"], 1);
    const float top = num(screen["shown"], 1) - (num(box, 1) + num(box, 3));
    return {num(drawn, 0) + num(box, 0) * sx, num(drawn, 1) + top * sy,
            num(drawn, 0) + (num(box, 0) + num(box, 2)) * sx,
            num(drawn, 1) + (top + num(box, 3)) * sy};
}

// Drags every piece of the Hard or Hardest picture onto its marker.
void solveHard(Game& game) {
    const Value tree = game.tree();
    std::vector<Value> layers = findAll(tree, [](const Value& n) { return isType(n, "HardMode"); });
    ASSERT_FALSE(layers.empty());
    std::vector<Value> markers, pictures;
    for (const Value& c : layers[0]["children"].asVector()) {
        if (picture(c) == "know.png") markers.push_back(c);
        if (isType(c, "Node") && !findAll(c, [](const Value& n) {
                                      return n["name"].asString() == "silhouette";
                                  }).empty())
            pictures.push_back(c);
    }
    ASSERT_FALSE(pictures.empty());
    std::vector<Value> pieces;
    for (const Value& c : pictures[0]["children"].asVector())
        if (c["name"].asString().rfind("piece", 0) == 0) pieces.push_back(c);
    std::sort(pieces.begin(), pieces.end(),
              [](const Value& a, const Value& b) { return a["tag"].asInt() < b["tag"].asInt(); });
    ASSERT_LE(pieces.size(), markers.size());
    const ValueVector& box = pictures[0]["box"].asVector();
    for (size_t i = 0; i < pieces.size(); ++i) {
        auto [px, py] = centre(pieces[i]);
        auto [mx, my] = centre(markers[i]);
        game.drag(px, py, box[0].asFloat() + mx, box[1].asFloat() + my);
        game.advance(0.6);
    }
}

// The scene tree without what moves by itself between two looks at the same moment.
std::string treeText(const Value& tree) {
    return engine::toJson(tree);
}

struct ShapeCase {
    int width, height;
};

class LetterboxedCelebration : public ::testing::TestWithParam<ShapeCase> {};

// A Hardest celebration when the window goes 19.5:9 or 4:3: the buttons and the animal's name
// stay on the screen, the scene is drawn whole with black bands on the free sides, and the next
// scene fills the new shape.
TEST_P(LetterboxedCelebration, KeepsItsShapeUntilTheNextScene) {
    if (!ready()) GTEST_SKIP() << "program or assets not built";
    const ShapeCase c = GetParam();
    testsupport::TempDir data;
    Game game = startAt("1334x750", {"--start", "hardest"}, data);
    ASSERT_TRUE(game.started());
    ASSERT_TRUE(waitFor(game, "HardMode"));
    game.advance(6.0);  // the pieces have flown to their places
    solveHard(game);
    game.advance(1.0);
    ASSERT_TRUE(hasType(game.tree(), "BallEndGame")) << "no celebration";

    const Value screen = game.ask(request("resize", c.width, c.height));
    ASSERT_TRUE(screen["ok"].asBool()) << engine::toJson(screen);
    const Value tree = game.tree();
    // The running scene is the one laid out for 1334 x 750, drawn whole and centred.
    const PixelBox scene = toPixels(tree["box"], screen);
    EXPECT_GE(scene.x0, -0.5f);
    EXPECT_GE(scene.y0, -0.5f);
    EXPECT_LE(scene.x1, c.width + 0.5f);
    EXPECT_LE(scene.y1, c.height + 0.5f);
    EXPECT_NEAR((scene.x1 - scene.x0) / (scene.y1 - scene.y0), 1334.0f / 750, 0.01f);
    EXPECT_NEAR(scene.x0, c.width - scene.x1, 1.0f) << "centred across";
    EXPECT_NEAR(scene.y0, c.height - scene.y1, 1.0f) << "centred down";
    EXPECT_TRUE(std::fabs(scene.x1 - scene.x0 - c.width) < 1 ||
                std::fabs(scene.y1 - scene.y0 - c.height) < 1)
        << "fills the frame one way";

    // The home and list buttons and the animal's name are on the screen.
    std::vector<Value> shown = findAll(tree, [](const Value& n) {
        return (isType(n, "ImageButton") || isType(n, "MenuImageItem") ||
                isType(n, "AnimatedBitmapLabel")) &&
               n["visible"].asBool();
    });
    ASSERT_GE(shown.size(), 3u);
    for (const Value& n : shown) {
        // What lies beyond the scene's own edges would not show at its own shape either.
        const float sw = num(tree["box"], 2), sh = num(tree["box"], 3);
        const float bx0 = std::clamp(num(n["box"], 0), 0.f, sw);
        const float by0 = std::clamp(num(n["box"], 1), 0.f, sh);
        const float bx1 = std::clamp(num(n["box"], 0) + num(n["box"], 2), 0.f, sw);
        const float by1 = std::clamp(num(n["box"], 1) + num(n["box"], 3), 0.f, sh);
        EXPECT_GT((bx1 - bx0) * (by1 - by0), 0.5f * num(n["box"], 2) * num(n["box"], 3))
            << n["type"].asString() << " mostly outside its own scene";
        const PixelBox b = toPixels(
            Value(ValueVector{Value(bx0), Value(by0), Value(bx1 - bx0), Value(by1 - by0)}), screen);
        EXPECT_TRUE(b.x0 >= -0.5f && b.y0 >= -0.5f && b.x1 <= c.width + 0.5f &&
                    b.y1 <= c.height + 0.5f)
            << n["type"].asString() << " " << n["name"].asString() << " cut off at " << b.x0 << ","
            << b.y0 << " - " << b.x1 << "," << b.y1;
    }

    // The frame shows it so: lit where the scene is, black in the bands.
    const std::string shot = data.file("celebration.png");
    ASSERT_TRUE(game.ask("{\"op\":\"screenshot\",\"path\":\"" + shot + "\"}")["ok"].asBool());
    rendertest::Image im;
    ASSERT_TRUE(rendertest::loadPng(shot, im));
    ASSERT_EQ(im.width, c.width);
    ASSERT_EQ(im.height, c.height);
    int x0, y0, x1, y1;
    im.litBox(x0, y0, x1, y1, 30);
    EXPECT_NEAR(x0, scene.x0, 2);
    EXPECT_NEAR(y0, scene.y0, 2);
    EXPECT_NEAR(x1, scene.x1, 2);
    EXPECT_NEAR(y1, scene.y1, 2);

    // Home: the scene built next has the new shape and fills the frame.
    std::vector<Value> home =
        findAll(tree, [](const Value& n) { return isType(n, "ImageButton"); });
    ASSERT_FALSE(home.empty());
    for (double t = 0; t < 30 && hasType(game.tree(), "BallEndGame"); t += 0.5) game.advance(0.5);
    auto [hx, hy] = centre(home[0]);
    game.tap(hx, hy);
    game.advance(1.0);
    ASSERT_TRUE(waitFor(game, "ListAnimalScene"));
    const Value after = game.ask("{\"op\":\"screen\"}");
    const float visibleH = 1334.0f * c.height / c.width;
    EXPECT_NEAR(num(after["shown"], 1), visibleH, 0.5f);
    EXPECT_NEAR(num(game.tree()["box"], 3), visibleH, 0.5f);
    EXPECT_NEAR(num(after["drawn"], 0), 0, 0.5f);
    EXPECT_NEAR(num(after["drawn"], 2), c.width, 0.5f);
    EXPECT_NEAR(num(after["drawn"], 3), c.height, 0.5f);
    EXPECT_EQ(game.quit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Shapes, LetterboxedCelebration,
                         ::testing::Values(ShapeCase{1334, 616}, ShapeCase{1334, 1000},
                                           ShapeCase{2436, 1125}));

// Normal play turned upright: the card comes up in place of the scene, time, sounds and input
// stop under it; turned back, the puzzle goes on where it was and can be finished.
TEST(TurnCard, PausesNormalPlayAndResumesIt) {
    if (!ready()) GTEST_SKIP() << "program or assets not built";
    testsupport::TempDir data;
    Game game = startAt("1334x750", {"--start", "normal", "--lang", "en"}, data);
    ASSERT_TRUE(game.started());
    ASSERT_TRUE(waitFor(game, "MainScene"));
    game.advance(2.0);
    game.plays();
    const std::string before = treeText(game.tree());

    const Value upright = game.ask(request("resize", 750, 1334));
    ASSERT_TRUE(upright["ok"].asBool());
    EXPECT_TRUE(upright["cover"].asBool());
    // The card fills the upright screen; the scene stays laid out for its landscape shape.
    EXPECT_NEAR(num(upright["shown"], 1), 1334.0f * 1334 / 750, 0.5f);
    EXPECT_NEAR(num(upright["visible"], 1), 750, 0.5f);
    Value answer = game.ask("{\"op\":\"tree\"}");
    ASSERT_TRUE(answer.has("cover"));
    std::vector<Value> text =
        findAll(answer["cover"], [](const Value& n) { return n["name"].asString() == "turnText"; });
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(text[0]["text"].asString(), "Turn me sideways to play");
    EXPECT_FALSE(findAll(answer["cover"], [](const Value& n) {
                     return picture(n) == "Language/turn_device.png";
                 }).empty());
    bool paused = false;
    for (const Value& call : game.ask("{\"op\":\"audio\"}")["calls"].asVector())
        paused = paused || call["kind"].asString() == "pauseAll";
    EXPECT_TRUE(paused) << "sounds paused under the card";

    // Nothing moves and no touch gets through while the card is up.
    game.advance(3.0);
    std::vector<Value> pieces = findAll(answer["scene"], [](const Value& n) {
        return isType(n, "Sprite") && picture(n).find("_sd") == std::string::npos &&
               !n["name"].asString().empty();
    });
    ASSERT_FALSE(pieces.empty());
    auto [px, py] = centre(pieces[0]);
    game.tap(px, py);
    game.ask("{\"op\":\"key\",\"key\":\"back\",\"phase\":\"pressed\"}");
    game.ask("{\"op\":\"key\",\"key\":\"back\",\"phase\":\"released\"}");
    EXPECT_EQ(treeText(game.tree()), before) << "the scene moved under the card";
    EXPECT_TRUE(game.plays().empty()) << "a sound played under the card";
    // Back from the background while still upright: the card stays and the game waits.
    game.ask("{\"op\":\"app\",\"event\":\"background\"}");
    game.ask("{\"op\":\"app\",\"event\":\"foreground\"}");
    game.advance(1.0);
    EXPECT_TRUE(game.ask("{\"op\":\"screen\"}")["cover"].asBool());
    EXPECT_EQ(treeText(game.tree()), before)
        << "the foreground hook started the game under the card";

    // Landscape again: the card goes, the same scene goes on and is played to its end.
    const Value side = game.ask(request("resize", 1334, 750));
    EXPECT_FALSE(side["cover"].asBool());
    EXPECT_FALSE(game.ask("{\"op\":\"tree\"}").has("cover"));
    EXPECT_EQ(treeText(game.tree()), before) << "not where it was";
    game.advance(1.0);
    EXPECT_NE(treeText(game.tree()), before) << "still paused";
    const Value tree = game.tree();
    for (const Value& shadow : findAll(tree, [](const Value& n) {
             return isType(n, "Sprite") && picture(n).find("_sd") != std::string::npos;
         })) {
        std::vector<Value> own = findAll(game.tree(), [&](const Value& n) {
            return isType(n, "Sprite") && n["name"].asString() == shadow["name"].asString() &&
                   picture(n).find("_sd") == std::string::npos;
        });
        ASSERT_FALSE(own.empty());
        auto [ax, ay] = centre(own[0]);
        auto [sx, sy] = centre(shadow);
        game.drag(ax, ay, sx, sy);
        game.advance(0.6);
    }
    game.advance(2.0);
    EXPECT_TRUE(hasType(game.tree(), "BallEndGame")) << "the puzzle could not be finished";
    EXPECT_EQ(game.quit(), 0);
}

struct CardLanguage {
    const char* code;
    const char* table;
};

class TurnCardLanguage : public ::testing::TestWithParam<CardLanguage> {};

// Started upright: the card is up from the start in the child's language; the loading scene
// under it is laid out for a landscape screen and only goes on once the device is turned.
TEST_P(TurnCardLanguage, StartedUprightWaitsForLandscape) {
    if (!ready()) GTEST_SKIP() << "program or assets not built";
    testsupport::TempDir data;
    Game game = startAt("720x1280", {"--lang", GetParam().code}, data);
    ASSERT_TRUE(game.started());
    game.advance(5.0);
    Value answer = game.ask("{\"op\":\"tree\"}");
    ASSERT_TRUE(answer.has("cover"));
    EXPECT_TRUE(hasType(answer["scene"], "LoadScene"));
    EXPECT_NEAR(num(answer["scene"]["box"], 2) / num(answer["scene"]["box"], 3), 1334.0f / 750,
                0.01f)
        << "a scene laid out for an upright screen";
    std::ifstream in(assetsDir() + "/Language/" + GetParam().table + ".json");
    std::ostringstream file;
    file << in.rdbuf();
    const std::string bytes = file.str();
    const Value table = engine::Files::valueFromJson(bytes, "table");
    std::vector<Value> text =
        findAll(answer["cover"], [](const Value& n) { return n["name"].asString() == "turnText"; });
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(text[0]["text"].asString(), table["TURN_DEVICE"].asString());
    EXPECT_NE(text[0]["text"].asString(), "KO CO");

    game.ask(request("resize", 1334, 616));
    ASSERT_TRUE(waitFor(game, "HomeScene"));
    EXPECT_NEAR(num(game.tree()["box"], 3), 616, 0.5f) << "home laid out for the new shape";
    EXPECT_EQ(game.quit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Languages, TurnCardLanguage,
                         ::testing::Values(CardLanguage{"en", "en"}, CardLanguage{"fr", "fr"},
                                           CardLanguage{"ru", "ru"}, CardLanguage{"ja", "jp"},
                                           CardLanguage{"th", "th"}, CardLanguage{"zh", "cn"}),
                         [](const auto& c) { return std::string(c.param.code); });

}  // namespace

namespace {

// The home scene is laid out again at once for a new landscape shape, with its music going on;
// with a popup open over it, it keeps its shape like any other scene.
TEST(HomeRebuild, TheHomeSceneTakesANewShapeAtOnceUnlessAPopupIsOpen) {
    if (!ready()) GTEST_SKIP() << "program or assets not built";
    testsupport::TempDir data;
    Game game = startAt("1334x750", {"--start", "home"}, data);
    ASSERT_TRUE(game.started());
    ASSERT_TRUE(waitFor(game, "HomeScene"));
    game.advance(1.0);
    game.plays();

    const Value screen = game.ask(request("resize", 1334, 616));
    EXPECT_NEAR(num(screen["shown"], 1), 616, 0.5f) << "home kept the old shape";
    const Value tree = game.tree();
    EXPECT_TRUE(hasType(tree, "HomeScene"));
    EXPECT_NEAR(num(tree["box"], 3), 616, 0.5f);
    EXPECT_NEAR(num(screen["drawn"], 2), 1334, 0.5f);
    game.advance(1.0);
    EXPECT_TRUE(game.plays().empty()) << "the music started again";

    // The language chooser open: the home scene and its popup keep their shape.
    auto tapTag = [&](int tag) {
        std::vector<Value> found = findAll(game.tree(), [tag](const Value& n) {
            return isType(n, "Sprite") && n["tag"].asInt() == tag && n["visible"].asBool();
        });
        ASSERT_FALSE(found.empty()) << "no sprite tagged " << tag;
        auto [x, y] = centre(found[0]);
        game.tap(x, y);
        game.advance(1.0);
    };
    tapTag(HomeSceneTags::kSetting);
    tapTag(HomeSceneTags::kLanguage);
    ASSERT_TRUE(hasType(game.tree(), "LanguageChoose"));
    const Value open = game.ask(request("resize", 1334, 1000));
    EXPECT_NEAR(num(open["shown"], 1), 616, 0.5f) << "laid out again under its popup";
    EXPECT_TRUE(hasType(game.tree(), "LanguageChoose"));
    EXPECT_EQ(game.quit(), 0);
}

}  // namespace
