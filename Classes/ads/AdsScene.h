#pragma once
// Base layer of every ad-aware scene (the puzzle scenes and the animal list). It keeps the ad
// manager running with its per-frame update and, while it is on the stage, hears the ad
// events: sound goes off when an ad covers the screen and comes back (music permitting) on the
// outcome. Derived scenes call initAdsScene() while they are being created and override
// onAdmobInterstitialEvent to move on after an ad.
#include "engine/events/Events.h"
#include "engine/scene/Scene.h"

class GameManager;

class AdsScene : public engine::Layer {
  public:
    AP_CREATE_FUNC(AdsScene)

    // Stores the game manager, starts the ads and analytics services and schedules the
    // per-frame update.
    void initAdsScene();

    // Drives the ad manager (through the game manager). Derived scenes that override it call
    // this first.
    void update(float dt) override;
    void onEnter() override;
    void onExit() override;

    virtual void onAdmobInterstitialEvent(engine::CustomEvent* event);
    virtual void onAdmobRewardedVideoEvent(engine::CustomEvent* event);
    virtual void onTurnOffSoundEvent(engine::CustomEvent* event);
    virtual void turnOnSound();

    std::string typeName() const override { return "AdsScene"; }

  protected:
    GameManager* gameManager = nullptr;  // not owned: the process-wide singleton
    // Registered on entering the stage, removed on leaving it.
    engine::RefPtr<engine::CustomListener> interstitialEventListener;
    engine::RefPtr<engine::CustomListener> rewardedVideoEventListener;
    engine::RefPtr<engine::CustomListener> turnOffSoundEventListener;
};
