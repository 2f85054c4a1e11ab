/*
 * Builds a paged grid of animal buttons and turns a tap on one into a puzzle scene. init lays out
 * the pages from AudioManager::_listAnimal, then createControlPv opens the stored page and adds
 * the arrows. Arrows and swipes both end in _currentPage, which btnTouchEvent stores when an
 * animal is picked. A pick sets _leaving and either calls openHardMode directly or asks for an
 * interstitial, whose event reaches openHardMode through onAdmobInterstitialEvent after a short
 * wait. The picture lists at the top must match what init loads, because the texture cache
 * prepares from them.
 */
#include "menus/ListAnimalScene.h"

#include <algorithm>
#include <cstdio>

#include "app/SceneNavigator.h"
#include "audio/AudioManager.h"
#include "core/GameManager.h"
#include "core/InterstitialPacing.h"
#include "core/PreferenceKeys.h"
#include "engine/actions/Action.h"
#include "engine/app/Stage.h"
#include "engine/app/Transition.h"
#include "engine/audio/AudioPlayer.h"
#include "engine/base/Log.h"
#include "engine/scene/TextureCache.h"
#include "engine/storage/Preferences.h"
#include "engine/text/BMFont.h"
#include "engine/text/Label.h"
#include "engine/ui/ImageButton.h"
#include "localization/LanguageManager.h"
// HardMode.h keeps these types in reference-counted members: complete them first.
#include "celebration/BallEndGame.h"
#include "engine/ui/Menu.h"
#include "menus/SelectionScene.h"
#include "puzzles/HardMode.h"
#include "widgets/AnimatedBitmapLabel.h"
#include "widgets/SpriteOrEmpty.h"

using namespace engine;

namespace {

const char* const kClick = "Music/click.mp3";
const char* const kLevelKey = prefkeys::kLevel;

// Scales each axis on its own, so the picture fills w by h and may lose its proportions: 1000 x
// 500 stretched to 1500 x 1000 gets scales 1.5 and 2. An empty sprite has size 0 and keeps its
// scale, which avoids a division by zero.
void stretchTo(Sprite* s, float w, float h) {
    Size c = s->getContentSize();
    if (c.width > 0 && c.height > 0) s->setScale(w / c.width, h / c.height);
}

}  // namespace

namespace {

// The picture buttons' "Selection/b.png" is drawn from the animal sheet.
const std::vector<std::string> kListShown = {"Selection/bg.png", "Selection/bg2.png",
                                             "Home/menu.png", "Selection/hat_de.png",
                                             "Selection/next.png"};

// The coming-soon buttons and their caption's font, on the pages not shown yet.
std::vector<std::string> listHidden() {
    // Built on every call instead of kept as a constant, because the font pages depend on the
    // language chosen at that moment.
    std::vector<std::string> out = {"Selection/Comming_soon.png"};
    for (std::string& page :
         BMFont::pagePictures("fonts/NewFontEasy/" + LanguageManager::languageFontEasy() + ".fnt"))
        out.push_back(std::move(page));
    return out;
}

}  // namespace

// Visible pictures come first, then the hidden ones. A fixed picture added to init belongs in
// kListShown or listHidden, or the scenes leading here will not decode it ahead.
std::vector<std::string> ListAnimalScene::builtPictures() {
    std::vector<std::string> out = kListShown;
    for (std::string& name : listHidden()) out.push_back(std::move(name));
    return out;
}

PictureNeeds ListAnimalScene::pictureNeeds() {
    PictureNeeds needs;
    needs.firstFrame = kListShown;
    needs.builtHidden = listHidden();
    needs.sheets = {"NormalMode/Animal/Animal.plist", "NormalMode/Animal/Animal3.plist"};
    // The Hard puzzles' own sheets decode while the child picks an animal (an animal's own
    // pictures when the finger comes down on it); the menu button leads to the selection.
    if (HardMode::sheetsNeeded())
        needs.ahead = {"HardMode/animalcut2.pvr.ccz", "HardMode/animalcut3.png"};
    // Both entries are functions, called here so that their lists are current. Each returned
    // vector is a temporary that lives until its inner loop ends, so moving the strings out of it
    // is fine.
    for (auto next : {HardMode::builtPictures, SelectionScene::builtPictures})
        for (std::string& name : next()) needs.ahead.push_back(std::move(name));
    // Kept while the way into Hard is open; the level selection lets them go.
    needs.releaseOnExit = HardMode::ownSheets();
    return needs;
}

// The needs are attached before the layer is built. If either the scene or the layer fails, the
// result is null, never an empty scene, so callers have to test it.
RefPtr<Scene> ListAnimalScene::createScene() {
    RefPtr<Scene> scene = Scene::create();
    if (scene) scene->setPictureNeeds(pictureNeeds());
    RefPtr<ListAnimalScene> layer = ListAnimalScene::create();
    if (!scene || !layer) return nullptr;
    scene->addChild(layer);
    return scene;
}

// Goes by position in the animal list, not by name: 0 to 31 give 0.6, 32 to 35 give 0.5, and 36
// onwards full size. Reordering the list therefore changes which pictures get which scale.
float ListAnimalScene::pictureScale(int index) {
    if (index <= 31) return 0.6f;
    if (index <= 35) return 0.5f;
    return 1.0f;
}

// The order matters: the pages and buttons must exist before the pictures are hung on them, and
// createControlPv comes last because it reads _pages and scrolls _pageView.
bool ListAnimalScene::init() {
    if (!AdsScene::init()) return false;
    _leaving = false;
    _visibleSize = Stage::instance().getVisibleSize();
    float W = _visibleSize.width, H = _visibleSize.height;
    initAdsScene();

    RefPtr<Sprite> backdrop = fileSprite("Selection/bg.png");
    backdrop->setPosition(W / 2, H / 2);
    backdrop->setAnchorPoint(Vec2(0.5f, 0.5f));
    stretchTo(backdrop.get(), W, H);
    addChild(backdrop);
    RefPtr<Sprite> band = fileSprite("Selection/bg2.png");
    // Half its own height below the top edge, so the band's upper side touches the top of the
    // screen.
    band->setPosition(W / 2, H - band->getContentSize().height / 2);
    band->setAnchorPoint(Vec2(0.5f, 0.5f));
    addChild(band);

    RefPtr<ImageButton> menu =
        ImageButton::create("Home/menu.png", "Home/menu.png", "Home/menu.png");
    menu->setPressedActionEnabled(true);
    Size ms = menu->getContentSize();
    menu->setPosition(ms.width / 2.2f - 8, H - ms.height / 2.2f - 8);
    menu->setTouchEnabled(true);
    // Once an animal is picked, _leaving makes this button do nothing, so going back cannot
    // compete with the change to the puzzle.
    menu->addTouchEventListener([this](Ref*, Widget::TouchEventType type) {
        if (type != Widget::TouchEventType::Ended || _leaving) return;
        Audio::play(kClick, false, AudioManager::volume);
        RefPtr<Scene> next = SceneNavigator::current().create(SceneKind::Selection);
        if (next) Stage::instance().replaceScene(transition::fadeWhite(0.2f, next));
    });
    addChild(menu, 20, "btnPlay");
    // The two moves cancel out (+5, +7, then -5, -7), so the button floats without drifting
    // however long it repeats.
    menu->runAction(act::repeatForever(
        act::sequence({act::moveBy(1.3f, Vec2(5, 7)), act::moveBy(1.3f, Vec2(-5, -7))})));

    // Stopping comes first, otherwise music still playing from the previous scene would sound
    // under this loop.
    Audio::stopAll();
    Audio::play("Music/BgMusic/musicHome.mp3", true, 0.7f * AudioManager::volumeBgMusic);

    RefPtr<PageView> pageView = PageView::create();
    pageView->setTouchEnabled(true);
    pageView->setContentSize(Size(W, H));
    pageView->setPosition(W / 2, H / 2);
    pageView->setAnchorPoint(Vec2(0.5f, 0.5f));
    addChild(pageView, 1, "pageView");
    _pageView = pageView.get();
    pageView->setIndicatorEnabled(true);
    pageView->setIndicatorSpaceBetweenIndexNodes(15);
    pageView->setIndicatorIndexNodesScale(0.7f);
    pageView->setIndicatorIndexNodesTexture("Selection/hat_de.png");
    pageView->setIndicatorPosition(Vec2(W / 2, 30));
    pageView->setIndicatorIndexNodesOpacity(80);
    pageView->setIndicatorIndexNodesColor(Color3B(128, 128, 128));
    pageView->setIndicatorSelectedIndexColor(Color3B::white());

    const std::vector<std::string>& animals = AudioManager::_listAnimal;
    // Rounds up, so a part-filled last page still counts: 35 animals give (35 + 7) / 8 = 5 pages
    // with 40 buttons, and the 5 left over become coming-soon buttons. An empty list gives no
    // pages.
    int pages = int((animals.size() + kButtonsPerPage - 1) / kButtonsPerPage);
    _pages.clear();
    _animalButtons.clear();
    for (int p = 0; p < pages; ++p) {
        RefPtr<Layout> page = Layout::create();
        page->setContentSize(Size(W, H));
        page->setPosition(W / 2, H / 2);
        pageView->addPage(page);
        _pages.push_back(page.get());
        page->setBackGroundColor(Color3B(255, 255, 0));
        for (int k = 0; k < kButtonsPerPage; ++k) {
            RefPtr<RadioButton> button = RadioButton::create("Selection/b.png");
            button->setAnchorPoint(Vec2(0.5f, 0.5f));
            float bh = button->getContentSize().height;
            // The first four buttons form the upper row and the next four the lower, at 1/5 to 4/5
            // of the width; k = 5 lands at (5 - 3) / 5 = 2/5. Row centres are 1.1 button heights
            // apart, so a button 200 high leaves a gap of 20.
            if (k < 4)
                button->setPosition(W * float(k + 1) / 5, H / 2 + 0.55f * bh);
            else
                button->setPosition(W * float(k - 3) / 5, H / 2 - 0.55f * bh);
            page->addChild(button, 1, "btnVehicle");
            _animalButtons.push_back(button.get());
        }
    }

    // Marks the buttons that have an animal; the second loop turns the unmarked ones into
    // coming-soon buttons.
    std::vector<bool> hasPicture(_animalButtons.size(), false);
    for (size_t i = 0; i < animals.size() && i < _animalButtons.size(); ++i) {
        RadioButton* button = _animalButtons[i];
        // The tag is the animal's index in the list; btnTouchEvent reads it back to prefetch and
        // to pick. Buttons beyond the list get neither a tag nor a touch listener here, so tapping
        // them picks nothing.
        button->setTag(int(i));
        button->addTouchEventListener(
            [this](Ref* sender, Widget::TouchEventType type) { btnTouchEvent(sender, type); });
        char frame[128];
        std::snprintf(frame, sizeof frame, "%s.png", animals[i].c_str());
        RefPtr<Sprite> picture = Sprite::createWithSpriteFrameName(frame);
        // A missing frame leaves an empty sprite, yet the button still works and is not taken for
        // a coming-soon one.
        if (!picture) picture = Sprite::create();
        Size bs = button->getContentSize();
        picture->setPosition(bs.width / 2, bs.height / 2);
        picture->setScale(pictureScale(int(i)));
        button->addChild(picture, 1);
        hasPicture[i] = true;
    }
    for (size_t i = 0; i < _animalButtons.size(); ++i) {
        if (hasPicture[i]) continue;
        RefPtr<Sprite> soon = fileSprite("Selection/Comming_soon.png");
        Size bs = _animalButtons[i]->getContentSize();
        soon->setPosition(bs.width / 2, bs.height / 2);
        _animalButtons[i]->addChild(soon, 1, "commingSoon");
        // The words are a label over the gift, so they speak the child's language.
        const std::string font =
            "fonts/NewFontEasy/" + LanguageManager::languageFontEasy() + ".fnt";
        const std::string words = LanguageManager::getInstance()->getLanguageString("COMING_SOON");
        if (RefPtr<Label> label = Label::createWithBMFont(font, words, TextHAlignment::Center)) {
            label->setAnchorPoint(Vec2(0.5f, 0.5f));
            label->setPosition(bs.width / 2, bs.height * 0.24f);
            const float w = label->getContentSize().width;
            // Long translations shrink to leave 28 units free on each side, and short ones stop at
            // 0.42. On a button 256 wide, a label of 500 gets 200 / 500 = 0.4, while one of 400
            // would get 0.5 and is held to 0.42. A label of width 0 skips the division.
            label->setScale(w > 0 ? std::min(0.42f, (bs.width - 56) / w) : 0.42f);
            _animalButtons[i]->addChild(label, 2, "commingSoonText");
        }
    }

    pageView->addEventListener(
        [this](Ref* sender, PageView::EventType type) { pageViewEvent(sender, type); });
    createControlPv();
    return true;
}

// Needs _pages filled and _pageView set by init. The stored page is the one btnTouchEvent saved at
// the last pick.
void ListAnimalScene::createControlPv() {
    int stored = Preferences::instance().getInt(kLevelKey);
    log("XXX _CURR LEVEL PAGE %i", stored);
    // With no pages the upper bound would be -1, below the lower one, which std::clamp does not
    // allow; hence the separate case for 0. With 5 pages, a stored 7 opens page 4.
    int pages = int(_pages.size());
    // A stored page that no longer exists (the list shrank, or the store was edited) opens
    // the nearest page that does, so the arrows count from a real page.
    _currentPage = pages > 0 ? std::clamp(stored, 0, pages - 1) : 0;
    _pageView->scrollToPage(_currentPage);

    // The page view is anchored at its centre, so this is its middle height and the arrows sit
    // level with it.
    float y = _pageView->convertToWorldSpaceAR(Vec2()).y;
    RefPtr<Sprite> next = fileSprite("Selection/next.png");
    next->setPosition(_visibleSize.width - next->getContentSize().width / 2 - 20, y);
    RefPtr<Sprite> back = fileSprite("Selection/next.png");
    back->setFlippedX(true);
    back->setPosition(back->getContentSize().width / 2 + 20, y);
    addChild(next, 100, "spNext");
    addChild(back, 100, "spBack");

    EventDispatcher& dispatcher = Stage::instance().getEventDispatcher();
    for (Sprite* arrow : {next.get(), back.get()}) {
        RefPtr<TouchListener> listener = TouchListener::create();
        // A touch that hits an arrow stops there and does not also drag the page view beneath.
        // onArrowTouch returns false outside the arrow, leaving other touches to the pages.
        listener->setSwallowTouches(true);
        listener->onTouchBegan = [this, arrow](Touch& touch) { return onArrowTouch(arrow, touch); };
        dispatcher.addListenerWithSceneGraphPriority(listener, arrow);
    }
}

bool ListAnimalScene::onArrowTouch(Node* arrow, Touch& touch) {
    // In the arrow's own space the test rectangle starts at 0, 0 and follows the arrow's position
    // and current scale.
    Vec2 p = arrow->convertTouchToNodeSpace(touch);
    Size s = arrow->getContentSize();
    if (!Rect(0, 0, s.width, s.height).containsPoint(p)) return false;
    Audio::play(kClick, false, AudioManager::volume);
    // A quick second tap cuts the running pulse short. The steps use absolute scales and end at
    // 1.0, so an interrupted pulse leaves no lasting change in size.
    arrow->stopAllActions();
    arrow->runAction(act::sequence(
        {act::scaleTo(0.2f, 0.9f), act::scaleTo(0.2f, 1.1f), act::scaleTo(0.2f, 1.0f)}));
    int pages = int(_pages.size());
    // The node name given in createControlPv decides the direction, so renaming "spNext" would
    // make both arrows go back. With 5 pages, next from page 4 wraps to 0 and back from 0 wraps to
    // 4.
    if (arrow->getName() == "spNext") {
        log("NEXT");
        _currentPage = _currentPage + 1;
        if (_currentPage > pages - 1) {
            _currentPage = 0;
            _pageView->setCurrentPageIndex(0);
        } else {
            _pageView->scrollToPage(_currentPage);
        }
    } else {
        log("BACK");
        if (_currentPage > 0) {
            _currentPage = _currentPage - 1;
            _pageView->scrollToPage(_currentPage);
        } else {
            _currentPage = pages - 1;
            _pageView->setCurrentPageIndex(_currentPage);
        }
    }
    return true;
}

// Began only warms the texture cache; the pick itself waits for Ended, so a finger that slides
// away costs no more than some decoding.
void ListAnimalScene::btnTouchEvent(Ref* sender, Widget::TouchEventType type) {
    auto* button = dynamic_cast<RadioButton*>(sender);
    // The finger is down on an animal: its puzzle's pictures start decoding before the lift.
    if (button && type == Widget::TouchEventType::Began && !_leaving)
        TextureCache::instance().prefetch(HardMode::subjectPictures(button->getTag()), true);
    if (type != Widget::TouchEventType::Ended) return;
    if (!button) return;
    AudioManager::pickFromList(button->getTag());
    Audio::play(kClick, false, AudioManager::volume);

    Preferences& prefs = Preferences::instance();
    // Saved and flushed before the scene changes, so the list can reopen on this page even if the
    // app closes during the puzzle or the ad.
    prefs.setInt(kLevelKey, _currentPage);
    prefs.flush();

    if (_leaving) return;
    // Set before the interstitial is requested, because onAdmobInterstitialEvent ignores events
    // while this is false. It also keeps a second tap from starting another change.
    _leaving = true;
    if (!gameManager) {
        openHardMode();
        return;
    }
    // When the count does not call for an ad, the puzzle opens now. Otherwise nothing opens here,
    // and the change waits for the interstitial's event.
    if (!InterstitialPacing::kAnimalPick.countPress(*gameManager)) {
        openHardMode();
    } else {
        gameManager->showInterstial(AudioManager::choosedHardest() ? "ads_menu_btn_HardestScene"
                                                                   : "ads_menu_btn_HardScene");
    }
}

void ListAnimalScene::pageViewEvent(Ref* sender, PageView::EventType type) {
    (void)sender;
    // Keeps _currentPage in step with swipes, so the arrows count from the visible page and a pick
    // stores the right one.
    if (type != PageView::EventType::Turning) return;
    long index = _pageView->getCurrentPageIndex();
    log("page = %ld", index);
    _currentPage = int(index);
}

void ListAnimalScene::onAdmobInterstitialEvent(CustomEvent* event) {
    // The base class handles every event, including those the check below drops for this scene.
    AdsScene::onAdmobInterstitialEvent(event);
    // Only a pick waits for an ad; an event while the child is still browsing (an ad asked for
    // elsewhere) must not open a puzzle nobody chose.
    if (!_leaving || _changeScheduled) return;
    _changeScheduled = true;
    _pendingSteps.changeSceneAfter(0.4f, [this] { openHardMode(); });
}

// Hard and Hardest both come through here; the difference lies in AudioManager's state, not in the
// scene kind.
void ListAnimalScene::openHardMode() {
    RefPtr<Scene> next = SceneNavigator::current().create(SceneKind::Hard);
    if (!next) {
        log("ListAnimalScene: no Hard scene to go to");
        return;
    }
    Stage::instance().replaceScene(transition::fade(1.0f, next));
    // Runs after the new scene has been created, so textures it already holds count as used and
    // stay.
    TextureCache::instance().removeUnusedTextures();
}
