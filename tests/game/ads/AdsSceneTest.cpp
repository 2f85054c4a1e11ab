#include "AdsFixture.h"

using namespace adstest;
using engine::Stage;

namespace {

// Records which handler ran, then does what the base does.
class RecordingAdsScene : public AdsScene {
  public:
    // Gives this class its own create(); the inherited one would build a plain AdsScene without
    // the recording overrides.
    AP_CREATE_FUNC(RecordingAdsScene)
    void onAdmobInterstitialEvent(engine::CustomEvent* e) override {
        got.push_back("interstitial:" + e->data);
        AdsScene::onAdmobInterstitialEvent(e);
    }
    void onAdmobRewardedVideoEvent(engine::CustomEvent* e) override {
        got.push_back("rewarded:" + e->data);
        AdsScene::onAdmobRewardedVideoEvent(e);
    }
    void onTurnOffSoundEvent(engine::CustomEvent* e) override {
        got.push_back("soundOff");
        AdsScene::onTurnOffSoundEvent(e);
    }
    std::vector<std::string> got;
};

class AdsSceneTest : public AdsFixture {
  protected:
    // Sends the events without the ad manager taking part. Listeners run before each dispatch
    // returns, so callers can check the result with no frame in between.
    void dispatchAll() {
        engine::EventDispatcher& d = Stage::instance().getEventDispatcher();
        d.dispatchCustomEvent(kInterstialEvent, "0");
        d.dispatchCustomEvent(kRewardedVideoEvent, "3");
        d.dispatchCustomEvent(kAdmobTurnOffSoundEvent);
    }
    std::vector<std::string> audioKinds() {
        std::vector<std::string> out;
        for (const engine::AudioCall& c : driver->audioCalls()) out.push_back(c.kind);
        return out;
    }
};

TEST_F(AdsSceneTest, HearsTheAdEventsOnlyWhileOnTheStage) {
    // The RefPtr keeps the layer alive after removeFromParent(), so its record can still be read
    // at the end.
    engine::RefPtr<RecordingAdsScene> layer = RecordingAdsScene::create();
    ASSERT_NE(layer.get(), nullptr);
    layer->initAdsScene();
    dispatchAll();
    EXPECT_TRUE(layer->got.empty());

    engine::RefPtr<engine::Scene> scene = engine::Scene::create();
    scene->addChild(layer);
    driver->runScene(scene);
    frame();
    dispatchAll();
    EXPECT_EQ(layer->got, (std::vector<std::string>{"interstitial:0", "rewarded:3", "soundOff"}));

    layer->removeFromParent();
    layer->got.clear();
    dispatchAll();
    EXPECT_TRUE(layer->got.empty());
}

TEST_F(AdsSceneTest, CoveringAdPausesAllAudio) {
    startAdsScene();
    frame();
    driver->audioCalls();
    Stage::instance().getEventDispatcher().dispatchCustomEvent(kAdmobTurnOffSoundEvent);
    EXPECT_EQ(audioKinds(), std::vector<std::string>{"pauseAll"});
}

TEST_F(AdsSceneTest, OutcomeEventsResumeAudioOnlyWithMusicOn) {
    struct Case {
        const char* event;
        bool music;
        bool resumes;
    } cases[] = {{kInterstialEvent, true, true},
                 {kInterstialEvent, false, false},
                 {kRewardedVideoEvent, true, true},
                 {kRewardedVideoEvent, false, false}};
    startAdsScene();
    frame();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.event) + (c.music ? " music on" : " music off"));
        AudioManager::setMusic(c.music);
        // Drops whatever was recorded up to here, so the comparison sees only this event's calls
        // and not those of the previous case.
        driver->audioCalls();
        Stage::instance().getEventDispatcher().dispatchCustomEvent(c.event, "0");
        EXPECT_EQ(audioKinds(),
                  c.resumes ? std::vector<std::string>{"resumeAll"} : std::vector<std::string>{});
    }
}

TEST_F(AdsSceneTest, ClosingAnAdWithMusicOffLeavesAudioPaused) {
    AudioManager::setMusic(false);
    startAdsScene();
    FirebaseAdMobManager* m = ads();
    ASSERT_TRUE(framesUntil([&] { return m->getInterstitalAvailable(); }));
    driver->audioCalls();
    GameManager::getInstance()->showInterstial("ads_next_btn_NormalScene");
    frame();
    ASSERT_TRUE(services::ads::closeShowingAd());
    frame();
    // One read covers both the opening and the closing of the ad: the single pauseAll comes from
    // the opening, and a resume on closing would add a second entry.
    EXPECT_EQ(audioKinds(), std::vector<std::string>{"pauseAll"});
}

TEST_F(AdsSceneTest, LeavingTheStageRemovesItsListeners) {
    engine::EventDispatcher& d = Stage::instance().getEventDispatcher();
    // The fixture's own three listeners are already in this count, so the difference of 3 below
    // belongs to the layer alone.
    const size_t before = d.listenerCount();
    AdsScene* layer = startAdsScene();
    frame();
    EXPECT_EQ(d.listenerCount(), before + 3);
    layer->removeFromParent();
    frame();
    EXPECT_EQ(d.listenerCount(), before);
}

TEST_F(AdsSceneTest, SetUpStartsTheServicesAndDrivesTheAdManager) {
    startAdsScene();
    EXPECT_TRUE(driver->logContains("initFirebase"));
    EXPECT_TRUE(services::analytics::collectionEnabled());
    EXPECT_EQ(services::analytics::minimumSessionDuration(), 1000);
    EXPECT_TRUE(ads()->getIsInitIntertial());
    ASSERT_TRUE(framesUntil([&] { return ads()->getInterstitalAvailable(); }, 5));
}

}  // namespace
