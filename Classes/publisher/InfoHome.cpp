/*
 * Shows the information popup, a single instance built once and kept, with rows of links to the
 * publisher, its pages and the stores. The constructor first blocks input to what lies below, then
 * builds the panel and, on top of it, the rows. Links and share buttons go to GameManager, which
 * asks the parental gate before leaving the game. Closing works by counting: touch listeners add
 * to the shared totalClick, and update leaves through backHome when the sum is odd.
 */
#include "publisher/InfoHome.h"

#include "BuildSettings.h"
#include "audio/AudioManager.h"
#include "core/GameManager.h"
#include "engine/actions/Action.h"
#include "engine/app/Stage.h"
#include "engine/app/Transition.h"
#include "engine/audio/AudioPlayer.h"
#include "engine/base/Log.h"
#include "engine/events/EventDispatcher.h"
#include "engine/ui/ImageButton.h"
#include "localization/LanguageManager.h"
#include "menus/HomeScene.h"
#include "widgets/AnimatedBitmapLabel.h"
#include "widgets/SpriteOrEmpty.h"

using namespace engine;

namespace {

const char* const kTitleFont = "fonts/NewFontInfo/fontDam.fnt";
const char* const kContentFont = "fonts/NewFontInfo/fontNhat.fnt";

// Tests in the node's own coordinates, so its position and scale, and those of its parents, are
// already accounted for. Visibility is not considered; callers that care must check it themselves.
bool touchInside(Node* node, const Touch& touch) {
    const Vec2 p = node->convertTouchToNodeSpace(touch);
    const Size s = node->getContentSize();
    return Rect(0, 0, s.width, s.height).containsPoint(p);
}

void playClick() {
    Audio::play("Music/click.mp3", false, AudioManager::volume);
}

}  // namespace

// Created on first use with the visible size of that moment, which the layout then keeps. If
// allocation fails the result is null and the next call tries again.
InfoHome* InfoHome::getInstance() {
    if (!_instance) {
        _instance = new (std::nothrow) InfoHome(Stage::instance().getVisibleSize());
        if (_instance) _instance->retain();  // kept for the life of the process
    }
    return _instance;
}

InfoHome::InfoHome(Size size) : visibleSize(size) {
    // Called here because the constructor does all the set-up itself.
    Layer::init();
    RefPtr<TouchListener> blocker = TouchListener::create();
    blocker->setSwallowTouches(true);
    // Accepting each touch, together with swallowing, keeps it from reaching anything underneath
    // the popup.
    blocker->onTouchBegan = [](Touch&) { return true; };
    blocker->onTouchMoved = [](Touch&) {};
    blocker->onTouchEnded = [](Touch&) {};
    Stage::instance().getEventDispatcher().addListenerWithSceneGraphPriority(blocker, this);
    // Back closes the popup as its close button does; the home scene under it hears no key.
    RefPtr<KeyListener> keys = KeyListener::create();
    keys->setSwallowKeys(true);
    keys->onKeyReleased = [this](KeyCode key) {
        if (key == KeyCode::Back) backHome();
    };
    Stage::instance().getEventDispatcher().addListenerWithSceneGraphPriority(keys, this);
    // The face has to come first, because createLabel measures the panel and adds its rows to it.
    createFace();
    createLabel();
}

// Adds one to totalClick for a touch that begins inside the node. Several nodes can count the same
// touch, and update looks only at whether the total is odd.
void InfoHome::countTouchesOn(Sprite* node, bool withClick, bool logCount) {
    RefPtr<TouchListener> listener = TouchListener::create();
    // Must stay false: a counter that swallowed the touch would hide it from the counters of the
    // nodes beneath, and the sum would change from odd to even or back.
    listener->setSwallowTouches(false);
    listener->onTouchBegan = [this, node, withClick, logCount](Touch& touch) {
        if (!touchInside(node, touch)) return false;
        ++totalClick;
        if (withClick) playClick();
        if (logCount) log("totalClick: ___%d", totalClick);
        return true;
    };
    Stage::instance().getEventDispatcher().addListenerWithSceneGraphPriority(listener, node);
}

void InfoHome::createFace() {
    const float W = visibleSize.width, H = visibleSize.height;

    RefPtr<Sprite> shade = frameSprite("shadow_bg.png");
    shade->setPosition(W / 2, H / 2);
    const Size ss = shade->getContentSize();
    // The shade is 1.3 times the screen in both directions: at W = 1000 it spans -150 to 1150, so
    // a touch anywhere on the screen lies inside it.
    if (ss.width > 0 && ss.height > 0) shade->setScale(W * 1.3f / ss.width, H * 1.3f / ss.height);
    shade->setName("bg_Sd");
    addChild(shade);
    background = shade.get();

    RefPtr<Sprite> panel = fileSprite("Language/popup_bg.png");
    panel->setName("POPUP");
    panel->setPosition(W / 2, H / 2);
    // The tests run from the wider limit to the narrower one. A ratio of 0.5 gives 0.8; a ratio of
    // 0.44 passes both, and the second sets 0.7.
    if (H / W < 0.52f) panel->setScale(0.8f);
    if (H / W < 0.45f) panel->setScale(0.7f);
    addChild(panel);
    popup = panel.get();
    // This is the unscaled size. Children are placed in the panel's own coordinates and shrink
    // along with it.
    const Size ps = popup->getContentSize();

    RefPtr<Sprite> title = fileSprite("Language/title_bg.png");
    title->setPosition(ps.width / 2, ps.height - title->getContentSize().height / 3.3f);
    popup->addChild(title, 5);
    titleBar = title.get();

    RefPtr<Sprite> about = frameSprite("about.png");
    about->setPosition(ps.width / 2, ps.height - titleBar->getContentSize().height / 8);
    popup->addChild(about, 6);
    aboutHeader = about.get();

    RefPtr<Sprite> close = fileSprite("Language/close_bt.png");
    close->setPosition(ps.width - close->getContentSize().width,
                       ps.height - close->getContentSize().height / 3.3f);
    popup->addChild(close, 6);
    closeButton = close.get();

    RefPtr<Sprite> beeSprite = fileSprite("Language/bee.png");
    // The centre is a quarter of the width from the left, so a bee 100 wide sticks out 25 points
    // past the panel.
    beeSprite->setPosition(beeSprite->getContentSize().width / 4,
                           beeSprite->getContentSize().height * 0.6f);
    popup->addChild(beeSprite);
    bee = beeSprite.get();
    RefPtr<Sprite> owlSprite = fileSprite("Language/owl.png");
    owlSprite->setPosition(ps.width - owlSprite->getContentSize().width / 2,
                           owlSprite->getContentSize().height / 2);
    popup->addChild(owlSprite);
    owl = owlSprite.get();

    bee->runAction(act::repeatForever(
        act::sequence({act::moveBy(1.3f, Vec2(5, 7)), act::moveBy(1.3f, Vec2(-5, -7))})));

    // A touch on the shade alone adds 1 and closes the popup. One on the panel also hits the
    // shade, adds 2 and changes nothing. Where the close button lies over the panel all three
    // count, and 3 closes it. Another counter would upset this balance.
    countTouchesOn(background, false, true);
    countTouchesOn(popup, false, false);
    countTouchesOn(closeButton, true, false);

    log("totalClick: ___%d", totalClick);
    // Needed for closing by touch, since the listeners only count and update acts on the result.
    scheduleUpdate();
}

// Builds five rows of title and text from the language data, adds share buttons to the two store
// rows and gives each tagged text its own touch listener.
void InfoHome::createLabel() {
    LanguageManager::getInstance()->readInfo();
    LanguageManager* texts = LanguageManager::getInstance();
    GameManager* game = GameManager::getInstance();
    // Without a game manager this is false and the Android text and its share button are built but
    // hidden.
    const bool valid = game && game->getIsValidate();
    const int maxWidth = int(visibleSize.width / 2);
    const Size ps = popup->getContentSize();

    struct RowDef {
        const char* titleKey;
        const char* contentKey;
        int tag;
        int r;
    };
    // The last number is the height step counted from the bottom, so the company row is on top.
    // The music row has tag -1 and stays plain text without a listener.
    const RowDef rowDefs[] = {{"COMPANY", "COMPANY_CONTENT", kCompanyTag, 5},
                              {"FANPAGE", "FANPAGE_CONTENT", kFanpageTag, 4},
                              {"IOS", "IOS_CONTENT", kIosTag, 3},
                              {"ANDROID", "ANDROID_CONTENT", kAndroidTag, 2},
                              {"MUSIC", "MUSIC_CONTENT", -1, 1}};

    // Serves only as a pattern: it is never registered itself, and each link gets a clone that
    // inherits the swallowing.
    RefPtr<TouchListener> links = TouchListener::create();
    links->setSwallowTouches(true);
    EventDispatcher& dispatcher = Stage::instance().getEventDispatcher();

    for (const RowDef& row : rowDefs) {
        RefPtr<AnimatedBitmapLabel> title = AnimatedBitmapLabel::createWithBMFont(
            kTitleFont, texts->getStringForKey(row.titleKey), TextHAlignment::Left, maxWidth);
        RefPtr<AnimatedBitmapLabel> content = AnimatedBitmapLabel::createWithBMFont(
            kContentFont, texts->getStringForKey(row.contentKey), TextHAlignment::Left, maxWidth);
        // A row that cannot be built is left out, and the others keep their places because the
        // height comes from the table.
        if (!title || !content) {
            log("InfoHome: cannot build the %s row", row.titleKey);
            continue;
        }
        // For a panel 700 high the rows lie at 520, 420, 320, 220 and 120.
        const float y = ps.height / 7 * row.r + 20;
        const float titleWidth = title->getContentSize().width;
        // Adding half the width lines the titles up by their left edges, at a fifth of the panel
        // width.
        title->setPosition(ps.width / 5 + titleWidth / 2, y);
        popup->addChild(title);
        // Dividing by 1.9 instead of 2 leaves a small gap after the title: a text 190 wide is
        // centred 100 points on, not 95.
        content->setPosition(ps.width / 5 + titleWidth + content->getContentSize().width / 1.9f, y);
        if (row.tag > 0) content->setTag(row.tag);
        if (row.tag == kAndroidTag) content->setVisible(valid);
        popup->addChild(content);

        if (row.tag == kIosTag || (row.tag == kAndroidTag)) {
            RefPtr<ImageButton> share = ImageButton::create("Home/shareInfo_bt.png");
            if (share) {
                // Measured from the centre of the text: for a width of 200 the button sits 160 to
                // the right, 60 past the end of the text.
                share->setPosition(content->getPositionX() + content->getContentSize().width * 0.8f,
                                   y);
                if (row.tag == kIosTag) {
                    share->addTouchEventListener([this](Ref* sender, Widget::TouchEventType type) {
                        shareLinkIOS(sender, type);
                    });
                } else {
                    share->setVisible(valid);
                    share->addTouchEventListener([this](Ref* sender, Widget::TouchEventType type) {
                        shareLink(sender, type);
                    });
                }
                popup->addChild(share);
            }
        }

        if (row.tag > 0) {
            // One listener per link label, each calling the link of its label's tag.
            RefPtr<TouchListener> copy = refCast<TouchListener>(links->clone());
            if (!copy) continue;
            AnimatedBitmapLabel* label = content.get();
            copy->onTouchBegan = [this, label](Touch& touch) {
                // A hidden label still has a size, so without the visibility test its area would
                // react to touches.
                if (!label->isVisible() || !touchInside(label, touch)) return false;
                // The link acts when the finger comes down, unlike the share buttons, which wait
                // for the lift.
                linkTouched(label->getTag());
                return true;
            };
            dispatcher.addListenerWithSceneGraphPriority(copy, label);
        }
    }
}

void InfoHome::linkTouched(int tag) {
    switch (tag) {
        case kIosTag:
            iosLink();
            break;
        case kFanpageTag:
            fanpageLink();
            break;
        case kCompanyTag:
            companyLink();
            break;
        // Only tagged labels get a listener, so the Android tag is the one left for this branch.
        default:
            androidLink();
            break;
    }
}

void InfoHome::companyLink() {
    playClick();
    log("share companyLink clicked");
    GameManager::getInstance()->openWebsite();
}

void InfoHome::fanpageLink() {
    playClick();
    log("share fanpageLink clicked");
    // The page name and id are read from the preferences once the gate is passed, so they are the
    // values stored by then.
    GameManager::getInstance()->openFanpage();
}

void InfoHome::iosLink() {
    playClick();
    // Only the store id is used by this call; the package name is ignored there.
    GameManager::getInstance()->openAppOnAppStore(ap::settings::packageName,
                                                  ap::settings::appStoreId);
    // Written as soon as the request is made, so it does not show that the gate was passed or the
    // store opened.
    log("share iosLink clicked");
}

void InfoHome::androidLink() {
    playClick();
    GameManager* game = GameManager::getInstance();
    if (!game->getIsValidate()) return;
    // The reverse of iosLink: the package name builds the address and the store id is ignored.
    game->openAppOnPlayStore(ap::settings::packageName, ap::settings::appStoreId);
    log("share androidLink clicked");
}

void InfoHome::shareLinkIOS(Ref* sender, Widget::TouchEventType type) {
    // The button reports other touch stages as well; without this test one tap could ask to share
    // more than once.
    if (type != Widget::TouchEventType::Ended) return;
    log("share Link________ clicked");
    playClick();
    GameManager::getInstance()->shareSocial(ap::settings::shareLink);
}

void InfoHome::shareLink(Ref* sender, Widget::TouchEventType type) {
    if (type != Widget::TouchEventType::Ended) return;
    log("share Link________ clicked");
    playClick();
    GameManager::getInstance()->shareSocial(ap::settings::shareLink);
}

void InfoHome::update(float) {
    // The total stays odd after a closing touch, so this is true again on later frames; the
    // leaving flag in backHome makes those calls harmless.
    if (totalClick % 2 == 1) backHome();
}

// Reached from the Back key and from update. The flag is set before anything else, so only the
// first call starts a transition.
void InfoHome::backHome() {
    if (leaving) return;
    leaving = true;
    RefPtr<Scene> home = HomeScene::createSceneAfterPopup();
    // If no home scene can be made, the popup is still removed below and the current scene stays.
    if (home) Stage::instance().replaceScene(transition::progressInOut(0.2f, home));
    // Holds the popup while its parent lets go of it, so the object outlives the call running on
    // it.
    RefPtr<InfoHome> keep(this);
    removeFromParent(true);
}
