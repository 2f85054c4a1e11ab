/*
 * Builds the level menu as a layer and carries the player's choice to the next scene. init stores
 * the visible size, then the builders create the button strip, the decorations and the hidden
 * loading overlay, in that order because later steps use what earlier ones leave in members. A
 * press on a button starts decoding pictures, and its selection runs through the mode methods to
 * openLevel, either at once or after a short delay behind the overlay. Meanwhile update moves an
 * invisible sprite that serves as the clock for replaying the caption animations.
 */
#include "menus/SelectionScene.h"

#include <cstdio>
#include <utility>

#include "app/SceneNavigator.h"
#include "audio/AudioManager.h"
#include "core/GameManager.h"
#include "core/GameRandom.h"
#include "engine/actions/Action.h"
#include "engine/app/Stage.h"
#include "engine/app/Transition.h"
#include "engine/audio/AudioPlayer.h"
#include "engine/base/Log.h"
#include "engine/scene/TextureCache.h"
#include "engine/storage/Preferences.h"
#include "engine/text/BMFont.h"
#include "engine/ui/ImageButton.h"
#include "localization/LanguageManager.h"
// HardMode.h keeps these types in reference-counted members: complete them first.
#include "celebration/BallEndGame.h"
#include "core/PreferenceKeys.h"
#include "engine/ui/Menu.h"
#include "menus/HomeScene.h"
#include "menus/ListAnimalScene.h"
#include "puzzles/EasyMode.h"
#include "puzzles/HardMode.h"
#include "puzzles/MainScene.h"
#include "widgets/AnimatedBitmapLabel.h"
#include "widgets/SpriteOrEmpty.h"

using namespace engine;

namespace {

const char* const kClick = "Music/click.mp3";

// What each level reports when it is chosen, in strip order.
struct LevelScreen {
    const char* name;
    const char* screenClass;
};
// Indexed by the button tag, so the order has to match the strip and the switch in
// onChangedRadioButtonSelect.
const LevelScreen kLevelScreens[4] = {{"EasyScreen", "EasyScreenScene"},
                                      {"NormalScreen", "NormalScreenScene"},
                                      {"HardlScreen", "HardlScreenScene"},
                                      {"HardestScreen", "HardestScreenScene"}};

// Stretches a sprite to w by h (separate x and y scales); an empty sprite keeps scale 1.
void stretchTo(Sprite* s, float w, float h) {
    Size c = s->getContentSize();
    if (c.width > 0 && c.height > 0) s->setScale(w / c.width, h / c.height);
}

}  // namespace

namespace {

// The backdrop, the home button and the pages of the four level captions' fonts.
std::vector<std::string> selectionShown() {
    // The font names are read on each call, so the list follows whatever the LanguageManager
    // statics hold at that moment. A font with several pages adds one entry per page.
    std::vector<std::string> out = {"home.png", "Home/home_bt.png"};
    for (const std::string* font :
         {&LanguageManager::fontHomeEasy, &LanguageManager::fontHomeNormal,
          &LanguageManager::fontHomeHard, &LanguageManager::fontHomeHardest})
        for (std::string& page : BMFont::pagePictures("fonts/NewFont/" + *font + ".fnt"))
            out.push_back(std::move(page));
    return out;
}

// The loading picture a chosen level shows.
const std::vector<std::string> kSelectionHidden = {"Loading/loading_bg.png",
                                                   "Loading/loading_ap.png"};

}  // namespace

std::vector<std::string> SelectionScene::builtPictures() {
    // First-frame pictures come first, then the hidden ones; pictureNeeds hands out the same two
    // groups separately.
    std::vector<std::string> out = selectionShown();
    out.insert(out.end(), kSelectionHidden.begin(), kSelectionHidden.end());
    return out;
}

PictureNeeds SelectionScene::pictureNeeds() {
    PictureNeeds needs;
    needs.firstFrame = selectionShown();
    needs.builtHidden = kSelectionHidden;
    needs.sheets = {"Home/spriteGroup.plist"};
    // Every level and the home button lead on from here (a level's first animals are decoded
    // when the finger comes down on it: decodeLevelAhead).
    for (auto next : {EasyMode::builtPictures, MainScene::builtPictures,
                      ListAnimalScene::builtPictures, HomeScene::builtPictures})
        for (std::string& name : next()) needs.ahead.push_back(std::move(name));
    return needs;
}

// Returns null when the scene or the layer cannot be made. The picture needs are attached before
// the layer is built and added.
RefPtr<Scene> SelectionScene::createScene() {
    RefPtr<Scene> scene = Scene::create();
    if (scene) scene->setPictureNeeds(pictureNeeds());
    RefPtr<SelectionScene> layer = SelectionScene::create();
    if (!scene || !layer) return nullptr;
    scene->addChild(layer);
    return scene;
}

bool SelectionScene::init() {
    Size visible = Stage::instance().getVisibleSize();
    // The layer is filled with opaque white, which shows wherever the backdrop does not cover it.
    if (!initWithColor(Color4B(255, 255, 255, 255), visible.width, visible.height)) return false;
    // Stored before the builders run, because all three take their width and height from this
    // member rather than asking the stage again.
    _visibleSize = visible;
    float W = visible.width, H = visible.height;

    RefPtr<Sprite> backdrop = fileSprite("home.png");
    backdrop->setPosition(W / 2, H / 2);
    backdrop->setAnchorPoint(Vec2(0.5f, 0.5f));
    stretchTo(backdrop.get(), W, H);
    addChild(backdrop);

    RefPtr<Layer> backgroundLayer = Layer::create();
    backgroundLayer->setAnchorPoint(Vec2(0.5f, 0.5f));
    backgroundLayer->setContentSize(Size(W, H));
    backgroundLayer->setPosition(0, 0);
    // The member is a plain pointer. The local reference owns the layer until addChild below, and
    // createGroupItem needs the pointer set before it can add decorations.
    _backgroundLayer = backgroundLayer.get();

    // This call leaves the finished strip in _levelListOwner, which is handed over two lines
    // below; running it later would leave nothing to add.
    listBtnChooseScene();
    createGroupItem();
    // Order 97 puts the strip over the decorations, which use 2 and 0 in the same layer.
    _backgroundLayer->addChild(_levelListOwner, 97);
    // The background layer now holds the strip, so the extra reference is dropped; _levelList
    // remains as the plain pointer for later access.
    _levelListOwner = nullptr;
    addChild(backgroundLayer);

    RefPtr<ImageButton> home =
        ImageButton::create("Home/home_bt.png", "Home/home_bt.png", "Home/home_bt.png");
    home->setPressedActionEnabled(true);
    Size hs = home->getContentSize();
    // With a button 110 wide and 110 high the centre lies at x 42 and 58 below the top, so 13
    // points hang past the left edge while the top edge stays 3 points inside.
    home->setPosition(hs.width / 2.2f - 8, H - hs.height / 2.2f - 8);
    home->setTouchEnabled(true);
    home->addTouchEventListener([](Ref*, Widget::TouchEventType type) {
        if (type != Widget::TouchEventType::Ended) return;
        Audio::play(kClick, false, AudioManager::volume);
        // The next scene is made before anything is replaced, so a failure leaves this menu
        // running.
        RefPtr<Scene> next = SceneNavigator::current().create(SceneKind::Home);
        if (!next) {
            log("SelectionScene: no home scene to go to");
            return;
        }
        Stage::instance().replaceScene(transition::fadeWhite(0.2f, next));
    });
    addChild(home, 20, "btnPlay");
    // The two moves cancel out, so the button is back at its starting point every 2.6 seconds and
    // does not drift.
    home->runAction(act::repeatForever(
        act::sequence({act::moveBy(1.3f, Vec2(5, 7)), act::moveBy(1.3f, Vec2(-5, -7))})));

    // A caption whose font could not be loaded is null here and is skipped; its button still works
    // without it.
    if (_labelEasy) _labelEasy->animateJump(1, 7);
    if (_labelNormal) _labelNormal->animateInSwell(2);
    if (_labelHard) _labelHard->animateStretchElastic(3, 1, 1);
    if (_labelHardest) _labelHardest->animateSwell(0.7f);

    // This sprite is never shown. Only its x position matters: update moves it left and replays
    // the captions when it passes the edge.
    RefPtr<Sprite> tick = frameSprite("know.png");
    tick->setPosition(W / 2, H / 2);
    tick->setVisible(false);
    addChild(tick);
    _tickSprite = tick.get();

    // The overlay has to exist before a level can be chosen, because openWhenLoaded uses both of
    // its sprites without a null test.
    actionBeforeLoad();
    scheduleUpdate();

    _gameManager = GameManager::getInstance();
    if (_gameManager) {
        _gameManager->setUpIOS();
        _gameManager->setCurrentScreen("SelectionScene", "SelectionScene");
        _gameManager->hideBanners();
        // Both requests are sent again on each visit until a successful answer has been received;
        // after that the calls return at once. The answers arrive later through callbacks, so
        // nothing here waits for them.
        _gameManager->getPubId();
        _gameManager->getGameInfo();
    }
    return true;
}

// Builds the captions first, then the buttons with their lights, and joins them by index in a
// second loop. The strip is left in _levelListOwner for init to attach.
void SelectionScene::listBtnChooseScene() {
    float W = _visibleSize.width, H = _visibleSize.height;
    LanguageManager* languages = LanguageManager::getInstance();
    // Runs before the captions are made, since the loop below asks for their texts and follows the
    // font name pointers.
    languages->readFile();

    struct Caption {
        const char* key;
        const std::string* font;
        float scale;
        AnimatedBitmapLabel** slot;
    };
    // The order is the strip order: entry i becomes the caption on button i. The slot is the
    // address of the member that keeps the label for the animations.
    const Caption captions[4] = {
        {"EASY", &LanguageManager::fontHomeEasy, 0.88f, &_labelEasy},
        {"NORMAL", &LanguageManager::fontHomeNormal, 0.85f, &_labelNormal},
        {"HARD", &LanguageManager::fontHomeHard, 0.88f, &_labelHard},
        {"HARDEST", &LanguageManager::fontHomeHardest, 0.88f, &_labelHardest},
    };
    // Keeps the labels alive until the second loop adds them to their buttons; the members and
    // _labels hold plain pointers only.
    std::vector<RefPtr<AnimatedBitmapLabel>> owned;
    _labels.clear();
    for (const Caption& c : captions) {
        char path[256];
        // A path longer than 255 characters is cut to fit the buffer.
        std::snprintf(path, sizeof path, "fonts/NewFont/%s.fnt", c.font->c_str());
        RefPtr<AnimatedBitmapLabel> label = AnimatedBitmapLabel::createWithBMFont(
            path, languages->getStringForKey(c.key), TextHAlignment::Center, int(W), Vec2());
        if (label) label->setScale(c.scale);
        *c.slot = label.get();
        // A failed label is stored as null too, so positions in _labels still match the level
        // numbers.
        _labels.push_back(label.get());
        owned.push_back(label);
    }

    // Starts background music only when the preference is on and no track is registered, so a
    // track already playing carries on when the player comes back here.
    if (Preferences::instance().getBool(prefkeys::kMusic) &&
        AudioManager::_audioID == Audio::kInvalidId)
        AudioManager::setMusicTrack(
            Audio::play(AudioManager::backgroundMusic2, true, AudioManager::volumeBgMusic));

    RefPtr<ListView> list = ListView::create();
    list->setDirection(ScrollView::Direction::Horizontal);
    list->setTouchEnabled(true);
    list->setBounceEnabled(true);
    list->setContentSize(Size(W, 265));
    // Without clipping, boards and lights that reach outside the list's box are still drawn.
    list->setClippingEnabled(false);
    list->setScrollBarOpacity(0);
    list->setScrollBarPositionFromCorner(Vec2(-7, -7));
    list->setAnchorPoint(Vec2(0.5f, 0.5f));
    list->forceDoLayout();
    _levelList = list.get();
    // The list has no parent yet; this reference keeps it alive after the local one ends with the
    // method.
    _levelListOwner = list;

    _levelButtons.clear();
    _levelLights.clear();
    for (int i = 0; i < _levelCount; ++i) {
        RefPtr<Sprite> light = frameSprite("light_effect.png");
        // The four lights start turned by 0, 30, 60 and 90 degrees, so they do not look identical.
        light->setRotation(30.f * float(i));
        RefPtr<RadioButton> button =
            RadioButton::create("level_bt.png", "level_bt.png", "level_bt.png", "level_bt.png",
                                "level_bt.png", TextureResType::Plist);
        button->addEventListener([this](RadioButton* sender, RadioButton::EventType type) {
            onChangedRadioButtonSelect(sender, type);
        });
        // The finger is down on a level: its first puzzle starts decoding before the lift.
        button->addTouchEventListener([this](Ref* sender, Widget::TouchEventType type) {
            auto* pressed = dynamic_cast<RadioButton*>(sender);
            if (pressed && type == Widget::TouchEventType::Began)
                decodeLevelAhead(pressed->getTag());
        });
        // The tag is the level number that both listeners pass on, and it selects the entry in
        // kLevelScreens.
        button->setTag(i);
        button->setAnchorPoint(Vec2(0.5f, 0.5f));
        button->setPosition(button->getContentSize().width * float(i), H / 2);
        light->setPosition(216.5f, 132.5f);
        // The negative order draws the light behind its button, while the caption is added at 100,
        // in front.
        button->addChild(light, -1);
        _levelButtons.push_back(button.get());
        _levelLights.push_back(light.get());
        list->pushBackCustomItem(button);
    }

    for (int i = 0; i < _levelCount; ++i) {
        // Gives 1 to 4 seconds for each half, so a full pulse takes 2 to 8 seconds and the lights
        // fall out of step.
        float d = float(randomDraw() % 4 + 1);
        _levelLights[size_t(i)]->runAction(
            act::repeatForever(act::sequence({act::scaleTo(d, 1.05f), act::scaleTo(d, 0.75f)})));
        if (owned[size_t(i)]) {
            Vec2 lp = _levelLights[size_t(i)]->getPosition();
            // The caption is placed from the light's centre: 216.5 + 5 and 132.5 + 10 give 221.5
            // and 142.5 in the button's own coordinates.
            owned[size_t(i)]->setPosition(lp.x + 5, lp.y + 10);
            _levelButtons[size_t(i)]->addChild(owned[size_t(i)], 100);
        }
    }

    list->setItemsMargin(-40);
    list->setInnerContainerSize(Size(900, 265));
    // Four boards overlapping by 40 are wider than the screen, which would leave Hardest half
    // off the edge behind a hidden scroll bar: the strip is shrunk to show all four at rest.
    list->forceDoLayout();
    // Read only after the layout pass, which settles the real width from the items and their
    // margin.
    float stripWidth = list->getInnerContainerSize().width;
    if (stripWidth > W) {
        list->setContentSize(Size(stripWidth, 265));
        // For a strip of 1280 on a screen of 1024 the scale is 0.8, which brings it to exactly
        // 1024. The height shrinks by the same factor, from 265 to 212.
        list->setScale(W / stripWidth);
        list->forceDoLayout();
    }
    // The strip starts off screen and ends centred: with W = 1000 it begins at 2000 and moves by
    // -1500 to 500.
    list->setPosition(2 * W, H / 2);
    list->runAction(act::elasticInOut(act::moveBy(1.5f, Vec2(W / 2 - 2 * W, 0)), 0.6f));
}

// Places nine sprites, each with an optional entrance and an optional idle loop. The switch on the
// index decides which of them it gets, and the code after it handles the four combinations.
void SelectionScene::createGroupItem() {
    float W = _visibleSize.width, H = _visibleSize.height;
    // The position in this list is the case number in the switch below. _decorationCount must not
    // exceed its length, or the lookup runs past the end.
    _decorationFrames = {"tree0.png",    "tree1.png", "tree2.png", "tree3.png",  "lion4.png",
                         "giraffe5.png", "pig6.png",  "cow7.png",  "parrot8.png"};
    _decorations.clear();
    for (int i = 0; i < _decorationCount; ++i) {
        RefPtr<Sprite> s = frameSprite(_decorationFrames[size_t(i)]);
        Size c = s->getContentSize();
        float w = c.width, h = c.height;
        ActionPtr entrance;
        ActionPtr idle;
        Vec2 start;
        switch (i) {
            // The first four stand in their corners from the start. Cases 0 and 1 stretch upright
            // by a tenth and back, and cases 2 and 3 have no action at all.
            case 0:
                start = Vec2(w / 2, H - h / 2);
                idle = act::sequence({act::scaleTo(2, 1, 1.1f), act::scaleTo(2, 1, 1)});
                break;
            case 1:
                start = Vec2(W - w / 2, H - h / 2);
                idle = act::sequence({act::scaleTo(3, 1, 1.1f), act::scaleTo(3, 1, 1)});
                break;
            case 2:
                start = Vec2(w / 2, h / 2);
                break;
            case 3:
                start = Vec2(W - w / 2, h / 2);
                break;
            case 4:
                start = Vec2(-W / 2, H - h / 2);
                // Ends flush with the left edge: with W = 1000 and w = 200 it goes from -500 by
                // 600 to 100, which is w / 2.
                entrance = act::moveBy(2.2f, Vec2(W / 2 + w / 2, 0));
                idle = act::sequence({act::moveBy(3, Vec2(-3, 0)), act::moveBy(2, Vec2(3, 0))});
                break;
            case 5:
                start = Vec2(1.5f * W, H - h / 2);
                // The mirror of case 4: with the same sizes it goes from 1500 by -600 to 900,
                // which is W - w / 2.
                entrance = act::moveBy(2.2f, Vec2(-W / 2 - w / 2, 0));
                idle = act::sequence({act::moveBy(3, Vec2(3, 0)), act::moveBy(2, Vec2(-3, 0))});
                break;
            case 6:
                start = Vec2(-W / 2, h / 2);
                entrance = act::moveBy(2.2f, Vec2(W / 2 + w / 2, 0));
                idle = act::sequence({act::scaleTo(2, 1.01f), act::scaleTo(2, 0.99f)});
                break;
            case 7:
                start = Vec2(1.5f * W, h / 2);
                // The extra 23 leaves this one 23 points past the right edge, and without an idle
                // loop it rests there.
                entrance = act::moveBy(2.2f, Vec2(-W / 2 - w / 2 + 23, 0));
                break;
            default:
                start = Vec2(W / 2, H + h / 1.65f);
                // Drops from above the screen to the same distance below the top edge: for h = 165
                // from H + 100 to H - 100.
                entrance = act::moveBy(2.2f, Vec2(0, -2 * h / 1.65f));
                idle =
                    act::sequence({act::moveBy(1.3f, Vec2(5, 7)), act::moveBy(1.3f, Vec2(-5, -7))});
                break;
        }
        s->setPosition(start);
        // The corner trees go in front of the animals, which slide in behind them.
        _backgroundLayer->addChild(s, i < 4 ? 2 : 0);
        _decorations.push_back(s.get());

        if (entrance) {
            // Easing changes only the pace, so the end points worked out above still hold.
            entrance = act::elasticInOut(entrance, i == 8 ? 0.6f : 0.5f);
            // A plain pointer is enough because the sprite itself runs this action; a counted
            // reference would make the two keep each other alive.
            Sprite* raw = s.get();
            if (idle) {
                // The idle loop starts once the decoration has arrived.
                s->runAction(act::sequence({entrance, act::call([raw, idle] {
                                                raw->runAction(act::repeatForever(idle));
                                            })}));
            } else {
                s->runAction(entrance);
            }
        } else if (idle) {
            // Without an entrance there is nothing to wait for, so the loop starts immediately.
            s->runAction(act::repeatForever(idle));
        }
    }
}

// Builds the overlay in advance and hides it, so showing it later takes only two visibility
// changes.
void SelectionScene::actionBeforeLoad() {
    float W = _visibleSize.width, H = _visibleSize.height;
    RefPtr<Sprite> background = fileSprite("Loading/loading_bg.png");
    background->setPosition(W / 2, H / 2);
    stretchTo(background.get(), W, H);
    background->setVisible(false);
    // Above the home button, so nothing can be tapped while the level's resources load.
    addChild(background, 100, "loadingBackground");
    _loadingBackground = background.get();

    RefPtr<Sprite> picture = fileSprite("Loading/loading_ap.png");
    picture->setPosition(W / 2, H / 2);
    picture->setScale(0.5f);
    picture->setVisible(false);
    // One step above the loading background, so the picture is drawn over it.
    addChild(picture, 101, "loadingPicture");
    _loadingPicture = picture.get();
}

void SelectionScene::onChangedRadioButtonSelect(RadioButton* button, RadioButton::EventType type) {
    // Selecting one button can also report that another was unselected; that event must not open a
    // level.
    if (!button || type != RadioButton::EventType::Selected) return;
    Audio::play(kClick, false, AudioManager::volume);
    int tag = button->getTag();
    // Guards the table lookup below, which has exactly four entries.
    if (tag < 0 || tag >= 4) return;
    if (_gameManager)
        _gameManager->setCurrentScreen(kLevelScreens[tag].name, kLevelScreens[tag].screenClass);
    // A choice made without a press (the keyboard, a harness) decodes ahead all the same.
    decodeLevelAhead(tag);
    switch (tag) {
        case 0:
            easyMode();
            break;
        case 1:
            imageNormalMode();
            break;
        case 2:
            imgHardMode();
            break;
        default:
            hardestMode();
            break;
    }
}

void SelectionScene::decodeLevelAhead(int tag) {
    // The play order is fixed here instead of when the puzzle is built, so that its animals
    // decode on the workers while the fade or the loading picture runs (queued again: no-op).
    if (tag == 0)
        TextureCache::instance().prefetch(EasyMode::nextPuzzlePictures(), true);
    else if (tag == 1)
        TextureCache::instance().prefetch(MainScene::nextPuzzlePictures(), true);
}

void SelectionScene::openLevel(SceneKind level, const std::string& track) {
    RefPtr<Scene> next = SceneNavigator::current().create(level);
    // On failure the menu and its music stay as they are, because both are changed only after this
    // test.
    if (!next) {
        log("SelectionScene: no scene for the chosen level");
        return;
    }
    Stage::instance().replaceScene(transition::fade(0.4f, next));
    switchMusic(track);
}

// The track is taken by value and moved into the closure, since the closure may run after the
// caller's string is gone.
void SelectionScene::openWhenLoaded(bool ready, SceneKind level, std::string track) {
    auto open = [this, level, track = std::move(track)] { openLevel(level, track); };
    if (ready) {
        open();
        return;
    }
    _loadingPicture->setVisible(true);
    _loadingBackground->setVisible(true);
    _pendingSteps.changeSceneAfter(kLoadingDelay, std::move(open));
}

void SelectionScene::switchMusic(const std::string& track) {
    // With music off this returns before stopAll, so sounds already playing are left alone.
    if (!AudioManager::bMusic) return;
    Audio::stopAll();
    // A new track only takes over from an earlier one: without a valid id nothing is started.
    if (AudioManager::_audioID != Audio::kInvalidId)
        AudioManager::setMusicTrack(Audio::play(track, true, AudioManager::volumeBgMusic));
}

void SelectionScene::easyMode() {
    Audio::play(kClick, false, AudioManager::volume);
    // Easy has no loading flag to check, so it opens directly and the overlay is never used.
    openLevel(SceneKind::Easy, AudioManager::backgroundMusic);
}

void SelectionScene::imageNormalMode() {
    Audio::play(kClick, false, AudioManager::volume);
    // The flag is read at the moment of the choice and decides between opening now and showing the
    // overlay first.
    openWhenLoaded(AudioManager::loadResNormal, SceneKind::Normal, AudioManager::backgroundMusic2);
}

void SelectionScene::imgHardMode() {
    openAnimalList(false, AudioManager::backgroundMusic3);
}

void SelectionScene::hardestMode() {
    openAnimalList(true, AudioManager::backgroundMusic4);
}

void SelectionScene::openAnimalList(bool hardest, const std::string& track) {
    // Hard and Hardest open the same kind of scene, so the difficulty has to be recorded before
    // that scene is created.
    AudioManager::pickHardLevel(hardest ? HardLevel::Hardest : HardLevel::Hard);
    Audio::play(kClick, false, AudioManager::volume);
    openWhenLoaded(AudioManager::loadResHard, SceneKind::AnimalList, track);
}

// Works as a timer measured in distance. On a screen 1024 wide the first replay comes after about
// 512 / 170 = 3 seconds. The sprite then restarts past the right edge, so later rounds take a
// little over 6 seconds.
void SelectionScene::update(float dt) {
    if (!_tickSprite) return;
    // Scaling by dt keeps the interval the same at any frame rate.
    _tickSprite->setPositionX(_tickSprite->getPositionX() - kTickSpeed * dt);
    if (_tickSprite->getPositionX() < 0) {
        Rect box = getBoundingBox();
        _tickSprite->setPosition(box.maxX() + _tickSprite->getContentSize().width / 2,
                                 _tickSprite->getPositionY());
        replayCaptions();
    }
}

// Not the same calls as in init: Normal gets another argument here and Hardest another animation,
// so the two blocks cannot simply be merged.
void SelectionScene::replayCaptions() {
    if (_labelEasy) _labelEasy->animateJump(1, 7);
    if (_labelNormal) _labelNormal->animateInSwell(1);
    if (_labelHard) _labelHard->animateStretchElastic(3, 1, 1);
    if (_labelHardest) _labelHardest->animateInSwell(0.7f);
}
