/*
 * Connects a scene to the ads in two separate ways. initAdsScene() schedules the update that
 * passes frame time to the game manager, while onEnter() and onExit() bracket three listeners that
 * forward ad events to virtual handlers, so a derived scene's override is reached without
 * registering again.
 */
#include "AdsScene.h"

#include "audio/AudioManager.h"
#include "core/GameEvents.h"
#include "core/GameManager.h"
#include "engine/app/Stage.h"
#include "engine/audio/AudioPlayer.h"
#include "engine/scene/TextureCache.h"

using namespace engine;

void AdsScene::initAdsScene() {
    gameManager = GameManager::getInstance();
    if (gameManager) {
        gameManager->initFirebase();
        gameManager->setUpIOS();
    }
    scheduleUpdate();
}

void AdsScene::update(float dt) {
    if (gameManager) gameManager->update(dt);
}

void AdsScene::onEnter() {
    Layer::onEnter();
    EventDispatcher& dispatcher = Stage::instance().getEventDispatcher();
    // The lambda holds a plain `this`, which does not keep the scene alive, so onExit() has to
    // remove the listener before the scene goes.
    interstitialEventListener = CustomListener::create(
        kInterstialEvent, [this](CustomEvent& e) { onAdmobInterstitialEvent(&e); });
    dispatcher.addListenerWithFixedPriority(interstitialEventListener, 1);
    rewardedVideoEventListener = CustomListener::create(
        kRewardedVideoEvent, [this](CustomEvent& e) { onAdmobRewardedVideoEvent(&e); });
    dispatcher.addListenerWithFixedPriority(rewardedVideoEventListener, 1);
    turnOffSoundEventListener = CustomListener::create(
        kAdmobTurnOffSoundEvent, [this](CustomEvent& e) { onTurnOffSoundEvent(&e); });
    dispatcher.addListenerWithFixedPriority(turnOffSoundEventListener, 1);
}

void AdsScene::onExit() {
    EventDispatcher& dispatcher = Stage::instance().getEventDispatcher();
    for (RefPtr<CustomListener>* l :
         {&interstitialEventListener, &rewardedVideoEventListener, &turnOffSoundEventListener}) {
        if (*l) dispatcher.removeListener(l->get());
        *l = nullptr;
    }
    TextureCache::instance().removeUnusedTextures();
    Layer::onExit();
}

void AdsScene::onAdmobInterstitialEvent(CustomEvent* event) {
    // An override that does not call this version has to call turnOnSound() itself, or the audio
    // paused for the ad stays paused.
    turnOnSound();
}

void AdsScene::onAdmobRewardedVideoEvent(CustomEvent* event) {
    turnOnSound();
}

void AdsScene::onTurnOffSoundEvent(CustomEvent* event) {
    Audio::pauseAll();
}

void AdsScene::turnOnSound() {
    if (AudioManager::bMusic) Audio::resumeAll();
}
