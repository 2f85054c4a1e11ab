#include "puzzles/MainScene.h"

#include <cctype>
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
#include "localization/LanguageManager.h"
#include "puzzles/EndButtons.h"
#include "widgets/SpriteOrEmpty.h"

using namespace engine;

namespace {

// Scale that stretches `s` over `extent` points along one axis (1 for an empty picture).
float fit(float extent, float size) {
    return size > 0 ? extent / size : 1.0f;
}

bool hitsContent(const Node* n, const Touch& touch) {
    Vec2 p = n->convertTouchToNodeSpace(touch);
    Size s = n->getContentSize();
    return Rect(0, 0, s.width, s.height).containsPoint(p);
}

bool latinFont() {
    return LanguageManager::fontColor == "font_latin_color";
}

}  // namespace

RefPtr<Scene> MainScene::createScene() {
    RefPtr<Scene> scene = Scene::createWithPhysics();
    if (!scene) return nullptr;
    if (scene->getPhysicsWorld()) scene->getPhysicsWorld()->setGravity(Vec2(0, 15));
    RefPtr<MainScene> layer = MainScene::create();
    if (!layer) return scene;
    layer->physicsWorld = scene->getPhysicsWorld();
    scene->addChild(layer);
    return scene;
}

MainScene::~MainScene() = default;

bool MainScene::init() {
    if (!Layer::init()) return false;
    AudioManager::loadResNormal = true;

    visibleSize = Stage::instance().getVisibleSize();
    const float W = visibleSize.width, H = visibleSize.height;
    log("width:%f, height:%f", W, H);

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
    backdrop->setScale(fit(W, backdrop->getContentSize().width),
                       fit(H, backdrop->getContentSize().height));
    backdrop->setAnchorPoint(Vec2(0.5f, 0.5f));
    addChild(backdrop, -1);

    shelf = orEmpty(Sprite::create("NormalMode/Vehicle_choose.png"));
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

    endTimer = orEmpty(Sprite::createWithSpriteFrameName("know.png"));
    endTimer->setPosition(W, 0);
    endTimer->setVisible(false);
    addChild(endTimer);

    guide();
    initAdsScene();
    return true;
}

void MainScene::randomSprite() {
    const float W = visibleSize.width, H = visibleSize.height;
    subjectNames = AudioManager::_listAnimal;
    // The cracking egg of the celebration decodes during the puzzle (the purge before each
    // puzzle drops it).
    TextureCache::instance().prefetch({"res/Spine/egg_cut.png"});
    const int count = static_cast<int>(subjectNames.size());
    const std::string font = "fonts/NewFontColor/" + LanguageManager::fontColor + ".fnt";

    for (int k = 0; k < 3; ++k) {
        subject = AudioManager::nextPlayIndex(AudioManager::_ranNormalAnimal,
                                              AudioManager::current_normal_index, count);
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
        piece->setTag(subject);
        shadow->setTag(subject);
        piece->setName(n);
        shadow->setName(n);
        chosenNames.push_back(n);
        addChild(shadow, 20);
        addChild(piece, 21);
        piece->setScale(pieceScale);
        shadow->setScale(placedScale);

        const Size ps = panel->getContentSize();
        if (k == 0)
            panel->setPosition(ps.width / 2, H - ps.height / 2);
        else if (k == 1)
            panel->setPosition(W / 2, H - ps.height / 2);
        else
            panel->setPosition(W - ps.width / 2, H - ps.height / 2);

        const Rect pb = panel->getBoundingBox();
        shadow->setPosition(pb.midX(),
                            pb.midY() + shadow->getContentSize().height / 7 + shadowLift);

        const std::string key = upperName(n);
        const std::string text = LanguageManager::getInstance()->getStringForKey(key);
        RefPtr<AnimatedBitmapLabel> label =
            AnimatedBitmapLabel::createWithBMFont(font, text, TextHAlignment::Center, 625, Vec2());
        labelScale = subject == 27 ? 0.6f : 0.7f;
        if (label) {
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
    shelfDivisor = 2.0f;

    arrangement = randomDraw() % 3;
    // Panel under which piece k stands; never its own.
    static const int kUnderPanel[3][3] = {{1, 2, 0}, {2, 0, 1}, {1, 2, 0}};
    for (int k = 0; k < 3; ++k)
        pieces[k]->setPosition(panels[kUnderPanel[arrangement][k]]->getPositionX(), shelfY());

    for (int k = 0; k < 3; ++k) homeDots[k]->setPosition(pieces[k]->getPosition());

    touchEvent();

    allPieces = pieces;
    allShadows = shadows;
}

float MainScene::shelfY() const {
    return shelf->getContentSize().height / shelfDivisor + 10;
}

void MainScene::guide() {
    if (pieces.empty() || shadows.empty()) return;
    AudioManager::getInstance()->guide(prefkeys::kGuideNormal, pieces[0]->getPosition(),
                                       shadows[0]->getPosition(), pieces[0].get(), shadows[0].get(),
                                       this, 0);
}

// --- dragging and placing -------------------------------------------------------------------

void MainScene::touchEvent() {
    RefPtr<TouchListener> listener = TouchListener::create();
    listener->setSwallowTouches(true);
    stopAllActions();
    EventDispatcher& dispatcher = Stage::instance().getEventDispatcher();
    for (const RefPtr<Sprite>& p : pieces) {
        RefPtr<TouchListener> copy = refCast<TouchListener>(listener->clone());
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
    pendingSteps.cancel(kWinCheckStep);
    if (!hitsContent(piece, touch)) return false;
    piece->setScale(placedScale);
    if (voiceId != Audio::kInvalidId) {
        Audio::stop(voiceId);
        Audio::stop(animalSoundId);
    }
    for (const std::string& chosen : chosenNames) {
        if (chosen != piece->getName()) continue;
        nameKey = upperName(chosen);
        voiceFormat = AudioManager::floderSound + "/%s.mp3";
        // Joined rather than formatted: the folder comes from data and must not act as a format.
        voiceId = Audio::play(AudioManager::floderSound + "/" + nameKey + ".mp3", false,
                              AudioManager::volume);
        break;
    }
    return true;
}

void MainScene::onPieceTouchMoved(Sprite* piece, Touch& touch) {
    stopAllActions();
    piece->setPosition(piece->getPosition() + touch.getDelta());
}

void MainScene::onPieceTouchEnded(Sprite* piece, Touch& touch) {
    stopAllActions();
    piece->setScale(pieceScale);
    const Vec2 p = convertToNodeSpace(touch.getLocation());
    for (size_t i = 0; i < pieces.size(); ++i) {
        const Rect a = pieces[i]->getBoundingBox();
        const Rect sb = shadows[i]->getBoundingBox();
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

    if (placedCount++ == 0)
        AudioManager::getInstance()->destoyGuide(prefkeys::kGuideNormal, pieces[0].get(),
                                                 shadows[0].get(), this);

    RefPtr<Sprite> piece = pieces[i];
    nameKey = upperName(piece->getName());
    animalSoundId = Audio::play("Music/CarSound/" + nameKey + ".mp3", false, AudioManager::volume);

    piece->setAnchorPoint(Vec2(0.5f, 0.5f));
    piece->setScale(placedScale);
    piece->setLocalZOrder(21);
    piece->setPosition(shadows[i]->getPosition());

    Stage::instance().getEventDispatcher().pauseListenersForNode(piece.get());

    if (placementBurst) {
        placementBurst->removeFromParent(true);
        placementBurst = nullptr;
    }
    placementBurst = ParticleEmitter::create("Praticle/particle_texture6.plist");
    if (placementBurst) {
        placementBurst->setTotalParticles(150);
        placementBurst->setDuration(0.4f);
        placementBurst->setLife(0.4f);
        placementBurst->setEndSize(30);
        placementBurst->setSpeed(400);
        placementBurst->setStartSpin(1.5f);
        placementBurst->setStartColor(Color4F(1, 1, 0, 1));
        addChild(placementBurst, 21);
        placementBurst->setPosition(piece->getPosition());
    }
    log("COLLISION!");

    pieces.erase(pieces.begin() + static_cast<long>(i));
    shadows.erase(shadows.begin() + static_cast<long>(i));

    log("win : %d", placedCount);
    pendingSteps.after(kWinCheckStep, 0.3f, [this] { winGame(); });
    setPosByAction();
}

void MainScene::setPosByAction() {
    if (won) return;
    Audio::play("Music/fail.mp3", false, AudioManager::volume);
    const size_t c = pieces.size();
    const float W = visibleSize.width;
    for (size_t i = 0; i < c; ++i) {
        Sprite* piece = pieces[i].get();
        piece->stopAllActions();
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

ActionPtr MainScene::scaleUpAndBack() const {
    return act::sequence({act::scaleTo(0.2f, labelScale + 0.1f), act::scaleTo(0.2f, labelScale)});
}

void MainScene::winGame() {
    if (placedCount == 0 || placedCount % 3 != 0) return;
    if (homeItem) homeItem->setLocalZOrder(100);
    won = true;
    pieces = allPieces;
    shadows = allShadows;
    for (const RefPtr<AnimatedBitmapLabel>& label : nameLabels) {
        if (!label) continue;
        if (!latinFont())
            label->runAction(scaleUpAndBack());
        else
            label->animateJump(1.0f, 15);
        label->setVisible(true);
    }
    lastSound();
    particleWin();
}

void MainScene::lastSound() {
    shadows = allShadows;
    nameTapListener = TouchListener::create();
    nameTapListener->setSwallowTouches(true);
    EventDispatcher& dispatcher = Stage::instance().getEventDispatcher();
    auto addFor = [&](Node* target) {
        RefPtr<TouchListener> copy = refCast<TouchListener>(nameTapListener->clone());
        copy->onTouchBegan = [this, target](Touch& t) { return onNameTap(target, t); };
        dispatcher.addListenerWithSceneGraphPriority(copy, target);
    };
    for (size_t i = 0; i < allShadows.size(); ++i) {
        if (i < nameLabels.size() && nameLabels[i]) addFor(nameLabels[i].get());
        addFor(allShadows[i].get());
    }
}

bool MainScene::onNameTap(Node* t, Touch& touch) {
    if (!hitsContent(t, touch)) return false;
    nameKey = upperName(t->getName());
    // Labels carry no tag; shadows carry their subject index.
    if (t->getTag() == -1) {
        if (voiceId != Audio::kInvalidId) {
            Audio::stop(voiceId);
            Audio::stop(animalSoundId);
        }
        if (!latinFont())
            t->runAction(scaleUpAndBack());
        else if (auto* label = dynamic_cast<AnimatedBitmapLabel*>(t))
            label->animateInSwell(0.7f);
        voiceFormat = AudioManager::floderSound + "/%s.mp3";
        voiceId = Audio::play(AudioManager::floderSound + "/" + nameKey + ".mp3", false,
                              AudioManager::volume);
    } else {
        for (size_t j = 0; j < allShadows.size(); ++j) {
            if (allShadows[j].get() != t) continue;
            log("++++++++++++++++++SOUNDSOUND++++++++++++++++++");
            if (animalSoundId != Audio::kInvalidId) {
                Audio::stop(animalSoundId);
                Audio::stop(voiceId);
            }
            animalSoundId =
                Audio::play("Music/CarSound/" + nameKey + ".mp3", false, AudioManager::volume);
            auto wiggle = [] {
                return act::sequence(
                    {act::moveBy(0.1f, Vec2(5, 3)), act::moveBy(0.1f, Vec2(-5, -3))});
            };
            allShadows[j]->runAction(wiggle());
            if (j < allPieces.size()) allPieces[j]->runAction(wiggle());
            break;
        }
    }
    return true;
}

void MainScene::particleWin() {
    if (celebration) {
        celebration->removeFromParent(true);
        celebration = nullptr;
    }
    celebration = BallEndGame::create();
    // The next puzzle's pictures decode while the eggs fly.
    for (int next : AudioManager::upcomingPlayIndices(AudioManager::_ranNormalAnimal,
                                                      AudioManager::current_normal_index, 3,
                                                      int(subjectNames.size()))) {
        const std::string& n = subjectNames[next];
        // What the panel and shadow draw from (their animal's sheet when the assets have one).
        FrameCache& frames = FrameCache::instance();
        TextureCache::instance().prefetch(
            {frames.pictureTexture("NormalMode/Animal_sd/" + n + "_sd.png"),
             frames.pictureTexture("NormalMode/Animal_bg/" + n + "_bg.png")});
    }
    if (!celebration) return;
    celebration->setPosition(0, 0);
    addChild(celebration, 1001);
}

void MainScene::update(float dt) {
    AdsScene::update(dt);
    if (!won) return;
    float x = endTimer->getPositionX() - 110 * dt;
    if (x < 0) {
        x = getBoundingBox().maxX() + endTimer->getBoundingBox().size.width / 2;
        controlEndGame();
        if (celebration) {
            celebration->removeFromParent(true);
            celebration = nullptr;
        }
        won = false;
        for (const RefPtr<AnimatedBitmapLabel>& label : nameLabels) {
            const int r = randomDraw();
            if (!label) continue;
            if (!latinFont())
                label->runAction(scaleUpAndBack());
            else if (r % 2 == 1)
                label->animateInTypewriter(1.0f);
            else
                label->animateJump(1.0f, 15);
        }
    }
    endTimer->setPosition(x, endTimer->getPositionY());
}

void MainScene::controlEndGame() {
    unscheduleUpdate();
    const float W = visibleSize.width, H = visibleSize.height;

    shade = orEmpty(Sprite::createWithSpriteFrameName("shadow_bg.png"));
    shade->setScale(fit(W, shade->getContentSize().width) * 1.1f,
                    fit(H, shade->getContentSize().height) * 1.1f);
    shade->setOpacity(80);
    shade->setPosition(W / 2, H / 2);
    addChild(shade, 22);

    nextButton = orEmpty(Sprite::createWithSpriteFrameName("next_bt.png"));
    replayButton = orEmpty(Sprite::createWithSpriteFrameName("replay_bt.png"));
    slideInEndButtons(*this, W, H, {2, 1, 3, 0.9f, 1.2f, 5, 6}, nextButton, replayButton);

    RefPtr<TouchListener> listener = TouchListener::create();
    listener->setSwallowTouches(true);
    EventDispatcher& dispatcher = Stage::instance().getEventDispatcher();
    for (Sprite* button : {nextButton.get(), replayButton.get()}) {
        RefPtr<TouchListener> copy = refCast<TouchListener>(listener->clone());
        copy->onTouchBegan = [this, button](Touch& t) { return onButtonTouchBegan(button, t); };
        dispatcher.addListenerWithSceneGraphPriority(copy, button);
    }
}

bool MainScene::onButtonTouchBegan(Sprite* button, Touch& touch) {
    if (!hitsContent(button, touch)) return false;
    if (button->getTag() == 6)
        imagePlayAgain();
    else if (button->getTag() == 5)
        imageNextButton();
    return true;
}

void MainScene::replaceWithNewPuzzle(bool fade) {
    RefPtr<Scene> next = createScene();
    if (next) Stage::instance().replaceScene(fade ? transition::fade(1.0f, next) : next);
    TextureCache::instance().removeUnusedTextures();
}

void MainScene::imageNextButton() {
    if (leaving) return;
    leaving = true;
    unscheduleUpdate();
    Audio::play("Music/click.mp3", false, AudioManager::volume);
    GameManager* gm = GameManager::getInstance();
    if (!gm) {
        replaceWithNewPuzzle(true);
        return;
    }
    if (!InterstitialPacing::kNormalNext.countPress(*gm)) {
        replaceWithNewPuzzle(true);
    } else {
        stopAllActions();
        gm->showInterstial("ads_next_btn_NormalScene");
    }
}

void MainScene::onAdmobInterstitialEvent(CustomEvent* event) {
    AdsScene::onAdmobInterstitialEvent(event);
    // Replay and the pieces stop the layer's actions while the child waits: not this change.
    pendingSteps.after(
        PendingSteps::kSceneChange, 0.6f, [this] { replaceWithNewPuzzle(false); },
        PendingSteps::IfPending::Keep);
}

void MainScene::imagePlayAgain() {
    Audio::play("Music/click.mp3", false, AudioManager::volume);
    won = false;
    const float W = visibleSize.width, H = visibleSize.height;
    if (replayButton) replayButton->removeFromParent(true);
    if (nextButton) nextButton->removeFromParent(true);
    if (shade) {
        shade->runAction(act::scaleTo(0.3f, 0.001f));
        shade->setPosition(-W, -H);
    }
    log("sprites_clone ::%d", static_cast<int>(allPieces.size()));
    log("sprites ::%d", static_cast<int>(pieces.size()));

    EventDispatcher& dispatcher = Stage::instance().getEventDispatcher();
    for (size_t i = 0; i < pieces.size(); ++i) {
        Sprite* piece = pieces[i].get();
        const float x = i < homeDots.size() ? homeDots[i]->getPositionX() : piece->getPositionX();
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
            dispatcher.removeListenersForNode(nameLabels[i].get());
        }
        if (i < shadows.size()) dispatcher.removeListenersForNode(shadows[i].get());
    }

    touchEvent();

    touchEnabled = false;
    pendingSteps.after(kTouchUnlockStep, 1.0f, [this] { touchEnabled = true; });
    scheduleUpdate();
}

void MainScene::imageHomeButton(Ref*) {
    if (leaving) return;
    const SceneNavigator::Factory& selectionSceneFactory =
        SceneNavigator::current().route(SceneKind::Selection);
    if (!selectionSceneFactory) {
        log("MainScene: no level selection to go to");
        return;
    }
    leaving = true;
    unscheduleUpdate();
    Audio::stop(voiceId);
    Audio::stop(animalSoundId);
    Audio::play("Music/click.mp3", false, AudioManager::volume);
    RefPtr<Scene> selection = selectionSceneFactory();
    if (selection) Stage::instance().replaceScene(transition::fade(1.0f, selection));
    AudioManager::_audioID = 30;
    TextureCache::instance().removeUnusedTextures();
}
