/*
 * Covers the language popup: which entry is highlighted, what a pick changes and how closing
 * differs from picking. The stored "LANGUAGE" code decides the highlight, so tests set it before
 * open(). A pick writes that code, applies the language's voice folder and fonts through shared
 * static fields, and goes to the home scene; the close button goes there too but leaves the code
 * alone. The last fixture checks the panel scale of this popup and the information popup for
 * several screen shapes.
 */
#include <gtest/gtest.h>

#include "HomeFixtures.h"
#include "engine/storage/Preferences.h"
#include "engine/ui/ListView.h"
#include "localization/LanguageChoose.h"
#include "menus/HomeScene.h"
#include "publisher/InfoHome.h"

using namespace engine;

namespace {

class LanguageChooseTest : public hometest::StageTest {
  protected:
    // A scene holding the popup alone, as the home scene adds it.
    LanguageChoose* open() {
        RefPtr<Scene> scene = Scene::create();
        RefPtr<LanguageChoose> popup(new LanguageChoose());
        popup->setTag(14);
        scene->addChild(popup, 102);
        driver->runScene(scene);
        driver->advance(0.02);
        return popup.get();
    }
    // Brings a button into view and taps it.
    void pick(LanguageChoose* popup, int tag) {
        // The tag serves as the index in both the list and the button vector. The two halves line
        // up the middle of the item with the middle of the list, so the tap cannot fall on a
        // button scrolled out of view.
        popup->getList()->jumpToItem(tag, Vec2(0.5f, 0.5f), Vec2(0.5f, 0.5f));
        // Steps the stage once before the button's position is read for the tap.
        driver->advance(0.02);
        driver->tap(centre(popup->getLanguageButtons()[tag]));
        driver->advance(0.02);
    }
};

TEST_F(LanguageChooseTest, TheCurrentLanguageIsHighlightedAndScrolledIntoView) {
    driver->prefs().setString("LANGUAGE", "ko");
    LanguageChoose* popup = open();
    // Stored code "ko" belongs to button 9; the index is asserted first because it is used to
    // fetch the button below.
    ASSERT_EQ(popup->getSelectedIndex(), 9);
    RadioButton* korean = popup->getLanguageButtons()[9];
    EXPECT_TRUE(korean->isSelected());
    EXPECT_EQ(popup->getHighlight()->getParent(), korean);
    EXPECT_EQ(popup->getHighlight()->getPosition(), Vec2(300, 51.5f));
    EXPECT_EQ(popup->getLogo()->sourceName(), "Language/LogoCountry/ko.png");

    // Gives the opening scroll time to start and finish before the list's position is measured.
    driver->advance(4.5);
    EXPECT_TRUE(driver->logContains("_______________RUN_ACTION"));
    ListView* list = popup->getList();
    // Asks the list where item 9 would sit when centred, then compares within half a unit. The
    // check after it measures the same thing on screen, so an error in the list's own formula
    // would still show.
    const Vec2 wanted = list->innerPositionForItem(9, Vec2(0.5f, 0.5f), Vec2(0.5f, 0.5f));
    EXPECT_NEAR(list->getInnerContainerPosition().y, wanted.y, 0.5f);
    // The Korean button's centre is the list's centre.
    const Rect view = list->getWorldBoundingBox();
    EXPECT_NEAR(centre(korean).y, view.midY(), 1.0f);
}

TEST_F(LanguageChooseTest, DropsItsListenersAndDoesNotLetTouchesThrough) {
    LanguageChoose* popup = open();
    int behind = 0;
    RefPtr<Node> back = Node::create();
    back->setContentSize(Size(1334, 750));
    driver->runningScene()->addChild(back, 0);
    RefPtr<TouchListener> l = TouchListener::create();
    // The condition is true at each call, so this listener would claim the touch, and `behind`
    // counts the touches that reach it.
    l->onTouchBegan = [&behind](Touch&) { return ++behind > 0; };
    Stage::instance().getEventDispatcher().addListenerWithSceneGraphPriority(l, back.get());
    driver->tap(20, 20);
    EXPECT_EQ(behind, 0);
    (void)popup;
}

class SystemJapanese : public LanguageChooseTest {
  protected:
    // A derived constructor body runs after the base constructor and before SetUp, so the value is
    // in place when SetUp begins.
    SystemJapanese() { systemLanguage = "ja"; }
};

// The highlight follows the stored code alone. With none stored the popup shows no selection, no
// highlight and no logo, even though the manager still falls back to the system's Japanese.
TEST_F(SystemJapanese, WithNothingStoredNothingIsHighlighted) {
    LanguageChoose* popup = open();
    for (RadioButton* b : popup->getLanguageButtons()) EXPECT_FALSE(b->isSelected());
    EXPECT_EQ(popup->getHighlight()->getParent(), nullptr);
    EXPECT_EQ(popup->getLogo()->getTexture(), nullptr);
    // The game itself runs in Japanese all the same.
    LanguageManager::getInstance()->readFile();
    EXPECT_EQ(AudioManager::floderSound, "Music/Speaker/japan");
}

// The button to pick, the code it must store, and the voice folder and font names that must then
// be in force.
struct PickCase {
    int tag;
    const char* code;
    const char* folder;
    const char* fontColor;
    const char* fontHomeEasy;
};

class Picking : public LanguageChooseTest, public ::testing::WithParamInterface<PickCase> {};

TEST_P(Picking, StoresTheCodeAppliesTheProfileAndGoesHome) {
    const PickCase& c = GetParam();
    // Starting from Russian shows that a Latin pick brings the Latin fonts back.
    driver->prefs().setString("LANGUAGE", "ru");
    // Applies Russian right away, so its fonts are the ones in place before the pick.
    LanguageManager::getInstance()->readFile();
    LanguageChoose* popup = open();
    // Lets the opening scroll to Russian end first; still running, it could move the list away
    // from the button that pick() lines up.
    driver->advance(4.5);
    driver->audioCalls();
    pick(popup, c.tag);
    EXPECT_EQ(driver->prefs().getString("LANGUAGE"), c.code);
    EXPECT_EQ(AudioManager::floderSound, c.folder);
    EXPECT_EQ(LanguageManager::fontColor, c.fontColor);
    EXPECT_EQ(LanguageManager::fontHomeEasy, c.fontHomeEasy);
    EXPECT_EQ(plays("Music/click.mp3").size(), 1u);
    driver->advance(0.5);
    EXPECT_TRUE(driver->findAllOf<LanguageChoose>().empty());
    EXPECT_EQ(driver->findAllOf<HomeScene>().size(), 1u);
}

// Thai and Chinese bring their own fonts. English and Indonesian share the Latin ones but differ
// in voice folder, so folder and font must be chosen separately.
INSTANTIATE_TEST_SUITE_P(
    Languages, Picking,
    ::testing::Values(
        PickCase{13, "th", "Music/Speaker/thai", "font_th_color", "thHome/th_easy"},
        PickCase{0, "en", "Music/Speaker/english", "font_latin_color", "latinHome/latin_easy"},
        PickCase{10, "cn", "Music/Speaker/china", "font_cn_color", "cnHome/cn_easy"},
        PickCase{12, "id", "Music/Speaker/indo", "font_latin_color", "latinHome/latin_easy"}));

// The highlighted language is a choice like any other: a tap on it answers with the click,
// applies it again and goes home, as a tap on any other language does.
TEST_F(LanguageChooseTest, TappingTheHighlightedLanguageChoosesItAndCloses) {
    driver->prefs().setString("LANGUAGE", "ru");
    LanguageChoose* popup = open();
    driver->advance(4.5);
    // Button 6 is Russian. Tapping it is a tap on a radio button that is already selected, the
    // case in which no change of selection can be relied on.
    ASSERT_TRUE(popup->getLanguageButtons()[6]->isSelected());
    driver->audioCalls();
    // Empties the log first, so that an "applied" line written while opening cannot satisfy the
    // search below.
    driver->logLines();
    pick(popup, 6);
    EXPECT_EQ(plays("Music/click.mp3").size(), 1u);
    bool applied = false;
    for (const std::string& l : driver->logLines())
        applied = applied || l == "AudioManager::languageCurrent :ru";
    EXPECT_TRUE(applied) << "the language is applied again";
    EXPECT_EQ(AudioManager::floderSound, "Music/Speaker/russian");
    EXPECT_EQ(LanguageManager::fontColor, "font_ru_color");
    driver->advance(0.5);
    EXPECT_TRUE(driver->findAllOf<LanguageChoose>().empty());
    EXPECT_EQ(driver->findAllOf<HomeScene>().size(), 1u);
}

TEST_F(LanguageChooseTest, ClosingChangesNothing) {
    driver->prefs().setString("LANGUAGE", "fr");
    LanguageChoose* popup = open();
    driver->advance(0.5);
    driver->audioCalls();
    // Beside the list, on the panel.
    driver->tap(popup->getPanel()->convertToWorldSpace(Vec2(880, 300)));
    driver->advance(0.02);
    EXPECT_TRUE(plays("Music/click.mp3").empty()) << "a tap on the panel is not the close button";

    // The button is found by its picture among the panel's children. The null check below ends the
    // test if the picture is renamed.
    Sprite* close = nullptr;
    for (const RefPtr<Node>& n : popup->getPanel()->getChildren()) {
        auto* s = dynamic_cast<Sprite*>(n.get());
        if (s && s->sourceName() == "Language/close_bt.png") close = s;
    }
    ASSERT_NE(close, nullptr);
    driver->tap(centre(close));
    driver->advance(0.02);
    EXPECT_EQ(plays("Music/click.mp3").size(), 1u);
    // Closing goes home exactly as a pick does, so the stored code is what tells the two apart.
    EXPECT_EQ(driver->prefs().getString("LANGUAGE"), "fr");
    driver->advance(0.5);
    EXPECT_TRUE(driver->findAllOf<LanguageChoose>().empty());
    EXPECT_EQ(driver->findAllOf<HomeScene>().size(), 1u);
}

struct ShapeCase {
    int height;
    float scale;
};

class PanelScale : public hometest::StageTest, public ::testing::WithParamInterface<ShapeCase> {
  protected:
    // The frame height must be set before SetUp. GetParam() already works in a constructor because
    // GoogleTest sets the parameter before it builds the fixture.
    PanelScale() { frameHeight = GetParam().height; }
};

TEST_P(PanelScale, BothPopupsFollowTheScreenShape) {
    RefPtr<Scene> scene = Scene::create();
    RefPtr<LanguageChoose> language(new LanguageChoose());
    RefPtr<InfoHome> info(new InfoHome(Stage::instance().getVisibleSize()));
    scene->addChild(language);
    scene->addChild(info);
    driver->runScene(scene);
    // Read without advancing the stage, so the scale must be right as soon as the popup is built.
    // For example, 667 over a width of 1334 is 0.5 and gives 0.8, while 534 is about 0.4 and gives
    // 0.7.
    EXPECT_FLOAT_EQ(language->getPanel()->getScale(), GetParam().scale);
    EXPECT_FLOAT_EQ(info->getPopup()->getScale(), GetParam().scale);
}

// 16:9, H/W 0.5, 19.5:9 (about 0.46), H/W 0.4 and 4:3.
INSTANTIATE_TEST_SUITE_P(Shapes, PanelScale,
                         ::testing::Values(ShapeCase{750, 1.0f}, ShapeCase{667, 0.8f},
                                           ShapeCase{616, 0.8f}, ShapeCase{534, 0.7f},
                                           ShapeCase{1000, 1.0f}));

}  // namespace
