// Frames of the level selection after its entrance and of every page of the animal list at
// the three screen shapes the game is laid out for, written for a person to look at. The
// checks here are the layout facts a frame must show: nothing needed is off screen.
#include <algorithm>
#include <filesystem>

#include "MenusFixture.h"
#include "engine/text/Label.h"

namespace menustest {
namespace {

struct ScreenShape {
    int w, h;
};

// Starts the game at the size of the parameter; SetUp calls start itself instead of the base
// SetUp. The helpers compare world boxes with the visible area, both in design points, not in
// pixels of the picture.
class MenuScreenshots : public MenusFixture, public ::testing::WithParamInterface<ScreenShape> {
  protected:
    void SetUp() override {
        start({GetParam().w, GetParam().h});
        dir = std::string(AP_BINARY_DIR) + "/screens/menus";
        std::filesystem::create_directories(dir);
    }
    // The size is part of the name, as in selection_1334x616.png, so the shapes do not overwrite
    // each other's pictures.
    std::string shot(const std::string& what) const {
        return dir + "/" + what + "_" + std::to_string(GetParam().w) + "x" +
               std::to_string(GetParam().h) + ".png";
    }
    // The visible area in design points.
    engine::Rect screen() const {
        engine::Size s = engine::Stage::instance().getVisibleSize();
        return engine::Rect(0, 0, s.width, s.height);
    }
    // Half a point of slack on each side keeps a box that touches the edge from failing through
    // float rounding.
    bool inside(const engine::Rect& box) const {
        engine::Rect s = screen();
        return box.minX() >= s.minX() - 0.5f && box.maxX() <= s.maxX() + 0.5f &&
               box.minY() >= s.minY() - 0.5f && box.maxY() <= s.maxY() + 0.5f;
    }
    // The overlap of box and screen divided by the area of the box: a 100 x 100 box with 20 points
    // past the left edge gives 80 * 100 / 10000 = 0.8. Width and height are tested separately,
    // because two negative overlaps would multiply to a positive one. An empty box gives 0 instead
    // of a division by zero.
    float visibleFraction(const engine::Rect& box) const {
        engine::Rect s = screen();
        float w = std::min(box.maxX(), s.maxX()) - std::max(box.minX(), s.minX());
        float h = std::min(box.maxY(), s.maxY()) - std::max(box.minY(), s.minY());
        float area = box.size.width * box.size.height;
        return w > 0 && h > 0 && area > 0 ? w * h / area : 0.f;
    }
    std::string dir;
};

TEST_P(MenuScreenshots, SelectionAfterItsEntrance) {
    SelectionScene* selection = startSelection();
    ASSERT_NE(selection, nullptr);
    // Longer than the entrance, so the boxes below are measured at their final places.
    driver->advance(2.5);
    EXPECT_TRUE(driver->renderPng(shot("selection")));

    for (engine::RadioButton* button : selection->levelButtons())
        EXPECT_TRUE(inside(button->getWorldBoundingBox())) << "level " << button->getTag();
    for (AnimatedBitmapLabel* label : selection->labels()) {
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(inside(label->getWorldBoundingBox()));
    }
    // The home button sits a little over the corner (its picture's rim) and wobbles there.
    EXPECT_GT(visibleFraction(driver->find("btnPlay")->getWorldBoundingBox()), 0.75f);
}

TEST_P(MenuScreenshots, EveryPageOfTheAnimalList) {
    ListAnimalScene* list = startList();
    ASSERT_NE(list, nullptr);
    driver->advance(0.5);
    for (int page = 0; page < 5; ++page) {
        // Page 0 is open from the start; every later page takes one tap on the arrow and 0.8 s for
        // the turn to end.
        if (page > 0) {
            driver->tap(centreOf(driver->find("spNext")));
            driver->advance(0.8);
        }
        // Stops the test if a tap did not turn the page, as the pictures and slots after it would
        // belong to another page.
        ASSERT_EQ(list->pageView()->getCurrentPageIndex(), page);
        EXPECT_TRUE(driver->renderPng(shot("list_page" + std::to_string(page))));
        for (int k = 0; k < ListAnimalScene::kButtonsPerPage; ++k) {
            // The buttons of all pages lie in one list, eight to a page: page 2, slot 3 is button
            // 2 * 8 + 3 = 19.
            engine::RadioButton* b = list->animalButtons()[size_t(page * 8 + k)];
            EXPECT_TRUE(inside(b->getWorldBoundingBox())) << "page " << page << " slot " << k;
        }
    }
    // Checked after the loop, so with the last page open.
    EXPECT_TRUE(inside(driver->find("spNext")->getWorldBoundingBox()));
    EXPECT_TRUE(inside(driver->find("spBack")->getWorldBoundingBox()));
}

TEST_P(MenuScreenshots, ParentGateOverTheList) {
    startList();
    driver->advance(0.5);
    // The callback is empty because the test only looks at the gate and never answers it.
    ASSERT_NE(ParentGate::show([] {}), nullptr);
    driver->advance(0.1);
    EXPECT_TRUE(driver->renderPng(shot("parent_gate")));
    for (int d = 0; d < 10; ++d)
        EXPECT_TRUE(inside(driver->find(ParentGate::keyName(d))->getWorldBoundingBox()));
    EXPECT_TRUE(inside(driver->find("gateClose")->getWorldBoundingBox()));
}

// One width with three heights, from about 2.17:1 through 1.78:1 to 1.33:1.
INSTANTIATE_TEST_SUITE_P(Shapes, MenuScreenshots,
                         ::testing::Values(ScreenShape{1334, 616}, ScreenShape{1334, 750},
                                           ScreenShape{1334, 1000}),
                         [](const ::testing::TestParamInfo<ScreenShape>& c) {
                             return std::to_string(c.param.w) + "x" + std::to_string(c.param.h);
                         });

// The gate's title in each language's own font: every letter is drawn (none is missing from
// the font), and three scripts are written out to look at.
class GateLanguages : public MenusFixture, public ::testing::WithParamInterface<const char*> {};

TEST_P(GateLanguages, TitleIsDrawnInTheLanguagesFont) {
    const std::string code = GetParam();
    // The language is stored before readFile runs, and the scene and gate are built after that, so
    // the title comes out in the tested language.
    driver->prefs().setString("LANGUAGE", code);
    LanguageManager::useLatinFonts();
    LanguageManager::getInstance()->readFile();
    startSelection();
    driver->advance(2.5);
    ASSERT_NE(ParentGate::show([] {}), nullptr);
    // The cast gives null for a node that is no Label, which the next check catches before the
    // title is used.
    auto* title = dynamic_cast<engine::Label*>(driver->find("gateTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_NE(title->getString(), "KO CO");
    int drawn = 0;
    // A letter counts only if it has a sprite with some width; a missing sprite or an empty one
    // does not.
    for (int i = 0; i < title->getStringLength(); ++i)
        if (engine::Sprite* l = title->getLetter(i); l && l->getContentSize().width > 0) ++drawn;
    // Spaces have nothing to draw and are taken off the expected number: 12 code points with 2
    // spaces need 10 drawn letters. Counting code points rather than bytes keeps this right for
    // scripts that need several bytes a letter.
    int spaces =
        int(std::count(title->getCodePoints().begin(), title->getCodePoints().end(), U' '));
    EXPECT_EQ(drawn, title->getStringLength() - spaces) << code;
    if (code == "th" || code == "jp" || code == "ru") {
        std::string dir = std::string(AP_BINARY_DIR) + "/screens/menus";
        std::filesystem::create_directories(dir);
        EXPECT_TRUE(driver->renderPng(dir + "/parent_gate_" + code + ".png"));
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, GateLanguages,
                         ::testing::Values("en", "nl", "ko", "pt", "ru", "es", "tr", "cn", "jp",
                                           "fr", "de", "id", "th", "vi"));

}  // namespace
}  // namespace menustest
