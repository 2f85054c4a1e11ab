/*
 * Runs a drag-and-drop puzzle in which one of three animals belongs on a shadow. init builds the
 * board through randomSprite, which hooks the touch handlers to the pieces, then starts the guide
 * and the frame updates. A correct drop sets `celebrating`, and update then steps the celebration
 * until it hands over to the end buttons and the tap targets. From there the player replays the
 * same board or leaves for a fresh scene. `pieces` and `markers` are parallel: index i of one is
 * judged against index i of the other, so they must shrink and be restored together.
 */
#include "puzzles/EasyMode.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/SceneNavigator.h"
#include "audio/AudioManager.h"
#include "core/GameManager.h"
#include "core/GameRandom.h"
#include "core/InterstitialPacing.h"
#include "core/PreferenceKeys.h"
#include "engine/actions/Action.h"
#include "engine/app/Stage.h"
#include "engine/audio/AudioPlayer.h"
#include "engine/base/Log.h"
#include "engine/base/Platform.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/TextureCache.h"
#include "engine/text/BMFont.h"
#include "localization/LanguageManager.h"
#include "menus/SelectionScene.h"
#include "widgets/AnimatedBitmapLabel.h"
#include "widgets/SpriteOrEmpty.h"

using namespace engine;

namespace {

int playEffect(const std::string& file) {
    return PuzzleFlow::playEffect(file);
}

EventDispatcher& dispatcher() {
    return Stage::instance().getEventDispatcher();
}

}  // namespace

// The position in this list is the subject's index in the play order, and kSubjectCount must not
// exceed its length. A name is also a file stem: "Ant_r" leads to "EasyMode/Ant_r.png",
// "EasyMode/Ant_r_sd.png" and "Background/Easy/Ant_r_bg.jpg". Reordering the list also moves the
// two subjects that randomSprite places by number.
const std::vector<std::string>& EasyMode::subjectNames() {
    static const std::vector<std::string> kNames = {
        "Ant_r",      "Antelope_r",  "Bear_r",   "Bee_r",       "Bird_r",    "Butterfly_r",
        "Camel_r",    "Cat_r",       "Crab_r",   "Dog_r",       "Dolphin_r", "Eagle_r",
        "Elephant_r", "Fish_r",      "Fox_r",    "Frog_r",      "Horse_r",   "Kangaroo_r",
        "Ladybug_r",  "Lion_r",      "Monkey_r", "Owl_r",       "Parrot_r",  "Penguins_r",
        "Rabbit_r",   "SeaTurtle_r", "Shark_r",  "Sheep_r",     "Tiger_r",   "Zebra_r",
        "Bat_r",      "Buffalo_r",   "Cow_r",    "Dragonfly_r", "Goat_r",    "Panda_r",
        "Rhino_r",    "Spider_r"};
    return kNames;
}

namespace {

const std::vector<std::string> kEasyShown = {"Home/menu.png", "EasyMode/choose_bg.png",
                                             "Home/guide.png"};

// The name's font, shown when the picture is finished.
std::vector<std::string> easyHidden() {
    // Must stay the same path that randomSprite builds for the name label; otherwise the wrong
    // font pages are announced.
    return BMFont::pagePictures("fonts/NewFontEasy/" + LanguageManager::fontEasy + ".fnt");
}

}  // namespace

// The pictures needed whichever animal comes up, for a scene that wants to load them ahead of this
// one.
std::vector<std::string> EasyMode::builtPictures() {
    std::vector<std::string> out = kEasyShown;
    for (std::string& name : easyHidden()) out.push_back(std::move(name));
    return out;
}

PictureNeeds EasyMode::pictureNeeds() {
    PictureNeeds needs;
    // The animal the play order hands out next decodes on the workers while the puzzle is
    // built (the level selection or the last celebration has queued it already). Its decoys
    // are drawn by lot as it is built and are queued there.
    needs.firstFrame = kEasyShown;
    needs.decodedWhileBuilding = nextPuzzlePictures();
    needs.firstFrame.insert(needs.firstFrame.end(), needs.decodedWhileBuilding.begin(),
                            needs.decodedWhileBuilding.end());
    needs.builtHidden = easyHidden();
    // Any subject can be drawn as a decoy, so all of them are listed as possible.
    for (const std::string& name : subjectNames())
        needs.byLot.push_back("EasyMode/" + name + ".png");
    needs.sheets = {"Home/spriteGroup.plist", "Home/ballDeal.plist"};
    // The home item leads to the level selection; the next button to the next puzzle, whose
    // animal decodes while the bubbles fly (its decoys are drawn by lot).
    needs.ahead = SelectionScene::builtPictures();
    // Passed as a function because the answer changes: by the time it is called, this puzzle has
    // taken its own animal from the play order.
    needs.aheadInLastPart = [] { return nextPuzzlePictures(); };
    return needs;
}

RefPtr<Scene> EasyMode::createScene() {
    RefPtr<Scene> scene = Scene::createWithPhysics();
    if (!scene) return nullptr;
    // Asked for before the layer is created: building the layer takes the next animal from the
    // play order, and the list would then name the one after it.
    scene->setPictureNeeds(pictureNeeds());
    if (PhysicsWorld* world = scene->getPhysicsWorld()) world->setGravity(Vec2(0, 15));
    RefPtr<EasyMode> layer = EasyMode::create();
    // A failed init ends here as null. goTo receives that null in place of a scene.
    if (!layer) {
        log("EasyMode: the puzzle layer could not be set up");
        return nullptr;
    }
    scene->addChild(layer);
    return scene;
}

EasyMode::~EasyMode() = default;

// The order matters: randomSprite reads visibleSize and the home item's height on the screen, and
// guide needs the answer and shadow that randomSprite creates.
bool EasyMode::init() {
    if (!AdsScene::init()) return false;
    RefPtr<KeyListener> keys = KeyListener::create();
    keys->onKeyReleased = [this](KeyCode key) { onKeyReleased(key); };
    dispatcher().addListenerWithSceneGraphPriority(keys, this);

    visibleSize = Stage::instance().getVisibleSize();
    initAdsScene();

    const float W = visibleSize.width, H = visibleSize.height;
    homeItem = MenuImageItem::create("Home/menu.png", "Home/menu.png",
                                     [this](Ref* sender) { imageHomeButton(sender); });
    if (!homeItem) return false;
    Size itemSize = homeItem->getContentSize();
    homeItem->setPosition(W - itemSize.width / 2.2f - 8, H - itemSize.height / 2.2f - 8);
    homeItem->setScale(1.1f);
    homeItem->setTag(kHomeItemTag);
    RefPtr<Menu> menu = Menu::create({homeItem});
    if (!menu) return false;
    menu->setPosition(0, 0);
    // Above the board's own layers, which go up to 30; a piece being dragged is raised to 1002 and
    // passes over the menu.
    addChild(menu, 1000);

    randomSprite();

    Vec2 centre = layerCentre();
    // These sprites are never seen. update hands them to the celebration on each step, and a
    // replay resets them.
    for (RefPtr<Sprite>* timer : {&timers.name, &timers.sound, &timers.end}) {
        *timer = frameSprite("know.png");
        (*timer)->setPosition(centre);
        (*timer)->setVisible(false);
        addChild(*timer);
    }

    guide();
    scheduleUpdate();
    return true;
}

// Looks one animal ahead without starting that puzzle. The play order is prepared first so that
// there is an upcoming index to read.
std::vector<std::string> EasyMode::nextPuzzlePictures() {
    AudioManager::preparePlayOrder(PlayMode::Easy, kSubjectCount);
    std::vector<std::string> out;
    for (int next : AudioManager::upcomingPlayIndices(PlayMode::Easy, 1, kSubjectCount))
        for (std::string& picture : subjectPictures(subjectNames()[size_t(next)]))
            out.push_back(std::move(picture));
    return out;
}

// Builds the whole board for the next subject: background, slots, answer with its shadow, two
// decoys, touch listeners and the hidden name label.
void EasyMode::randomSprite() {
    names = subjectNames();
    const float W = visibleSize.width, H = visibleSize.height;

    subject = AudioManager::nextPlayIndex(PlayMode::Easy, kSubjectCount);
    // A play order left in a bad state by hand must not index past the names.
    if (subject < 0 || subject >= kSubjectCount) subject = 0;
    labelAnimation = randomDraw() % 2;

    const std::string& n = names[subject];
    background = fileSprite("Background/Easy/" + n + "_bg.jpg");
    background->setAnchorPoint(Vec2(0.5f, 0.5f));
    background->setPosition(W / 2, H / 2);
    Size bgSize = background->getContentSize();
    // Width and height are scaled separately, so the picture fills the screen even if its
    // proportions change: 1000 wide on a 1500 wide screen gives 1.5. A picture without a size is
    // left unscaled, which avoids dividing by zero.
    if (bgSize.width > 0 && bgSize.height > 0)
        background->setScale(W / bgSize.width, H / bgSize.height);
    addChild(background, 0);

    for (int i = 0; i < 3; ++i) {
        RefPtr<Sprite> marker = frameSprite("cham.png");
        addChild(marker, 0);
        markers.push_back(marker);
        RefPtr<Sprite> slot = fileSprite("EasyMode/choose_bg.png");
        addChild(slot, 10);
        slots.push_back(slot);
    }
    Size slotSize = slots[0]->getContentSize();
    const float w = slotSize.width, h = slotSize.height;
    // A column at the left edge, one slot height apart: with H = 720 and h = 200 the centres lie
    // at y 160, 360 and 560.
    slots[0]->setPosition(w / 2 + 10, H / 2 - h);
    slots[1]->setPosition(w / 2 + 10, H / 2);
    slots[2]->setPosition(w / 2 + 10, H / 2 + h);

    answer = fileSprite("EasyMode/" + n + ".png");
    shadow = fileSprite("EasyMode/" + n + "_sd.png");
    usedIndices.push_back(subject);
    // The answer has to be piece 0, because marker 0 is the one placed on the shadow.
    pieces.push_back(answer);
    addChild(answer, 20);

    Vec2 target(W / 1.8f, H / 2);
    // On screens taller than 1100, Bear_r (2) and Crab_r (8) get a target 50 below the middle
    // value: H = 1200 gives y 550 instead of 600.
    if (H > 1100 && (subject == 2 || subject == 8)) target.y = H / 2 - 50;
    markers[0]->setPosition(target);
    // The decoys' markers stand a full screen width beyond the right edge, so a decoy dropped on
    // the shadow does not match.
    markers[1]->setPosition(2 * W, H / 2);
    markers[2]->setPosition(2 * W, H / 2);
    shadow->setPosition(target);
    shadow->setTag(kShadowTag);
    addChild(shadow, 20);

    // Both decoys are drawn first, so that their pictures decode side by side.
    std::vector<std::string> decoyPictures;
    // Redraws until the index is new, so the three animals differ. This ends only if kSubjectCount
    // is at least 3.
    for (int k = 0; k < 2; ++k) {
        int d = randomDraw() % kSubjectCount;
        while (std::find(usedIndices.begin(), usedIndices.end(), d) != usedIndices.end())
            d = randomDraw() % kSubjectCount;
        usedIndices.push_back(d);
        decoyPictures.push_back("EasyMode/" + names[d] + ".png");
    }
    TextureCache::instance().prefetch(decoyPictures, true);
    for (const std::string& picture : decoyPictures) {
        RefPtr<Sprite> decoy = fileSprite(picture);
        pieces.push_back(decoy);
        addChild(decoy, 0);
    }

    // Pieces rest at 0.4 of their size and grow to full size while held.
    for (const RefPtr<Sprite>& piece : pieces) piece->setScale(0.4f);

    int r = randomDraw();
    // The arrangement number is the slot the answer gets: 1 reads the row {1, 0, 2}, so the answer
    // goes to slot 1, the first decoy to slot 0 and the second to slot 2. While the guide is on,
    // the answer is always in slot 0.
    int arrangement = AudioManager::guideEasy ? 0 : r % 3;
    static const int kSlotOf[3][3] = {{0, 1, 2}, {1, 0, 2}, {2, 1, 0}};
    for (int k = 0; k < 3; ++k)
        pieces[k]->setPosition(slots[kSlotOf[arrangement][k]]->getPosition());
    log("----------------------------------------------ranpos %d", arrangement);

    touchEvent();
    // A win erases the answer and its marker from the working lists; imagePlayAgain restores them
    // from these copies.
    piecesAtStart = pieces;
    markersAtStart = markers;

    soundName = upperAnimalName(n);
    std::string fontFile = "fonts/NewFontEasy/" + LanguageManager::fontEasy + ".fnt";
    std::string text = LanguageManager::getInstance()
                           ? LanguageManager::getInstance()->getStringForKey(soundName)
                           : std::string("KO CO");
    nameLabel = AnimatedBitmapLabel::createWithBMFont(fontFile, text, TextHAlignment::Center,
                                                      static_cast<int>(W), Vec2(0, 0));
    if (!nameLabel) {
        // Without its font the name cannot be drawn; an empty label keeps the taps working.
        log("EasyMode: no name label from %s", fontFile.c_str());
        nameLabel = RefPtr<AnimatedBitmapLabel>(new (std::nothrow) AnimatedBitmapLabel());
    }
    nameLabel->setPosition(W / 2, homeItem->getPositionY());
    nameLabel->setVisible(false);
    labelScale = 0.7f;
    nameLabel->setScale(labelScale);
    nameLabel->setTag(kNameLabelTag);
    addChild(nameLabel, 30);

    voiceName = upperAnimalName(n);
    voiceFormat = AudioManager::floderSound + "/%s.mp3";
}

void EasyMode::guide() {
    AudioManager* audio = AudioManager::getInstance();
    if (!audio) return;
    audio->guide(prefkeys::kGuideEasy, answer->getPosition(), shadow->getPosition(), answer.get(),
                 shadow.get(), this, 0);
}

// Gives each piece its own copy of a swallowing listener, since the callbacks must know which
// piece they belong to. A piece that claims a touch keeps it from the listeners behind it.
void EasyMode::touchEvent() {
    stopAllActions();
    RefPtr<TouchListener> listener = TouchListener::create();
    listener->setSwallowTouches(true);
    for (const RefPtr<Sprite>& piece : pieces) {
        RefPtr<TouchListener> copy = refCast<TouchListener>(listener->clone());
        if (!copy) continue;
        Sprite* p = piece.get();
        copy->onTouchBegan = [this, p](Touch& t) { return onPieceTouchBegan(p, t); };
        copy->onTouchMoved = [this, p](Touch& t) { onPieceTouchMoved(p, t); };
        copy->onTouchEnded = [this, p](Touch& t) { onPieceTouchEnded(p, t); };
        dispatcher().addListenerWithSceneGraphPriority(copy, p);
    }
}

bool EasyMode::onPieceTouchBegan(Sprite* piece, Touch& touch) {
    stopAllActions();
    // Refusing the touch lets it go on to the next listener, such as that of another piece.
    if (!PuzzleFlow::hitsContent(*piece, touch)) return false;
    piece->setLocalZOrder(1002);
    piece->setScale(1.0f);
    return true;
}

// Moves by the finger's step, not to its position, so the piece keeps the offset at which it was
// grabbed.
void EasyMode::onPieceTouchMoved(Sprite* piece, Touch& touch) {
    stopAllActions();
    piece->setPosition(piece->getPosition() + touch.getDelta());
    piece->setLocalZOrder(1002);
}

// Judges a drop. The piece is shrunk first, so its box is measured at 0.4: a picture 500 wide
// counts as 200. A piece matches when the release point lies in its box and that box meets its own
// marker; without a match the pieces glide back to the slots.
void EasyMode::onPieceTouchEnded(Sprite* touched, Touch& touch) {
    touched->setScale(0.4f);
    stopAllActions();
    Vec2 L = convertToNodeSpace(touch.getLocation());
    for (size_t i = 0; i < pieces.size() && i < markers.size(); ++i) {
        Sprite* piece = pieces[i].get();
        Sprite* marker = markers[i].get();
        Rect box = piece->getBoundingBox();
        Rect target(marker->getPosition(), marker->getContentSize());
        log("sprites.size(): %d", static_cast<int>(pieces.size()));
        if (!box.containsPoint(L)) {
            log("Not Touch in Shape_Off");
            continue;
        }
        touched->setLocalZOrder(0);
        piece->setAnchorPoint(Vec2(0.5f, 0.5f));
        if (!box.intersectsRect(target)) {
            playEffect("Music/fail.mp3");
            log("Not collision");
            continue;
        }

        ++placedCount;
        // With the guide off, later boards place the answer by lot.
        AudioManager::setGuideEasy(false);
        playEffect("Music/magic1.mp3");
        playEffect("Music/magic6.mp3");
        shadow->setVisible(false);
        piece->setPosition(marker->getPosition());
        piece->setScale(1.0f);
        // The placed animal can no longer be dragged; a replay resumes its listener.
        dispatcher().pauseListenersForNode(piece);
        piece->stopAllActions();

        flow.replaceBurst(burst, 200, 0.5f, 20, 500, piece->getPosition());

        // Erasing at the same index keeps both lists paired. It also leaves only decoys in
        // `pieces`, so winGame hides those and setPosByAction does not pull the answer off its
        // spot. The loop must end here, as the indices have shifted.
        pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(i));
        markers.erase(markers.begin() + static_cast<std::ptrdiff_t>(i));
        log("win : %d", placedCount);
        winGame();
        setPosByAction();
        return;
    }
    setPosByAction();
}

// Sends piece i to slot i, not to where it started: an answer that began in slot 2 returns to slot
// 0 after a miss. Running actions are stopped first, because the move is relative and a leftover
// one would add to it.
void EasyMode::setPosByAction() {
    for (size_t i = 0; i < pieces.size() && i < slots.size(); ++i) {
        Sprite* piece = pieces[i].get();
        piece->stopAllActions();
        Vec2 delta = slots[i]->getPosition() - piece->getPosition();
        piece->runAction(act::elasticOut(act::moveBy(0.6f, delta), 0.6f));
    }
}

// Acts on the first correct drop only, which is why a replay has to set placedCount back to 0.
void EasyMode::winGame() {
    if (placedCount != 1) return;
    if (AudioManager* audio = AudioManager::getInstance())
        audio->destoyGuide(prefkeys::kGuideEasy, answer.get(), shadow.get(), this);
    log("CHIEN THANG");
    celebrating = true;
    nameLabel->setVisible(true);
    for (const RefPtr<Sprite>& piece : pieces) {
        dispatcher().pauseListenersForNode(piece.get());
        piece->setVisible(false);
    }
    for (const RefPtr<Sprite>& slot : slots) slot->runAction(act::fadeOut(0.5f));
    particleWin();
}

void EasyMode::particleWin() {
    flow.startCelebration(1, 1001);
}

Vec2 EasyMode::layerCentre() const {
    Rect box = getBoundingBox();
    return Vec2(box.midX(), box.midY());
}

// Once the celebration has run out, the last callback sets up the end of the game and clears
// `celebrating`, so the steps stop.
void EasyMode::update(float dt) {
    AdsScene::update(dt);
    if (!celebrating) return;
    flow.stepAfterWin(
        timers, dt, soundName,
        [this] { PuzzleFlow::animateNameLabel(*nameLabel, labelAnimation, labelScale, false); },
        [this] {
            flow.endAfterWin([this] { controlEndGame(); }, [this] { lastSound(); });
            celebrating = false;
        });
}

// Frame updates are not needed while the buttons wait; imagePlayAgain schedules them again.
void EasyMode::controlEndGame() {
    unscheduleUpdate();

    flow.showEndButtons(frameSprite("next_bt.png"), frameSprite("replay_bt.png"), visibleSize,
                        {8, 1, 9, 0.7f, 0.6f, kNextButtonTag, kReplayButtonTag}, true,
                        [this](Sprite* button) {
                            if (button->getTag() == kReplayButtonTag)
                                imagePlayAgain();
                            else if (button->getTag() == kNextButtonTag)
                                imageNextButton();
                        });
}

// The shadow is hidden by now but still stands where the animal was placed, so it serves as the
// target for replaying the animal's sound.
void EasyMode::lastSound() {
    tapListener = flow.addTapTargets({nameLabel.get(), shadow.get()}, [this](Node* node) {
        if (node->getTag() == kShadowTag) {
            flow.replayAnimalSound(soundName);
        } else if (node->getTag() == kNameLabelTag) {
            flow.replayVoice(voiceName);
            nameLabel->runAction(
                act::sequence({act::scaleTo(0.2f, 1.1f), act::scaleTo(0.2f, 1.0f)}));
        }
    });
}

// Resets the same board without taking a new animal from the play order, undoing what the win
// changed: lists, visibility, paused listeners, faded slots and timers.
void EasyMode::imagePlayAgain() {
    playEffect("Music/click.mp3");
    scheduleUpdate();
    placedCount = 0;
    celebrating = false;

    flow.removeEndButtons();

    pieces = piecesAtStart;
    markers = markersAtStart;
    nameLabel->setVisible(false);

    for (size_t i = 0; i < pieces.size() && i < slots.size(); ++i) {
        // Pieces go back in reverse order: piece 0, the answer, to slot 2, piece 1 to slot 1 and
        // piece 2 to slot 0, whatever the first arrangement was.
        size_t j = slots.size() - 1 - i;
        slots[i]->runAction(act::fadeIn(0.5f));
        Sprite* piece = pieces[i].get();
        dispatcher().resumeListenersForNode(piece);
        piece->setVisible(true);
        piece->runAction(act::moveTo(0.4f, slots[j]->getPosition()));
        piece->runAction(act::scaleTo(0.4f, 0.4f));
    }

    shadow->setVisible(true);
    flow.resetTimers(timers);

    // lastSound adds the tap targets again after the next win; left in place, the old ones would
    // answer during play and then pile up.
    dispatcher().removeListenersForNode(nameLabel.get());
    dispatcher().removeListenersForNode(shadow.get());
}

void EasyMode::imageNextButton() {
    // A press that cannot start a departure is dropped, so repeated taps do not load several
    // puzzles.
    if (!flow.leave()) return;
    playEffect("Music/click.mp3");
    TextureCache::instance().removeUnusedTextures();

    GameManager* gm = GameManager::getInstance();
    // The press count decides whether an advertisement comes first. Without a GameManager the next
    // puzzle opens directly.
    if (!gm || !InterstitialPacing::kEasyNext.countPress(*gm)) {
        goTo(EasyMode::createScene(), 0.4f, "the next Easy puzzle");
        return;
    }
    stopAllActions();
    // No scene change here: it follows from onAdmobInterstitialEvent.
    gm->showInterstial("ads_next_btn_EasyScene");
}

void EasyMode::onAdmobInterstitialEvent(CustomEvent* event) {
    AdsScene::onAdmobInterstitialEvent(event);
    // The scene is created inside the delayed call, so the next animal is taken from the play
    // order only when the change happens.
    flow.changeSceneAfter(0.6f,
                          [this] { goTo(EasyMode::createScene(), 0, "the next Easy puzzle"); });
}

void EasyMode::imageHomeButton(Ref*) {
    if (flow.isLeaving()) return;
    flow.stopVoiceAndSound();
    playEffect("Music/click.mp3");
    TextureCache::instance().removeUnusedTextures();
    goTo(SceneNavigator::current().create(SceneKind::Selection), 0.8f, "the level selection");
    AudioManager::setMusicTrack(AudioManager::kMusicStartedMark);
}

// Back leads to the home scene, unlike the home item on the board, which leads to the level
// selection.
void EasyMode::onKeyReleased(KeyCode key) {
    if (key != KeyCode::Back) return;
    goTo(SceneNavigator::current().create(SceneKind::Home), 1.0f, "the home scene");
    AudioManager::setMusicTrack(AudioManager::kMusicStartedMark);
}

void EasyMode::goTo(RefPtr<Scene> next, float fade, const char* what) {
    PuzzleFlow::replaceScene(std::move(next), fade, false,
                             std::string("EasyMode: no scene for ") + what + "; staying");
}
