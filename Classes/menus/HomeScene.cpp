/*
 * Builds the home screen and answers its touches and the Back key. init lays out the pictures, the
 * two start buttons and a settings panel whose seven sprites each get a touch listener; all of
 * these lead to onPanelTouchBegan, which branches on the sprite's tag. settingOn and settingOff
 * move the panel's buttons between their places around the gear and a spot off screen, and
 * pauseMusic brings out the two sound toggles. Sound choices go to both Preferences and
 * AudioManager, so the next home scene starts with them. The picture lists at the top have to
 * follow what init builds.
 */
#include "menus/HomeScene.h"

#include <cmath>
#include <new>

#include "app/SceneNavigator.h"
#include "audio/AudioManager.h"
#include "core/GameManager.h"
#include "core/PreferenceKeys.h"
#include "engine/actions/Action.h"
#include "engine/app/Stage.h"
#include "engine/app/Transition.h"
#include "engine/audio/AudioPlayer.h"
#include "engine/base/Log.h"
#include "engine/base/Platform.h"
#include "engine/events/EventDispatcher.h"
#include "engine/files/Files.h"
#include "engine/particles/ParticleEmitter.h"
#include "engine/scene/TextureCache.h"
#include "engine/storage/Preferences.h"
#include "engine/ui/ImageButton.h"
#include "localization/LanguageChoose.h"
#include "menus/SelectionScene.h"
#include "publisher/InfoHome.h"
#include "publisher/MoreGamePanel.h"
#include "publisher/ParentGate.h"
#include "widgets/SpriteOrEmpty.h"

using namespace engine;

namespace {

void playClick() {
    Audio::play("Music/click.mp3", false, AudioManager::volume);
}

// Waits, then swells, shrinks and settles, which takes 0.6 seconds after the wait. The scales are
// absolute, so the node ends at 1.0 whatever scale it had before.
ActionPtr popAfter(float wait) {
    return act::sequence({act::delay(wait), act::scaleTo(0.2f, 1.1f), act::scaleTo(0.2f, 0.9f),
                          act::scaleTo(0.2f, 1.0f)});
}

}  // namespace

namespace {

// Wraps the layer that makeLayer returns in a new scene. The picture needs are set before the
// layer is made. The result is null if either the scene or the layer cannot be built.
template <typename Make>
RefPtr<Scene> sceneHolding(Make makeLayer) {
    RefPtr<Scene> scene = Scene::create();
    if (!scene) return nullptr;
    scene->setPictureNeeds(HomeScene::pictureNeeds());
    RefPtr<HomeScene> layer = makeLayer();
    if (!layer) return nullptr;
    scene->addChild(layer);
    return scene;
}

// What the home scene's first frame shows: its own pictures and the more-games corner's arrows
// and buttons.
std::vector<std::string> homeShown() {
    // Keep this in step with init: a picture file that init adds to the visible screen belongs
    // here too. Panel pictures such as setting_bt.png are sprite frames and are not listed one by
    // one.
    return {"Home/Home/bg.jpg",        "Home/Home/play.png",       "Home/Home/font.png",
            "Home/Home/OUR_GAMES.png", "Home/white2.png",          "Praticle/particle_follow.png",
            "Mivorra/ourgame.png",     "Mivorra/ourgame_next.png", "Mivorra/ourgame_back.png",
            "Mivorra/moregamex.png",   "Mivorra/moregameIcon.png"};
}

// What it builds hidden: the loading picture a start press shows, and the picture of each
// listed game's animation (the more-games page shows one at a time).
void addHomeHidden(std::vector<std::string>& out) {
    out.emplace_back("Loading/loading_bg.png");
    out.emplace_back("Loading/loading_ap.png");
    const ValueMap list = Files::instance().readValueMapFromPlist(MoreGamePanel::kListFile);
    // An entry that is not a map, has no URL or has an unusable name is skipped, and the rest
    // still count. A usable base "abc" adds "Mivorra/Spine/abc.png".
    for (const auto& [key, entry] : list) {
        if (entry.type() != Value::Type::Map) continue;
        auto url = entry.asMap().find("URL");
        if (url == entry.asMap().end()) continue;
        const std::string base = url->second.asString();
        if (MoreGamePanel::isUsableFileBase(base)) out.push_back("Mivorra/Spine/" + base + ".png");
    }
}

}  // namespace

// Joins the visible and the hidden pictures into one flat list. The sprite sheet and the pictures
// of the level selection are left out; only pictureNeeds names those.
std::vector<std::string> HomeScene::builtPictures() {
    std::vector<std::string> out = homeShown();
    addHomeHidden(out);
    return out;
}

PictureNeeds HomeScene::pictureNeeds() {
    PictureNeeds needs;
    needs.firstFrame = homeShown();
    addHomeHidden(needs.builtHidden);
    needs.sheets = {"Home/spriteGroup.plist"};
    // The start buttons lead to the level selection: its pictures decode while home shows.
    needs.ahead = SelectionScene::builtPictures();
    return needs;
}

RefPtr<Scene> HomeScene::createScene() {
    return sceneHolding([] { return HomeScene::create(); });
}

// Builds the layer by hand because _afterPopup must be set before init runs: init reads it when it
// creates the more-games panel. If init fails, the RefPtr releases the layer and the result is
// null.
RefPtr<Scene> HomeScene::createSceneAfterPopup() {
    return sceneHolding([]() -> RefPtr<HomeScene> {
        RefPtr<HomeScene> layer(new (std::nothrow) HomeScene());
        if (!layer) return nullptr;
        layer->_afterPopup = true;
        return layer->init() ? layer : nullptr;
    });
}

// False once a start press has been accepted, and while the language popup, the information popup
// or the parental gate is open. The popups are found by the tags they get in onPanelTouchBegan, so
// those tags must stay set.
bool HomeScene::canBeRebuilt() const {
    return !_leaving && !getChildByTag(kLanguagePopupTag) && !getChildByTag(kInfoPopupTag) &&
           !ParentGate::current();
}

bool HomeScene::isMusicOn() const {
    return AudioManager::bMusic;
}

bool HomeScene::isSpeakerOn() const {
    return AudioManager::bSpeaker;
}

// Rounds to the nearest millisecond: 12.3456 seconds becomes 12346.
int64_t HomeScene::nowMs() {
    return static_cast<int64_t>(std::llround(platform().now() * 1000.0));
}

// The order of the steps matters. Sound settings come first because the music start and the toggle
// pictures use them, then the panel and its buttons, then tags, places and listeners, which need
// the sprites to exist. Returns false only when the colour layer cannot be set up.
bool HomeScene::init() {
    const Size visible = Stage::instance().getVisibleSize();
    if (!initWithColor(Color4B(255, 255, 255, 255), visible.width, visible.height)) return false;

    Preferences& prefs = Preferences::instance();
    // kSettingDefault tells whether the defaults were ever stored. Without it a first run would
    // read its sound settings before any had been written.
    if (prefs.getBool(prefkeys::kSettingDefault)) {
        AudioManager::setVolume(prefs.getBool(prefkeys::kSpeaker) ? 1.0f : 0.0f);
        AudioManager::setVolumeBgMusic(prefs.getBool(prefkeys::kMusic) ? 0.1f : 0.0f);
        AudioManager::setMusic(prefs.getBool(prefkeys::kMusicClicked));
        AudioManager::setSpeaker(prefs.getBool(prefkeys::kSpeakerClicked));
    } else {
        // Stored before the music start and the toggle pictures read kMusic and kSpeaker further
        // down, so a first run shows both as on. kSettingDefault is among the keys, so later runs
        // take the other branch.
        for (const char* key :
             {prefkeys::kSettingDefault, prefkeys::kGuideEasyDefault, prefkeys::kMusic,
              prefkeys::kSpeaker, prefkeys::kMusicClicked, prefkeys::kSpeakerClicked})
            prefs.setBool(key, true);
        AudioManager::setMusic(true);
        AudioManager::setSpeaker(true);
    }

    RefPtr<KeyListener> keys = KeyListener::create();
    keys->onKeyReleased = [this](KeyCode key) { onBackKeyReleased(key); };
    Stage::instance().getEventDispatcher().addListenerWithSceneGraphPriority(keys, this);
    _firstBackPress = true;
    _visibleSize = visible;
    const float w = visible.width, h = visible.height;

    RefPtr<Sprite> backdrop = fileSprite("Home/Home/bg.jpg");
    backdrop->setPosition(w / 2, h / 2);
    backdrop->setAnchorPoint(Vec2(0.5f, 0.5f));
    addChild(backdrop);

    const char* playPicture = "Home/Home/play.png";
    RefPtr<ImageButton> play = ImageButton::create(playPicture, playPicture, playPicture);
    // Falls back to a button without a picture, so the calls below always have an object to work
    // on.
    if (!play) play = ImageButton::create();
    play->setScale(1.2f);
    play->setPressedActionEnabled(true);
    play->setPosition(w / 3.3f, h * 0.65f);
    addChild(play, 20, "btnPlay");
    play->addTouchEventListener(
        [this](Ref* sender, Widget::TouchEventType type) { onStartButton(sender, type); });
    play->runAction(
        act::repeatForever(act::sequence({act::scaleTo(0.5f, 1.25f), act::scaleTo(0.5f, 1.2f)})));

    // The white picture sits on the play button and turns 180 degrees a second. The emitter is its
    // child and placed away from its centre, so the sparkle circles the button once every two
    // seconds.
    RefPtr<Sprite> white = fileSprite("Home/white2.png");
    white->setPosition(play->getPosition());
    addChild(white, 30);
    RefPtr<ParticleEmitter> sparkle = ParticleEmitter::create("Praticle/particle_follow.plist");
    if (sparkle) {
        if (RefPtr<Texture> tex = TextureCache::instance().addImage("Praticle/particle_follow.png"))
            sparkle->setTexture(tex);
        sparkle->setStartSpin(0);
        sparkle->setEndSpin(0);
        sparkle->setScale(1);
        sparkle->setPosition(1.2f * white->getContentSize().width, white->getContentSize().height);
        white->addChild(sparkle);
    }
    white->runAction(act::repeatForever(act::rotateBy(1.0f, 180)));

    const Size playSize = play->getContentSize();
    RefPtr<Sprite> ourGames = fileSprite("Home/Home/OUR_GAMES.png");
    // Placed relative to the play button, so it moves along with it. On a 1280 wide screen with a
    // 200 wide button, play is at x = 1280 / 3.3, about 388, and this picture at 388 + 500 = 888.
    ourGames->setPosition(play->getPositionX() + 2.5f * playSize.width, play->getPositionY() - 130);
    addChild(ourGames, 1);
    ourGames->runAction(act::sequence({act::delay(0.6f), act::scaleTo(0.2f, 1.1f),
                                       act::scaleTo(0.2f, 0.9f), act::scaleTo(0.2f, 1.0f)}));
    if (RefPtr<MoreGamePanel> panel = MoreGamePanel::create(!_afterPopup)) {
        panel->setPosition(226, 160);
        ourGames->addChild(panel, 100);
    }

    const char* startPicture = "Home/Home/font.png";
    RefPtr<ImageButton> start = ImageButton::create(startPicture, startPicture, startPicture);
    if (!start) start = ImageButton::create();
    start->setPressedActionEnabled(true);
    // Below the play button by 1.1 times its height. Both buttons call onStartButton, so pressing
    // either one starts the game.
    start->setPosition(play->getPositionX(), play->getPositionY() - 1.1f * playSize.height);
    addChild(start, 1, "bgbtnPlay");
    start->addTouchEventListener(
        [this](Ref* sender, Widget::TouchEventType type) { onStartButton(sender, type); });
    start->runAction(
        act::repeatForever(act::sequence({act::delay(10.0f), act::scaleTo(0.1f, 1.05f),
                                          act::scaleTo(0.1f, 0.95f), act::scaleTo(0.1f, 1.0f)})));

    RefPtr<Layer> panelLayer = Layer::create();
    panelLayer->setAnchorPoint(Vec2(0.5f, 0.5f));
    panelLayer->setContentSize(Size(w, h));
    panelLayer->setPosition(0, 0);
    // A plain pointer: the local panelLayer keeps the layer alive until addChild hands it to the
    // scene graph near the end of the layout. listBtnChooseScene adds its sprites through this
    // pointer, so it must be set before that call.
    _settingPanel = panelLayer.get();

    listBtnChooseScene();

    // The picture follows the stored kMusic while a tap tests AudioManager::bMusic, which was
    // loaded from kMusicClicked. The two keys are always written together in this code, which
    // keeps picture and tap in agreement.
    RefPtr<Sprite> music =
        frameSprite(prefs.getBool(prefkeys::kMusic) ? "Home/musicOn.png" : "Home/musicOFF.png");
    RefPtr<Sprite> speaker = frameSprite(prefs.getBool(prefkeys::kSpeaker) ? "Home/speakerOn.png"
                                                                           : "Home/speakerOFF.png");
    for (Sprite* toggle : {music.get(), speaker.get()}) {
        // The ring is centred on the toggle and has a negative z-order, so it is drawn behind it.
        // As a child it moves, scales and hides with the toggle.
        RefPtr<Sprite> ring = frameSprite("volume_bt_bg.png");
        ring->setPosition(toggle->getContentSize().width / 2, toggle->getContentSize().height / 2);
        toggle->addChild(ring, -1);
    }
    _musicToggle = music.get();
    _speakerToggle = speaker.get();

    // onPanelTouchBegan chooses its action by these tags alone, so each sprite with a listener
    // needs its own.
    _volumeButton->setTag(kVolumeTag);
    _shareButton->setTag(kShareTag);
    _languageButton->setTag(kLanguageTag);
    _musicToggle->setTag(kMusicTag);
    _speakerToggle->setTag(kSpeakerTag);
    _infoButton->setTag(kInfoTag);
    _settingButton->setTag(kSettingTag);

    const Size gear = _settingButton->getContentSize();
    // Keeps the gear's centre two thirds of its size away from the top right corner. A 90 by 90
    // gear on a 1280 by 720 screen lands at (1220, 660).
    _settingButton->setPosition(w - gear.width / 1.5f, h - gear.height / 1.5f);
    const Vec2 g = _settingButton->getPosition();
    // The closed panel starts with its buttons stacked under the gear; settingOn spreads them out.
    for (Sprite* s : {_volumeButton, _infoButton, _shareButton, _languageButton}) s->setPosition(g);
    const Size bg = _settingBackground->getContentSize();
    _settingBackground->setPosition(w - bg.width / 2, h - bg.height / 2);
    // Starts transparent, so that the fade in settingOn has something to bring up.
    _settingBackground->setOpacity(0);
    _musicToggle->setPosition(_volumeButton->getPosition());
    _speakerToggle->setPosition(_volumeButton->getPosition());

    // From back to front: background 97, sound toggles 98, round buttons 99, gear 100. The gear
    // has to stay on top because the other buttons start out beneath it.
    _settingBackground->setLocalZOrder(97);
    _settingPanel->addChild(music, 98);
    _settingPanel->addChild(speaker, 98);
    _settingButton->setLocalZOrder(100);
    for (Sprite* s : {_languageButton, _infoButton, _volumeButton, _shareButton})
        s->setLocalZOrder(99);
    addChild(panelLayer, 102);

    EventDispatcher& dispatcher = Stage::instance().getEventDispatcher();
    // Each listener is tied to its own sprite and captures that sprite, so one handler serves all
    // seven. Swallowing a claimed touch keeps a tap on the gear from also triggering the buttons
    // stacked below it.
    for (Sprite* s : {_shareButton, _languageButton, _volumeButton, _infoButton, _musicToggle,
                      _speakerToggle, _settingButton}) {
        RefPtr<TouchListener> listener = TouchListener::create();
        listener->setSwallowTouches(true);
        listener->onTouchBegan = [this, s](Touch& touch) { return onPanelTouchBegan(s, touch); };
        dispatcher.addListenerWithSceneGraphPriority(listener, s);
    }

    actionBeforeLoad();

    _gameManager = GameManager::getInstance();
    if (_gameManager) {
        _gameManager->setUpIOS();
        _gameManager->initFirebase();
        _gameManager->setCurrentScreen("HomeScreen", "HomeScreenScene");
        _gameManager->getPubId();
        _gameManager->getGameInfo();
    }
    return true;
}

// Starts the music and creates the panel's sprites. A track is started only if music is on and no
// track id is stored, so coming back to the home scene does not start a second one. It needs
// _settingPanel and the volumes that init sets beforehand.
void HomeScene::listBtnChooseScene() {
    if (Preferences::instance().getBool(prefkeys::kMusic) &&
        AudioManager::_audioID == Audio::kInvalidId)
        AudioManager::setMusicTrack(
            Audio::play(AudioManager::backgroundMusic2, true, AudioManager::volumeBgMusic));

    // Owned by the panel from here on; init() gives them their places and z-orders.
    auto make = [this](const char* frame) {
        RefPtr<Sprite> s = frameSprite(frame);
        _settingPanel->addChild(s);
        return s.get();
    };
    _settingButton = make("setting_bt.png");
    _infoButton = make("info_bt.png");
    _volumeButton = make("volum_bt.png");
    _shareButton = make("share_bt.png");
    _languageButton = make("language_bt.png");
    _settingBackground = make("setting_bg.png");
}

// Adds the loading background and picture hidden, and keeps pointers to them, so both are already
// built when they are needed.
void HomeScene::actionBeforeLoad() {
    const float w = _visibleSize.width, h = _visibleSize.height;
    RefPtr<Sprite> bg = fileSprite("Loading/loading_bg.png");
    bg->setPosition(w / 2, h / 2);
    const Size bs = bg->getContentSize();
    // Stretches the picture to the whole screen: a 640 wide picture on a 1280 wide screen gets a
    // horizontal scale of 2. An empty sprite has size zero, and the test avoids dividing by it.
    if (bs.width > 0 && bs.height > 0) bg->setScale(w / bs.width, h / bs.height);
    bg->setVisible(false);
    addChild(bg);
    _loadingBackground = bg.get();

    RefPtr<Sprite> picture = fileSprite("Loading/loading_ap.png");
    picture->setPosition(w / 2, h / 2);
    picture->setScale(0.5f);
    picture->setVisible(false);
    addChild(picture);
    _loadingPicture = picture.get();
}

// The touch is tested in the sprite's own space, so position, scale and rotation are taken into
// account, but visibility is not. That is why closed buttons are moved away and hidden toggles are
// shrunk. Returning true claims the touch; false lets it go on to others.
bool HomeScene::onPanelTouchBegan(Sprite* element, Touch& touch) {
    const Vec2 p = element->convertTouchToNodeSpace(touch);
    const Size s = element->getContentSize();
    if (!Rect(0, 0, s.width, s.height).containsPoint(p)) return false;

    playClick();
    Preferences& prefs = Preferences::instance();
    switch (element->getTag()) {
        case kVolumeTag: {
            // _volumeCount is 0 while the toggles are tucked in. The first tap brings them out and
            // leaves it at 1; the second takes the other branch, hides them and sets it back to 0.
            const int before = _volumeCount++;
            if (before == 0) {
                pauseMusic();
                _volumeButton->setSpriteFrame("Home/volume_bt_click.png");
            } else {
                for (Sprite* t : {_musicToggle, _speakerToggle}) {
                    // Shrinking matters as much as hiding, since the hit test ignores visibility:
                    // at 0.001 there is practically nothing left to touch. The scale is not
                    // exactly zero, so the node's transform can still be inverted.
                    t->setScale(0.001f);
                    t->setVisible(false);
                    t->setPosition(_volumeButton->getPosition());
                }
                _volumeCount = 0;
                _volumeButton->setSpriteFrame("Home/volume_bt.png");
            }
            break;
        }
        case kShareTag:
            settingOff();
            log("SHARE");
            playClick();
            break;
        case kLanguageTag: {
            RefPtr<LanguageChoose> popup(new (std::nothrow) LanguageChoose());
            if (popup) {
                // canBeRebuilt looks for this tag to see that the popup is open.
                popup->setTag(kLanguagePopupTag);
                popup->setPosition(0, 0);
                addChild(popup, 102);
            }
            // Hides the gear and all its buttons at once, as they are children of the panel.
            _settingPanel->setVisible(false);
            break;
        }
        case kInfoTag: {
            RefPtr<InfoHome> popup(new (std::nothrow) InfoHome(_visibleSize));
            if (popup) {
                popup->setTag(kInfoPopupTag);
                popup->setPosition(0, 0);
                addChild(popup, 102);
            }
            _settingPanel->setVisible(false);
            break;
        }
        case kMusicTag:
            if (AudioManager::bMusic) {
                log("AudioManager::bMusicClicked == false");
                _musicToggle->setSpriteFrame("Home/musicOFF.png");
                Audio::pauseAll();
                // Volume and flags go to Preferences first and AudioManager is then set from the
                // stored values, so the running state and the next start agree. flush ends the
                // group of writes.
                prefs.setFloat(prefkeys::kVolumeBgMusic, 0.0f);
                AudioManager::setVolumeBgMusic(prefs.getFloat(prefkeys::kVolumeBgMusic));
                prefs.setBool(prefkeys::kMusic, false);
                prefs.setBool(prefkeys::kMusicClicked, false);
                AudioManager::setMusic(prefs.getBool(prefkeys::kMusic));
                prefs.flush();
            } else {
                log("AudioManager::bMusicClicked == true");
                _musicToggle->setSpriteFrame("Home/musicOn.png");
                Audio::resumeAll();
                prefs.setFloat(prefkeys::kVolumeBgMusic, 0.1f);
                AudioManager::setVolumeBgMusic(prefs.getFloat(prefkeys::kVolumeBgMusic));
                prefs.setBool(prefkeys::kMusic, true);
                prefs.setBool(prefkeys::kMusicClicked, true);
                AudioManager::setMusic(prefs.getBool(prefkeys::kMusic));
                prefs.flush();
                // If the scene opened with music off, listBtnChooseScene started no track and
                // resumeAll may have nothing to resume. In that case a track is started here, with
                // the volume set just above.
                if (AudioManager::_audioID == Audio::kInvalidId)
                    AudioManager::setMusicTrack(Audio::play(AudioManager::backgroundMusic3, true,
                                                            AudioManager::volumeBgMusic));
            }
            break;
        case kSpeakerTag:
            // Turning the speaker off only sets the effect volume to 0. Clicks are still played,
            // but at that volume, and the music keeps its own volume.
            if (AudioManager::bSpeaker) {
                log("AudioManager::bSpeakerClicked == false");
                _speakerToggle->setSpriteFrame("Home/speakerOFF.png");
                prefs.setFloat(prefkeys::kVolume, 0.0f);
                AudioManager::setVolume(prefs.getFloat(prefkeys::kVolume));
                prefs.setBool(prefkeys::kSpeaker, false);
                prefs.setBool(prefkeys::kSpeakerClicked, false);
                AudioManager::setSpeaker(prefs.getBool(prefkeys::kSpeaker));
                prefs.flush();
            } else {
                log("AudioManager::bSpeakerClicked == true");
                _speakerToggle->setSpriteFrame("Home/speakerOn.png");
                prefs.setFloat(prefkeys::kVolume, 1.0f);
                AudioManager::setVolume(prefs.getFloat(prefkeys::kVolume));
                prefs.setBool(prefkeys::kSpeaker, true);
                prefs.setBool(prefkeys::kSpeakerClicked, true);
                AudioManager::setSpeaker(prefs.getBool(prefkeys::kSpeaker));
                prefs.flush();
            }
            break;
        case kSettingTag: {
            // The first tap finds 0, opens the panel and leaves 1. The next one raises the count
            // to 2, which closes the panel and starts again from 0.
            const int before = _settingCount++;
            if (before == 0) {
                log("clickSetting1");
                settingOn();
            }
            if (_settingCount == 2) {
                log("clickSetting2");
                settingOff();
                _settingCount = 0;
            }
            // The gear ignores taps for half a second, so a quick double tap cannot open and close
            // the panel at once. The delayed call is what switches it on again, so the two must
            // stay together.
            Stage::instance().getEventDispatcher().pauseListenersForNode(_settingButton);
            _settingButton->runAction(
                act::sequence({act::delay(0.5f), act::call([this] { resumeEventTouch(); })}));
            break;
        }
        default:
            break;
    }
    return true;
}

// Opens the panel: the background fades in, the gear turns, and the four buttons jump to their
// places and pop one after another. The info button waits longest, 0.4 seconds, and settles after
// one second.
void HomeScene::settingOn() {
    _settingOpen = true;
    _settingBackground->runAction(act::fadeIn(0.1f));
    _settingButton->runAction(act::rotateTo(0.1f, -135));
    const Vec2 g = _settingButton->getPosition();
    for (Sprite* t : {_musicToggle, _speakerToggle}) {
        // The toggles wait, shrunk and hidden, at the volume button's open position, so pauseMusic
        // can let them slide out from there.
        t->setScale(0.001f);
        t->setVisible(false);
        t->setPosition(g.x - 120, g.y - 65);
    }
    // All places are offsets from the gear. With the gear at (1220, 660), language goes to (1085,
    // 676), volume to (1100, 595), share to (1160, 535) and info to (1240, 525).
    _languageButton->setPosition(g.x - 135, g.y + 16);
    _volumeButton->setPosition(g.x - 120, g.y - 65);
    _shareButton->setPosition(g.x - 60, g.y - 125);
    _infoButton->setPosition(g.x + 20, g.y - 135);
    _languageButton->runAction(popAfter(0.1f));
    _volumeButton->runAction(popAfter(0.2f));
    _shareButton->runAction(popAfter(0.3f));
    _infoButton->runAction(popAfter(0.4f));
}

// Closes the panel and turns the gear back. It does not reset _settingCount; the gear branch and
// the Back key do that themselves.
void HomeScene::settingOff() {
    _settingOpen = false;
    const Vec2 g = _settingButton->getPosition();
    // Beyond the right edge, where the buttons can be neither seen nor touched: on a 1280 wide
    // screen with the gear at x = 1220 this is x = 2500.
    const Vec2 away(_visibleSize.width + g.x, g.y);
    for (Sprite* s : {_volumeButton, _infoButton, _shareButton, _languageButton})
        s->setPosition(away);
    _settingButton->runAction(act::rotateTo(0.1f, 0));
    // Read after the volume button has moved, so the toggles leave the screen with it.
    _musicToggle->setPosition(_volumeButton->getPosition());
    _speakerToggle->setPosition(_volumeButton->getPosition());
    _settingBackground->runAction(act::fadeOut(0.1f));
    // The toggles are gone too, so the next tap on the volume button after reopening must bring
    // them out again.
    _volumeCount = 0;
}

// Shows the two sound toggles and slides them out from the volume button; it does not change the
// playing music. Scale and visibility must be restored first, because settingOn and the second
// volume tap leave them shrunk and hidden.
void HomeScene::pauseMusic() {
    const Vec2 g = _settingButton->getPosition();
    for (Sprite* t : {_musicToggle, _speakerToggle}) {
        t->setScale(1.0f);
        t->setVisible(true);
    }
    // With the gear at (1220, 660) the music toggle ends at (1000, 605) and the speaker toggle at
    // (1035, 525). Each slides for 0.1 seconds and then pops.
    _musicToggle->runAction(
        act::sequence({act::moveTo(0.1f, Vec2(g.x - 220, g.y - 55)), act::scaleTo(0.2f, 1.1f),
                       act::scaleTo(0.2f, 0.9f), act::scaleTo(0.2f, 1.0f)}));
    _speakerToggle->runAction(
        act::sequence({act::moveTo(0.1f, Vec2(g.x - 185, g.y - 135)), act::scaleTo(0.2f, 1.1f),
                       act::scaleTo(0.2f, 0.9f), act::scaleTo(0.2f, 1.0f)}));
}

// Counterpart of the pause in the gear branch, called half a second later by the action running on
// the gear.
void HomeScene::resumeEventTouch() {
    Stage::instance().getEventDispatcher().resumeListenersForNode(_settingButton);
}

// Reacts to the finished press only. _leaving lets just one press through, even if both start
// buttons are hit, and also makes canBeRebuilt answer false from then on.
void HomeScene::onStartButton(Ref* sender, Widget::TouchEventType type) {
    if (type != Widget::TouchEventType::Ended || _leaving) return;
    _leaving = true;
    if (Widget* button = dynamic_cast<Widget*>(sender)) button->setEnabled(false);
    playClick();
    RefPtr<Scene> selection = SceneNavigator::current().create(SceneKind::Selection);
    if (!selection) {
        log("HomeScene: the level selection could not be built");
        return;
    }
    // The new scene is fully built before the switch, which fades through white for 0.2 seconds.
    Stage::instance().replaceScene(transition::fadeWhite(0.2f, selection));
}

// Each call makes a new sprite that fades out in half a second and then removes itself, so nothing
// has to keep track of it.
void HomeScene::showExitHint() {
    RefPtr<Sprite> hint = fileSprite("Home/tabExit.png");
    hint->setScale(0.8f);
    hint->setPosition(_visibleSize.width / 2, _visibleSize.height / 4);
    addChild(hint, 100);
    hint->runAction(act::sequence({act::fadeOut(0.5f), act::removeSelf()}));
}

void HomeScene::onBackKeyReleased(KeyCode key) {
    if (key != KeyCode::Back) return;
    // An open panel closes first, as a second gear tap would (so the next tap opens it).
    if (_settingOpen) {
        settingOff();
        _settingCount = 0;
        log("Back: settings closed");
        return;
    }
    // The very first press has no earlier time to compare with, so it only records one and shows
    // the hint. The flag stays false afterwards, and later presses are judged by time alone.
    if (_firstBackPress) {
        _lastBackTime = nowMs();
        showExitHint();
        _firstBackPress = false;
        log("CLICK1");
        return;
    }
    const int64_t now = nowMs();
    // A press that comes too late counts as a new first press: it restarts the wait and shows the
    // hint again. The comparison is strict, so a press exactly kBackQuitMs after the last one
    // still ends the game.
    if (now - _lastBackTime > kBackQuitMs) {
        _lastBackTime = now;
        showExitHint();
    } else {
        Stage::instance().end();
        log("CLICK2");
    }
}
