/*
 * Runs a puzzle in which three animals stand on a shelf and the child drags each one onto its
 * shadow. createScene works out the pictures needed, then builds the layer, whose init lays out
 * the screen and lets randomSprite pick and place the animals. A release over the right shadow
 * goes through placePiece to a delayed winGame; from there update waits out the celebration and
 * controlEndGame offers next and replay. The lists of pieces and shadows are matched by index and
 * shrink together as animals are placed, while allPieces and allShadows keep the full set that
 * winGame puts back. A replay therefore reuses the same sprites, and a next puzzle builds a whole
 * new scene.
 */
#include "puzzles/MainScene.h"

#include <cstdlib>

#include "app/SceneNavigator.h"
#include "audio/AudioManager.h"
#include "core/GameManager.h"
#include "core/GameRandom.h"
#include "core/InterstitialPacing.h"
#include "core/PreferenceKeys.h"
#include "engine/actions/Action.h"
#include "engine/app/Stage.h"
#include "engine/app/Transition.h"
#include "engine/audio/AudioPlayer.h"
#include "engine/base/Log.h"
#include "engine/base/Platform.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/TextureCache.h"
#include "engine/text/BMFont.h"
#include "localization/LanguageManager.h"
#include "menus/SelectionScene.h"
#include "widgets/SpriteOrEmpty.h"

using namespace engine;

namespace {

// Scale that stretches `s` over `extent` points along one axis (1 for an empty picture).
float fit(float extent, float size) {
    return size > 0 ? extent / size : 1.0f;
}

}  // namespace

namespace {

// Must stay in step with the pictures init creates by file name: one added there but not here is
// missing from both the first-frame needs and the list given to the scenes leading here.
const std::vector<std::string> kNormalShown = {"Home/white.png",
                                               "NormalMode/Vehicle_choose.png",
                                               "NormalMode/leave_left.png",
                                               "NormalMode/leave_right.png",
                                               "Home/menu.png",
                                               "Home/guide.png"};

// The names' font, shown when the puzzle is finished.
std::vector<std::string> normalHidden() {
    // The path is put together at call time from the current fontColor and has to match the one
    // randomSprite builds for its labels, otherwise the wrong font pages are prepared.
    return BMFont::pagePictures("fonts/NewFontColor/" + LanguageManager::fontColor + ".fnt");
}

}  // namespace

std::vector<std::string> MainScene::builtPictures() {
    // A copy, because the shared list is constant and is read again by pictureNeeds; only the
    // freshly built font names can be moved from.
    std::vector<std::string> out = kNormalShown;
    for (std::string& name : normalHidden()) out.push_back(std::move(name));
    return out;
}

PictureNeeds MainScene::pictureNeeds() {
    PictureNeeds needs;
    // The three animals the play order hands out next: their shadows and panels decode on the
    // workers while the scene is built (the level selection or the last celebration has
    // queued them already).
    needs.firstFrame = kNormalShown;
    // This has to be read before the layer exists: randomSprite takes its three animals from the
    // same play order, so a later call would name the following puzzle's pictures instead of this
    // one's.
    needs.decodedWhileBuilding = nextPuzzlePictures();
    needs.firstFrame.insert(needs.firstFrame.end(), needs.decodedWhileBuilding.begin(),
                            needs.decodedWhileBuilding.end());
    needs.builtHidden = normalHidden();
    needs.sheets = {"NormalMode/Animal/Animal.plist", "NormalMode/Animal/Animal3.plist",
                    "Home/spriteGroup.plist", "Home/ballDeal.plist"};
    // The celebration's cracking egg decodes during the puzzle (the purge before each puzzle
    // drops it).
    needs.drawnLater = {"res/Spine/egg_cut.png"};
    // The home item leads to the level selection; the next button to the next puzzle, whose
    // pictures decode while the eggs fly (the cache decodes what its panels and shadows draw
    // from: their animals' sheets).
    needs.ahead = SelectionScene::builtPictures();
    // Passed as a function so that the play order is read when the pictures are wanted. By then
    // randomSprite has taken this puzzle's three animals, and the same call names the next three.
    needs.aheadInLastPart = [] { return nextPuzzlePictures(); };
    return needs;
}

RefPtr<Scene> MainScene::createScene() {
    RefPtr<Scene> scene = Scene::createWithPhysics();
    if (!scene) return nullptr;
    // Set ahead of MainScene::create, whose init draws from the play order that the needs are
    // worked out from.
    scene->setPictureNeeds(pictureNeeds());
    if (scene->getPhysicsWorld()) scene->getPhysicsWorld()->setGravity(Vec2(0, 15));
    RefPtr<MainScene> layer = MainScene::create();
    // With no layer the caller still gets a scene, only an empty one; null comes back only when
    // the scene itself could not be made.
    if (!layer) return scene;
    layer->physicsWorld = scene->getPhysicsWorld();
    scene->addChild(layer);
    return scene;
}

MainScene::~MainScene() = default;

// The order of steps matters: randomSprite needs the scales, the lift and the shelf set here, and
// guide needs the pieces and shadows that randomSprite makes.
bool MainScene::init() {
    if (!Layer::init()) return false;
    AudioManager::setSheetsLoaded(PlayMode::Normal, true);

    visibleSize = Stage::instance().getVisibleSize();
    const float W = visibleSize.width, H = visibleSize.height;
    log("width:%f, height:%f", W, H);

    // Wide, low screens get smaller animals and shadows raised by 100 points. A 1000 by 500 screen
    // gives 0.5 and takes the small set; 1000 by 600 gives 0.6 and takes the larger one.
    const float r = H / W;
    if (r < 0.52f) {
        pieceScale = 0.55f;
        placedScale = 0.7f;
        shadowLift = 100;
    } else {
        pieceScale = 0.75f;
        placedScale = 0.9f;
        shadowLift = 0;
    }

    RefPtr<Sprite> backdrop = orEmpty(Sprite::create("Home/white.png"));
    backdrop->setPosition(W / 2, H / 2);
    // Each axis has its own scale, so the picture fills the screen by stretching, without cropping
    // or bars.
    backdrop->setScale(fit(W, backdrop->getContentSize().width),
                       fit(H, backdrop->getContentSize().height));
    backdrop->setAnchorPoint(Vec2(0.5f, 0.5f));
    addChild(backdrop, -1);

    shelf = orEmpty(Sprite::create("NormalMode/Vehicle_choose.png"));
    // Half its own height up puts the shelf's lower edge on the bottom of the screen. Its z-order
    // of 18 keeps it under the shadows (20) and the pieces (21).
    shelf->setPosition(W / 2, shelf->getContentSize().height / 2);
    shelf->setScale(fit(W, shelf->getContentSize().width), 1);
    shelf->setAnchorPoint(Vec2(0.5f, 0.5f));
    addChild(shelf, 18);

    leftLeaves = orEmpty(Sprite::create("NormalMode/leave_left.png"));
    leftLeaves->setPosition(leftLeaves->getContentSize().width / 2,
                            H - leftLeaves->getContentSize().height / 2);
    addChild(leftLeaves, 100);
    rightLeaves = orEmpty(Sprite::create("NormalMode/leave_right.png"));
    rightLeaves->setPosition(W - rightLeaves->getContentSize().width / 2,
                             H - rightLeaves->getContentSize().height / 2);
    addChild(rightLeaves, 100);

    homeItem = MenuImageItem::create("Home/menu.png", "Home/menu.png",
                                     [this](Ref* sender) { imageHomeButton(sender); });
    if (homeItem) {
        Size s = homeItem->getContentSize();
        homeItem->setPosition(W - s.width / 2.2f - 8, H - s.height / 2.2f - 8);
        homeItem->setScale(1.1f);
        homeItem->setTag(100);
        RefPtr<Menu> menu = Menu::create({RefPtr<MenuItem>(homeItem)});
        if (menu) {
            menu->setPosition(0, 0);
            addChild(menu, 1000);
        }
    }

    randomSprite();

    // Never shown: update hands this sprite to stepTimer, and the answer decides when the end
    // buttons appear.
    endTimer = orEmpty(Sprite::createWithSpriteFrameName("know.png"));
    endTimer->setPosition(W, 0);
    endTimer->setVisible(false);
    addChild(endTimer);

    guide();
    initAdsScene();
    return true;
}

std::vector<std::string> MainScene::nextPuzzlePictures() {
    const std::vector<std::string>& names = AudioManager::_listAnimal;
    const int count = static_cast<int>(names.size());
    // The order must exist before it can be looked into. The list and count are the ones
    // randomSprite uses, so the indices read here mean the same animals there.
    AudioManager::preparePlayOrder(PlayMode::Normal, count);
    std::vector<std::string> out;
    for (int next : AudioManager::upcomingPlayIndices(PlayMode::Normal, 3, count))
        for (std::string& picture : subjectPictures(names[size_t(next)]))
            out.push_back(std::move(picture));
    return out;
}

void MainScene::randomSprite() {
    const float W = visibleSize.width, H = visibleSize.height;
    subjectNames = AudioManager::_listAnimal;
    const int count = static_cast<int>(subjectNames.size());
    const std::string font = "fonts/NewFontColor/" + LanguageManager::fontColor + ".fnt";

    // Each round adds one entry to panels, pieces, shadows, chosenNames, nameLabels and homeDots,
    // so index k means the same animal in all of them. Later code relies on this and does not look
    // the partner up.
    for (int k = 0; k < 3; ++k) {
        subject = AudioManager::nextPlayIndex(PlayMode::Normal, count);
        // An index outside the list, such as a negative one, falls back to the first animal. The
        // list itself must not be empty, as the name is read right after.
        if (subject < 0 || subject >= count) subject = 0;
        const std::string& n = subjectNames[subject];

        RefPtr<Sprite> piece = orEmpty(Sprite::createWithSpriteFrameName(n + ".png"));
        RefPtr<Sprite> shadow = orEmpty(Sprite::create("NormalMode/Animal_sd/" + n + "_sd.png"));
        RefPtr<Sprite> panel = orEmpty(Sprite::create("NormalMode/Animal_bg/" + n + "_bg.png"));

        panel->setScaleY(1.18f);
        addChild(panel);
        panels.push_back(panel);

        pieces.push_back(piece);
        shadows.push_back(shadow);
        // The name is what later leads to the voice, the sound and the label text, through
        // upperName. The shadow's tag, being an index of 0 or more, lets onNameTap tell it from a
        // label.
        piece->setTag(subject);
        shadow->setTag(subject);
        piece->setName(n);
        shadow->setName(n);
        chosenNames.push_back(n);
        addChild(shadow, 20);
        addChild(piece, 21);
        piece->setScale(pieceScale);
        shadow->setScale(placedScale);

        // The three panels go left, centre and right along the top. The height used is the
        // unstretched one: for a picture 100 high the centre lies 50 below the top, while the 1.18
        // stretch makes it cover 118, so 9 points pass the screen edge.
        const Size ps = panel->getContentSize();
        if (k == 0)
            panel->setPosition(ps.width / 2, H - ps.height / 2);
        else if (k == 1)
            panel->setPosition(W / 2, H - ps.height / 2);
        else
            panel->setPosition(W - ps.width / 2, H - ps.height / 2);

        // Read only after the panel has its place, since the shadow is centred on this box and
        // then raised by a seventh of its own height plus the lift.
        const Rect pb = panel->getBoundingBox();
        shadow->setPosition(pb.midX(),
                            pb.midY() + shadow->getContentSize().height / 7 + shadowLift);

        const std::string key = upperName(n);
        const std::string text = LanguageManager::getInstance()->getStringForKey(key);
        RefPtr<AnimatedBitmapLabel> label =
            AnimatedBitmapLabel::createWithBMFont(font, text, TextHAlignment::Center, 625, Vec2());
        labelScale = subject == 27 ? 0.6f : 0.7f;
        if (label) {
            // The name waits hidden over the shelf, in the column of its own panel and shadow,
            // until winGame shows it.
            label->setPosition(panel->getPositionX(), shelf->getContentSize().height / 1.5f);
            label->setScale(labelScale);
            label->setLocalZOrder(20);
            label->setHorizontalAlignment(TextHAlignment::Center);
            label->animateColor();
            label->setName(n);
            label->setVisible(false);
            addChild(label, 20);
        } else {
            log("MainScene: no name label for %s (font %s)", key.c_str(), font.c_str());
        }
        // A missing label is stored as null to keep the indices aligned with the shadows; code
        // that walks this list has to test each entry.
        nameLabels.push_back(label);

        RefPtr<Sprite> dot = orEmpty(Sprite::createWithSpriteFrameName("cham.png"));
        addChild(dot, 0);
        homeDots.push_back(dot);
    }

    if (H / W > 0.65f) {
        log("ti le Iphone4");
        shelf->setScaleY(1.25f);
    } else {
        log("ti le Iphone5,6");
    }
    // shelfY divides by this, so it must be set before the pieces are placed below.
    shelfDivisor = 2.0f;

    // Three items can be arranged in only two ways with none in its own place, so two of the three
    // rows are equal. With a draw of 1, piece 0 stands under panel 2, piece 1 under panel 0 and
    // piece 2 under panel 1.
    arrangement = randomDraw() % 3;
    // Panel under which piece k stands; never its own.
    static const int kUnderPanel[3][3] = {{1, 2, 0}, {2, 0, 1}, {1, 2, 0}};
    for (int k = 0; k < 3; ++k)
        pieces[k]->setPosition(panels[kUnderPanel[arrangement][k]]->getPositionX(), shelfY());

    // The dots remember each piece's starting place on the shelf; setPosByAction and
    // imagePlayAgain send the pieces back to them.
    for (int k = 0; k < 3; ++k) homeDots[k]->setPosition(pieces[k]->getPosition());

    touchEvent();

    // Full copies, taken while all three are present, because placePiece removes entries from the
    // working lists.
    allPieces = pieces;
    allShadows = shadows;
}

float MainScene::shelfY() const {
    // The resting height of a piece: with a shelf picture 200 high and a divisor of 2 this is 110.
    return shelf->getContentSize().height / shelfDivisor + 10;
}

// The hint runs from the first piece to its own shadow; the first correct placement ends it in
// placePiece.
void MainScene::guide() {
    if (pieces.empty() || shadows.empty()) return;
    AudioManager::getInstance()->guide(prefkeys::kGuideNormal, pieces[0]->getPosition(),
                                       shadows[0]->getPosition(), pieces[0].get(), shadows[0].get(),
                                       this, 0);
}

// --- dragging and placing -------------------------------------------------------------------

void MainScene::touchEvent() {
    // A template that is cloned for each piece, because every copy carries handlers bound to its
    // own sprite. Swallowing keeps one touch from picking up two overlapping pieces.
    RefPtr<TouchListener> listener = TouchListener::create();
    listener->setSwallowTouches(true);
    stopAllActions();
    EventDispatcher& dispatcher = Stage::instance().getEventDispatcher();
    for (const RefPtr<Sprite>& p : pieces) {
        RefPtr<TouchListener> copy = refCast<TouchListener>(listener->clone());
        if (!copy) continue;
        Sprite* piece = p.get();
        copy->onTouchBegan = [this, piece](Touch& t) { return onPieceTouchBegan(piece, t); };
        copy->onTouchMoved = [this, piece](Touch& t) { onPieceTouchMoved(piece, t); };
        copy->onTouchEnded = [this, piece](Touch& t) { onPieceTouchEnded(piece, t); };
        dispatcher.addListenerWithSceneGraphPriority(copy, piece);
    }
}

bool MainScene::onPieceTouchBegan(Sprite* piece, Touch& touch) {
    if (!touchEnabled) return false;
    stopAllActions();
    // Picking up another piece drops the previous placement's win check: only the latest
    // placement's check matters, and after the third no piece listens.
    flow.steps().cancel(kWinCheckStep);
    // The steps above have already run even when the touch misses this piece. A dropped check
    // loses nothing, as winGame ignores a count of one or two. Returning false leaves the touch to
    // the other pieces' listeners.
    if (!PuzzleFlow::hitsContent(*piece, touch)) return false;
    // While dragged the piece has the same scale as its shadow; the release brings back the shelf
    // scale.
    piece->setScale(placedScale);
    if (flow.voiceId() != Audio::kInvalidId) flow.stopVoiceAndSound();
    for (const std::string& chosen : chosenNames) {
        if (chosen != piece->getName()) continue;
        nameKey = upperName(chosen);
        voiceFormat = AudioManager::floderSound + "/%s.mp3";
        flow.playVoice(nameKey);
        break;
    }
    return true;
}

void MainScene::onPieceTouchMoved(Sprite* piece, Touch& touch) {
    stopAllActions();
    // Moving by the finger's change, not to its position, keeps the piece from jumping when it is
    // gripped off centre.
    piece->setPosition(piece->getPosition() + touch.getDelta());
}

void MainScene::onPieceTouchEnded(Sprite* piece, Touch& touch) {
    stopAllActions();
    // The scale goes back before the boxes are read, so the drop is tested with the piece at shelf
    // size, not at the size seen while dragging.
    piece->setScale(pieceScale);
    const Vec2 p = convertToNodeSpace(touch.getLocation());
    // The search covers every piece still in play, not just the one released. A piece counts when
    // the finger lies in its box and that box meets the target of the shadow with the same index;
    // the lowest such index wins.
    for (size_t i = 0; i < pieces.size(); ++i) {
        const Rect a = pieces[i]->getBoundingBox();
        const Rect sb = shadows[i]->getBoundingBox();
        // The target starts at the shadow's position and reaches right and up by an eighth of the
        // box's right and top coordinates. With edges at x 800 and y 400 it is 100 wide and 50
        // high.
        const Rect target(shadows[i]->getPosition(), Size(sb.maxX() / 8, sb.maxY() / 8));
        if (a.containsPoint(p) && a.intersectsRect(target)) {
            placePiece(i);
            return;
        }
        if (a.containsPoint(p))
            log("Not collision");
        else
            log("Not Touch in Shape_Off");
    }
    setPosByAction();
}

void MainScene::placePiece(size_t i) {
    Audio::play("Music/magic1.mp3", false, AudioManager::volume);
    Audio::play("Music/magic6.mp3", false, AudioManager::volume);

    // Only the first placement ends the hint. It must happen before the erase below, while index 0
    // is still the pair that guide was given. The count is not reset by a replay, so this does not
    // run again.
    if (placedCount++ == 0)
        AudioManager::getInstance()->destoyGuide(prefkeys::kGuideNormal, pieces[0].get(),
                                                 shadows[0].get(), this);

    // An owning copy, since the entry at i is erased further down while the sprite is still being
    // used.
    RefPtr<Sprite> piece = pieces[i];
    nameKey = upperName(piece->getName());
    flow.playAnimalSound(nameKey);

    piece->setAnchorPoint(Vec2(0.5f, 0.5f));
    piece->setScale(placedScale);
    piece->setLocalZOrder(21);
    piece->setPosition(shadows[i]->getPosition());

    // Without this a placed animal could be dragged off its shadow again.
    Stage::instance().getEventDispatcher().pauseListenersForNode(piece.get());

    flow.replaceBurst(placementBurst, 150, 0.4f, 30, 21, piece->getPosition());
    log("COLLISION!");

    // Both lists lose the same index, otherwise the remaining pieces would be tested against the
    // wrong shadows.
    pieces.erase(pieces.begin() + static_cast<long>(i));
    shadows.erase(shadows.begin() + static_cast<long>(i));

    log("win : %d", placedCount);
    // Kept among the flow's steps and not run as an action of the layer, because the touch
    // handlers stop all of the layer's actions.
    flow.steps().after(kWinCheckStep, 0.3f, [this] { winGame(); });
    setPosByAction();
}

void MainScene::setPosByAction() {
    // Once the puzzle is won the pieces stay on their shadows.
    if (won) return;
    Audio::play("Music/fail.mp3", false, AudioManager::volume);
    const size_t c = pieces.size();
    const float W = visibleSize.width;
    for (size_t i = 0; i < c; ++i) {
        Sprite* piece = pieces[i].get();
        // The move below is a distance from the present position, so an earlier glide still
        // running would add to it and the piece would miss its place.
        piece->stopAllActions();
        // Three pieces return to their own dots; fewer are spread out again. On a screen 900 wide,
        // two pieces go to 600 and 300, and a single one to 450. After the last placement the list
        // is empty and nothing moves.
        float x;
        if (c == 3)
            x = i < homeDots.size() ? homeDots[i]->getPositionX() : piece->getPositionX();
        else if (c == 2)
            x = W / 3 * (2 - static_cast<float>(i));
        else
            x = W / 2;
        const Vec2 target(x, shelfY());
        piece->runAction(
            act::ease(act::moveBy(0.6f, target - piece->getPosition()), Ease::elasticOut(0.6f)));
    }
}

// --- completion -----------------------------------------------------------------------------

void MainScene::winGame() {
    // The count runs on through replays, so the puzzle is complete at 3, then at 6, then at 9. A
    // check after one or two placements ends here.
    if (placedCount == 0 || placedCount % 3 != 0) return;
    if (homeItem) homeItem->setLocalZOrder(100);
    won = true;
    // The working lists are empty by now. Refilling them gives imagePlayAgain all three animals,
    // again in line with the dots and labels.
    pieces = allPieces;
    shadows = allShadows;
    for (const RefPtr<AnimatedBitmapLabel>& label : nameLabels) {
        if (!label) continue;
        // Fonts that are not Latin get the whole label scaled up and back; the jump is used for
        // Latin ones only.
        if (!PuzzleFlow::latinFont())
            label->runAction(PuzzleFlow::scaleUpAndBack(labelScale));
        else
            label->animateJump(1.0f, 15);
        label->setVisible(true);
    }
    lastSound();
    particleWin();
}

void MainScene::lastSound() {
    shadows = allShadows;
    // Both the name and the shadow of each animal answer taps. The placed pieces have their own
    // listeners paused, so a tap on an animal is handled through the shadow under it.
    std::vector<Node*> targets;
    for (size_t i = 0; i < allShadows.size(); ++i) {
        if (i < nameLabels.size() && nameLabels[i]) targets.push_back(nameLabels[i].get());
        targets.push_back(allShadows[i].get());
    }
    nameTapListener = flow.addTapTargets(targets, [this](Node* t) { onNameTap(t); });
}

void MainScene::onNameTap(Node* t) {
    nameKey = upperName(t->getName());
    // Labels carry no tag; shadows carry their subject index.
    if (t->getTag() == -1) {
        if (flow.voiceId() != Audio::kInvalidId) flow.stopVoiceAndSound();
        if (!PuzzleFlow::latinFont())
            t->runAction(PuzzleFlow::scaleUpAndBack(labelScale));
        else if (auto* label = dynamic_cast<AnimatedBitmapLabel*>(t))
            label->animateInSwell(0.7f);
        voiceFormat = AudioManager::floderSound + "/%s.mp3";
        flow.playVoice(nameKey);
        return;
    }
    // The index is needed to find the piece lying on the tapped shadow, so that the two move
    // together.
    for (size_t j = 0; j < allShadows.size(); ++j) {
        if (allShadows[j].get() != t) continue;
        log("++++++++++++++++++SOUNDSOUND++++++++++++++++++");
        if (flow.animalSoundId() != Audio::kInvalidId) flow.stopVoiceAndSound(true);
        flow.playAnimalSound(nameKey);
        // Makes a new action for each of the two nodes. The second move undoes the first, so both
        // end where they began.
        auto wiggle = [] {
            return act::sequence({act::moveBy(0.1f, Vec2(5, 3)), act::moveBy(0.1f, Vec2(-5, -3))});
        };
        allShadows[j]->runAction(wiggle());
        if (j < allPieces.size()) allPieces[j]->runAction(wiggle());
        break;
    }
}

void MainScene::particleWin() {
    flow.startCelebration(0, 1001);
}

void MainScene::update(float dt) {
    AdsScene::update(dt);
    // Before the win only the base class has work to do each frame; the end timer starts counting
    // once winGame sets this flag.
    if (!won) return;
    if (flow.stepTimer(*endTimer, 110, dt, endTimer->getBoundingBox().size.width)) {
        controlEndGame();
        flow.endCelebration();
        // Cleared so that the timer cannot fire a second time, and so that setPosByAction works
        // again after a replay.
        won = false;
        for (const RefPtr<AnimatedBitmapLabel>& label : nameLabels) {
            // Drawn before the null test, so a missing label uses up a random number just as a
            // present one does.
            const int r = randomDraw();
            if (!label) continue;
            if (!PuzzleFlow::latinFont())
                label->runAction(PuzzleFlow::scaleUpAndBack(labelScale));
            else if (r % 2 == 1)
                label->animateInTypewriter(1.0f);
            else
                label->animateJump(1.0f, 15);
        }
    }
}

void MainScene::controlEndGame() {
    // Stops the per-frame update for the whole layer, the base class part included; imagePlayAgain
    // turns it on again.
    unscheduleUpdate();
    const float W = visibleSize.width, H = visibleSize.height;

    shade = orEmpty(Sprite::createWithSpriteFrameName("shadow_bg.png"));
    // A tenth larger than the screen: 1000 points become 1100, 50 beyond each side. At z-order 22
    // it dims the animals and shadows but not the leaves at 100.
    shade->setScale(fit(W, shade->getContentSize().width) * 1.1f,
                    fit(H, shade->getContentSize().height) * 1.1f);
    shade->setOpacity(80);
    shade->setPosition(W / 2, H / 2);
    addChild(shade, 22);

    flow.showEndButtons(frameSprite("next_bt.png"), frameSprite("replay_bt.png"), visibleSize,
                        {2, 1, 3, 0.9f, 1.2f, 5, 6}, false, [this](Sprite* button) {
                            // The two buttons share this callback and are told apart by tag: 6
                            // replays the same three animals, 5 leaves for a new puzzle.
                            if (button->getTag() == 6)
                                imagePlayAgain();
                            else if (button->getTag() == 5)
                                imageNextButton();
                        });
}

void MainScene::replaceWithNewPuzzle(bool fade) {
    PuzzleFlow::replaceScene(createScene(), fade ? 1.0f : 0, false,
                             "MainScene: no next puzzle to go to");
    // Done after the new scene has been built, so that pictures both puzzles use are still held
    // and need not be loaded again.
    TextureCache::instance().removeUnusedTextures();
}

void MainScene::imageNextButton() {
    // The first press claims the leaving guard; further presses end here, so only one scene change
    // is started.
    if (!flow.leave()) return;
    unscheduleUpdate();
    Audio::play("Music/click.mp3", false, AudioManager::volume);
    GameManager* gm = GameManager::getInstance();
    if (!gm) {
        replaceWithNewPuzzle(true);
        return;
    }
    // When the press count calls for an interstitial, the scene is not changed here:
    // onAdmobInterstitialEvent does it. Otherwise the next puzzle fades in at once.
    if (!InterstitialPacing::kNormalNext.countPress(*gm)) {
        replaceWithNewPuzzle(true);
    } else {
        stopAllActions();
        gm->showInterstial("ads_next_btn_NormalScene");
    }
}

void MainScene::onAdmobInterstitialEvent(CustomEvent* event) {
    AdsScene::onAdmobInterstitialEvent(event);
    // The delayed change runs as a step of the flow, which imageNextButton's stop of the layer's
    // actions does not reach. It comes without a fade.
    flow.changeSceneAfter(0.6f, [this] { replaceWithNewPuzzle(false); });
}

void MainScene::imagePlayAgain() {
    Audio::play("Music/click.mp3", false, AudioManager::volume);
    won = false;
    const float W = visibleSize.width, H = visibleSize.height;
    flow.removeEndButtons();
    if (shade) {
        shade->runAction(act::scaleTo(0.3f, 0.001f));
        // Moved off the screen at once while it shrinks, so the dimming is gone before the pieces
        // start back.
        shade->setPosition(-W, -H);
    }
    log("sprites_clone ::%d", static_cast<int>(allPieces.size()));
    log("sprites ::%d", static_cast<int>(pieces.size()));

    EventDispatcher& dispatcher = Stage::instance().getEventDispatcher();
    for (size_t i = 0; i < pieces.size(); ++i) {
        Sprite* piece = pieces[i].get();
        const float x = i < homeDots.size() ? homeDots[i]->getPositionX() : piece->getPositionX();
        // The glide and the scaling further down run side by side for the same 0.4 s.
        piece->runAction(act::moveTo(0.4f, Vec2(x, shelfY())));
        piece->setLocalZOrder(20);
        if (i < shadows.size()) {
            shadows[i]->setVisible(true);
            shadows[i]->setLocalZOrder(20);
        }
        // 0.75 on every screen; the first release brings a piece back to its shelf scale.
        piece->runAction(act::scaleTo(0.4f, 0.75f));
        if (i < nameLabels.size() && nameLabels[i]) {
            nameLabels[i]->setVisible(false);
            // Names and shadows must not answer taps during play; lastSound registers them again
            // at the next win.
            dispatcher.removeListenersForNode(nameLabels[i].get());
        }
        if (i < shadows.size()) dispatcher.removeListenersForNode(shadows[i].get());
    }

    touchEvent();

    // Touches are refused for 1 s, longer than the 0.4 s glide, so that no piece is caught on its
    // way to the shelf. The step that lifts the lock is the only thing here that makes the pieces
    // movable again.
    touchEnabled = false;
    flow.steps().after(kTouchUnlockStep, 1.0f, [this] { touchEnabled = true; });
    scheduleUpdate();
}

void MainScene::imageHomeButton(Ref*) {
    if (flow.isLeaving()) return;
    const SceneNavigator::Factory& selectionSceneFactory =
        SceneNavigator::current().route(SceneKind::Selection);
    // Tested before the leaving guard is claimed: without a route the scene stays fully usable and
    // the other buttons still work.
    if (!selectionSceneFactory) {
        log("MainScene: no level selection to go to");
        return;
    }
    flow.leave();
    unscheduleUpdate();
    flow.stopVoiceAndSound();
    Audio::play("Music/click.mp3", false, AudioManager::volume);
    RefPtr<Scene> selection = selectionSceneFactory();
    if (selection) Stage::instance().replaceScene(transition::fade(1.0f, selection));
    AudioManager::setMusicTrack(AudioManager::kMusicStartedMark);
    TextureCache::instance().removeUnusedTextures();
}
