/*
 * Builds a language popup over the current scene and turns a pick into a stored language code. One
 * table of rows feeds the radio buttons, the search for the current language and the code a pick
 * writes. A pick stores its code, has the language manager read its file and ends in backHome; the
 * close button and the Back key go straight there. backHome puts up a new home scene and takes the
 * popup off its parent.
 */
#include "localization/LanguageChoose.h"

#include "audio/AudioManager.h"
#include "core/PreferenceKeys.h"
#include "engine/actions/Action.h"
#include "engine/app/Stage.h"
#include "engine/app/Transition.h"
#include "engine/audio/AudioPlayer.h"
#include "engine/base/Log.h"
#include "engine/base/Platform.h"
#include "engine/events/EventDispatcher.h"
#include "engine/storage/Preferences.h"
#include "engine/ui/ListView.h"
#include "localization/LanguageManager.h"
#include "menus/HomeScene.h"
#include "widgets/SpriteOrEmpty.h"

using namespace engine;

// Each tag must equal the row's position: the constructor indexes languageButtons by tag, and the
// pick handler indexes this table by it. A row inserted or moved therefore needs the tags
// renumbered, and the ranges in isLatinTag adjusted with them. The code doubles as the logo's file
// name: "fr" loads Language/LogoCountry/fr.png.
const std::vector<LanguageChoose::Row>& LanguageChoose::rows() {
    static const std::vector<Row> table = {
        {0, "Language/Country/english.png", "en"}, {1, "Language/Country/fran.png", "fr"},
        {2, "Language/Country/germany.png", "de"}, {3, "Language/Country/potu.png", "pt"},
        {4, "Language/Country/spain.png", "es"},   {5, "Language/Country/netherland.png", "nl"},
        {6, "Language/Country/russia.png", "ru"},  {7, "Language/Country/turkey.png", "tr"},
        {8, "Language/Country/japan.png", "jp"},   {9, "Language/Country/korea.png", "ko"},
        {10, "Language/Country/china.png", "cn"},  {11, "Language/Country/vietnam.png", "vi"},
        {12, "Language/Country/indo.png", "id"},   {13, "Language/Country/thailan.png", "th"},
    };
    return table;
}

// True for tags 0 to 5, 11 and 12, whose pick switches to the Latin fonts; a pick of tag 6 or 13,
// for example, makes no font call.
bool LanguageChoose::isLatinTag(int tag) {
    return (tag >= 0 && tag <= 5) || tag == 11 || tag == 12;
}

LanguageChoose* LanguageChoose::getInstance() {
    if (!_instance) {
        _instance = new (std::nothrow) LanguageChoose();
        if (_instance) _instance->retain();  // kept for the life of the process
    }
    return _instance;
}

LanguageChoose::LanguageChoose() {
    Layer::init();
    visibleSize = Stage::instance().getVisibleSize();
    const float W = visibleSize.width, H = visibleSize.height;
    EventDispatcher& dispatcher = Stage::instance().getEventDispatcher();

    RefPtr<TouchListener> blocker = TouchListener::create();
    // Works together with onTouchBegan returning true: a touch claimed here is swallowed and does
    // not go on to listeners under the popup.
    blocker->setSwallowTouches(true);
    blocker->onTouchBegan = [this](Touch& t) { return onTouchBegan(t); };
    blocker->onTouchMoved = [this](Touch& t) { onTouchMoved(t); };
    blocker->onTouchEnded = [this](Touch& t) { onTouchEnded(t); };
    dispatcher.addListenerWithSceneGraphPriority(blocker, this);
    // Back closes the chooser without a change, as its close button does; the home scene under
    // it hears no key.
    RefPtr<KeyListener> keys = KeyListener::create();
    keys->setSwallowKeys(true);
    keys->onKeyReleased = [this](KeyCode key) {
        if (key == KeyCode::Back) backHome();
    };
    dispatcher.addListenerWithSceneGraphPriority(keys, this);

    preferences = &Preferences::instance();
    // Has to come before the list is built: it sets the panel that takes the list as a child, and
    // the logo and highlight that the search for the current language uses.
    createFace();

    RefPtr<ListView> view = ListView::create();
    view->setDirection(ScrollView::Direction::Vertical);
    view->setContentSize(H > 760 ? Size(W / 2.2f, 480) : Size(W / 2.2f, 470));
    log("%f____ ", H);
    view->setTouchEnabled(true);
    view->setBounceEnabled(true);
    view->setScrollBarOpacity(0);
    view->setInnerContainerSize(Size(view->getContentSize().width, 180));
    view->setAnchorPoint(Vec2(0.5f, 0.5f));
    panel->addChild(view, 1);
    list = view.get();

    RefPtr<RadioGroup> group = RadioGroup::create();
    // Nothing is selected when the current language is not in the list.
    group->setAllowedNoSelection(true);
    addChild(group);

    for (const Row& row : rows()) {
        RefPtr<RadioButton> button = RadioButton::create(row.picture, row.picture, "", "", "");
        // A picture that yields no button gets a plain one instead of being skipped, so
        // languageButtons keeps one entry per row and indexing by tag stays right.
        if (!button) button = RadioButton::create();
        button->addEventListener([this](RadioButton* sender, RadioButton::EventType type) {
            onChangedRadioButtonSelect(sender, type);
        });
        // The group reports no selection for the button already selected; a tap on the
        // highlighted language chooses it all the same (the release comes before the group's
        // report, so an unselected button is left to it).
        RadioButton* raw = button.get();
        button->addTouchEventListener([this, raw](Ref*, Widget::TouchEventType type) {
            if (type == Widget::TouchEventType::Ended && raw->isSelected())
                onChangedRadioButtonSelect(raw, RadioButton::EventType::Selected);
        });
        languageButtons.push_back(button.get());
        button->setTag(row.tag);
        button->setAnchorPoint(Vec2(0.5f, 0.5f));
        // The requested 800 by 95 is the toolkit's size hint; the button keeps its picture's
        // size, so the highlight at (300, 51.5) lands on the picture's centre.
        group->addRadioButton(button.get());
        list->pushBackCustomItem(button);
        currentButton = button.get();
    }

    // With no choice stored, the system language is the default, so a row can be highlighted
    // before the player has ever picked one.
    const std::string current =
        preferences->getString(prefkeys::kChosenLanguage, platform().systemLanguage());
    for (const Row& row : rows()) {
        // A code that matches no row falls through the whole loop: no button is selected, the logo
        // gets no picture and the highlight stays without a parent.
        if (current != row.code) continue;
        selectedIndex = row.tag;
        currentButton = languageButtons[row.tag];
        group->setSelectedButton(currentButton);
        logo->setTexture(std::string("Language/LogoCountry/") + row.code + ".png");
        // As a child of the button, the highlight scrolls along with its row.
        currentButton->addChild(highlight, 1);
        highlight->setPosition(300, 51.5f);
        break;
    }

    RefPtr<Node> runner = Node::create();
    addChild(runner);
    // The delay lets the constructor finish first, since the item margin and the list's position
    // are set only below. selectedIndex is read when the call runs.
    runner->runAction(act::sequence({act::delay(0.15f), act::call([this] {
                                         log("_______________RUN_ACTION");
                                         list->scrollToItem(selectedIndex, Vec2(0.5f, 0.5f), 4.0f);
                                     })}));

    list->setItemsMargin(18);
    // The position follows the list's own size, in the panel's coordinates: a height of 480 gives
    // y 300, and 470 gives 293.75.
    list->setPosition(list->getContentSize().width / 1.3f, list->getContentSize().height / 1.6f);
}

bool LanguageChoose::onTouchBegan(Touch&) {
    return true;
}

void LanguageChoose::createFace() {
    const float W = visibleSize.width, H = visibleSize.height;

    RefPtr<Sprite> shadeSprite = frameSprite("shadow_bg.png");
    shadeSprite->setPosition(W / 2, H / 2);
    const Size ss = shadeSprite->getContentSize();
    // A picture of zero size would mean a division by zero, so the shade then keeps its scale.
    // Otherwise it is stretched to 1.3 times the screen on both axes: a picture 640 wide on a
    // screen 1280 wide gets an x scale of 2.6.
    if (ss.width > 0 && ss.height > 0)
        shadeSprite->setScale(W / ss.width * 1.3f, H / ss.height * 1.3f);
    shadeSprite->setName("bg_Sd");
    addChild(shadeSprite);
    shade = shadeSprite.get();

    RefPtr<Sprite> panelSprite = fileSprite("Language/popup_bg.png");
    panelSprite->setPosition(W / 2, H / 2);
    panelSprite->setName("POPUP");
    addChild(panelSprite);
    panel = panelSprite.get();
    // The second check overrides the first on very wide screens. 1280 by 720 (0.5625) keeps full
    // size, 1280 by 640 (0.5) gets 0.8 and 1280 by 540 (about 0.42) gets 0.7. The panel's children
    // shrink with it, so they are placed by its unscaled size.
    if (H / W < 0.52f) panel->setScale(0.8f);
    if (H / W < 0.45f) panel->setScale(0.7f);
    const Size ps = panel->getContentSize();

    RefPtr<Sprite> title = fileSprite("Language/title_bg.png");
    title->setPosition(ps.width / 2, ps.height - title->getContentSize().height / 3.3f);
    panel->addChild(title, 5);
    titleBar = title.get();

    RefPtr<Sprite> logoSprite = Sprite::create();
    logoSprite->setPosition(ps.width / 2, ps.height - titleBar->getContentSize().height * 0.125f);
    panel->addChild(logoSprite, 6);
    logo = logoSprite.get();

    RefPtr<Sprite> close = fileSprite("Language/close_bt.png");
    const Size cs = close->getContentSize();
    close->setPosition(ps.width - cs.width, ps.height - cs.height / 3.3f);
    panel->addChild(close, 6);
    closeButton = close.get();

    // Not added to a parent here; the constructor hangs it on the button of the current language.
    highlight = fileSprite("Language/choose_bg.png");

    RefPtr<Sprite> beeSprite = fileSprite("Language/bee.png");
    beeSprite->setPosition(beeSprite->getContentSize().width * 0.25f,
                           beeSprite->getContentSize().height * 0.5f * 1.2f);
    panel->addChild(beeSprite);
    bee = beeSprite.get();
    RefPtr<Sprite> owlSprite = fileSprite("Language/owl.png");
    owlSprite->setPosition(ps.width - owlSprite->getContentSize().width / 2,
                           owlSprite->getContentSize().height / 2);
    panel->addChild(owlSprite);
    owl = owlSprite.get();
    // The two moves cancel out, so the bee hovers around its place without drifting.
    bee->runAction(act::repeatForever(
        act::sequence({act::moveBy(1.3f, Vec2(5, 7)), act::moveBy(1.3f, Vec2(-5, -7))})));

    RefPtr<TouchListener> closeListener = TouchListener::create();
    closeListener->setSwallowTouches(false);
    TouchListener* raw = closeListener.get();
    closeListener->onTouchBegan = [this, raw](Touch& touch) {
        // Testing in the button's own space keeps the rectangle from (0, 0) to the content size
        // right whatever scale the panel was given.
        const Vec2 p = closeButton->convertTouchToNodeSpace(touch);
        const Size s = closeButton->getContentSize();
        if (!Rect(0, 0, s.width, s.height).containsPoint(p)) return false;
        Audio::play("Music/click.mp3", false, AudioManager::volume);
        // The popup is gone after backHome; keep the listener alive to the end of the call.
        RefPtr<TouchListener> keep(raw);
        backHome();
        Stage::instance().getEventDispatcher().removeListener(raw);
        return true;
    };
    Stage::instance().getEventDispatcher().addListenerWithSceneGraphPriority(closeListener,
                                                                             closeButton);
}

void LanguageChoose::onChangedRadioButtonSelect(RadioButton* button,
                                                RadioButton::EventType eventType) {
    // Calls come from a button's selection event and from a release on the button already
    // selected; a deselection or a null button ends here, before the click sound.
    if (eventType != RadioButton::EventType::Selected || !button) return;
    Audio::play("Music/click.mp3", false, AudioManager::volume);
    const int tag = button->getTag();
    if (isLatinTag(tag)) LanguageManager::useLatinFonts();
    // Guards the table lookup below, which uses the tag as an index.
    if (tag < 0 || tag >= int(rows().size())) return;
    preferences->setString(prefkeys::kChosenLanguage, rows()[tag].code);
    // The choice survives a restart even if the process is killed soon after.
    preferences->flush();
    // Comes after the new code is stored and flushed, so the language manager and the new home
    // scene both start with the choice in place.
    LanguageManager::getInstance()->readFile();
    backHome();
}

void LanguageChoose::backHome() {
    // Lets only the first call through, so a pick followed at once by Back or a close tap asks for
    // one scene change.
    if (leaving) return;
    leaving = true;
    RefPtr<Scene> home = HomeScene::createSceneAfterPopup();
    // Without a home scene the replacement is skipped, but the popup is still removed.
    if (home) Stage::instance().replaceScene(transition::progressInOut(0.2f, home));
    // Holds a reference until the function returns, because removal drops the parent's one while
    // this method is still running.
    RefPtr<LanguageChoose> keep(this);
    removeFromParent(true);
}
