#pragma once
// The only part of the game that talks to the ads SDK. It never blocks and has no timer of
// its own: each frame (driven by the ad-aware scenes through GameManager) it reads the SDK's
// last results and moves the interstitial and the rewarded video on. Outcomes reach the scenes
// as the custom events "interstialEvent", "rewardedVideoEvent" and "admobTurnOffSound".
//
// The SDK calls completions and listeners on a thread of its own. Those only post to the
// main-thread queue; every flag below is read and written on the main thread, and every event
// is dispatched there.
#include <memory>

#include "BuildSettings.h"
#include "engine/scene/Sprite.h"
#include "services/ads/AdRequest.h"
#include "services/ads/InterstitialAd.h"
#include "services/ads/RewardedVideo.h"

inline constexpr const char* kInterstitialAdUnit = ap::settings::admobInterstitialUnit;
inline constexpr const char* kRewardedVideoAdUnit = ap::settings::admobRewardedUnit;
inline constexpr const char* kAdMobAppID = ap::settings::admobAppId;
inline constexpr const char* kAdViewAdUnit = ap::settings::admobBannerUnit;

class FirebaseAdMobManager;

class LoggingInterstitialAdListener : public services::ads::InterstitialAd::Listener {
  public:
    explicit LoggingInterstitialAdListener(FirebaseAdMobManager* manager);
    // Called on the SDK's thread.
    void OnPresentationStateChanged(services::ads::InterstitialAd* ad,
                                    services::ads::PresentationState state) override;

  private:
    FirebaseAdMobManager* manager;  // not owned; the manager owns this listener
    std::weak_ptr<int> managerAlive;
};

class LoggingRewardedVideoListener : public services::ads::rewarded_video::Listener {
  public:
    explicit LoggingRewardedVideoListener(FirebaseAdMobManager* manager);
    // Called on the SDK's thread.
    void OnRewarded(services::ads::rewarded_video::RewardItem item) override;
    void OnPresentationStateChanged(services::ads::PresentationState state) override;

  private:
    FirebaseAdMobManager* manager;  // not owned; the manager owns this listener
    std::weak_ptr<int> managerAlive;
};

class FirebaseAdMobManager : public engine::Sprite {
  public:
    // The single instance, made on the first call and kept until the process ends.
    static FirebaseAdMobManager* getInstance();
    // Drops the instance. For tests only, and only while the SDK has no work under way.
    static void destroyInstance();

    ~FirebaseAdMobManager() override;

    // Called by GameManager's per-frame update, not scheduled.
    void update(float dt) override;
    using engine::Sprite::init;
    // Starts the interstitial (and the rewarded video when `rewarded`); true.
    virtual bool init(bool rewarded);

    void initInterstitial();
    void loadInterstitial();
    services::ads::AdRequest createAdRequest();
    void showInterstitial();
    void initRewardedVideo();
    void loadRewardedVideo();
    void showRewardedVideo();

    void dispatchAdmodIntertialEvent(int state);
    void dispatchAdmodRewardedVideoEvent(int state);
    void dispatchRewardedVideo(int amount);
    void dispatchAdmodTurnOffSound();

    bool isConnectedInternet();

    bool getInterstitalAvailable() { return interstitialAvailable; }
    bool getRewardedVideoAvailable() { return rewardedVideoAvailable; }
    void setIsInitIntertial(bool value) { isInitIntertial = value; }
    void setIsLoadingVideoStatus(bool value) { isLoadingVideo = value; }
    void setIsInitRewardedVideo(bool value);

    // No banners are shown.
    void initBanner() {}
    void loadBanner() {}
    void showBanner(bool show, int position) {}
    bool getIsShowBanner() { return false; }

    // Formats into a 100-byte buffer (longer text is cut) and logs it after a line break.
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    static void
    logMessage(const char* format, ...);

    services::ads::AdParent* getAdParent();

    // Read-only views for tests and the automation tree.
    bool getIsInitIntertial() const {
        return isInitIntertial;
    }
    bool getInterstitialLoadRequested() const {
        return interstitialLoadRequested;
    }
    bool getIsInitRewardedVideo() const {
        return isInitRewardedVideo;
    }
    bool getIsLoadingVideo() const {
        return isLoadingVideo;
    }
    int32_t getReinitCount() const {
        return reinitCount;
    }
    services::ads::InterstitialAd* getInterstitialAd() const {
        return interstitialAd.get();
    }
    std::string typeName() const override {
        return "FirebaseAdMobManager";
    }

    // True from a show request until the matching outcome event is dispatched.
    inline static bool interstitialAdShown = false;
    inline static bool rewardedVideoAdShown = false;

  protected:
    FirebaseAdMobManager();

  private:
    friend class LoggingInterstitialAdListener;
    friend class LoggingRewardedVideoListener;

    // Runs `fn` on the main thread, unless this manager is gone by then. Safe from any thread.
    static void postToManager(FirebaseAdMobManager* manager, const std::weak_ptr<int>& alive,
                              std::function<void(FirebaseAdMobManager&)> fn);
    static void onInterstitialInitialized(const services::ads::Result& result, void* userData);
    static void onInterstitialLoaded(const services::ads::Result& result, void* userData);
    static void onRewardedVideoInitialized(const services::ads::Result& result, void* userData);
    static void onRewardedVideoLoaded(const services::ads::Result& result, void* userData);
    void updateInterstitial();
    void updateRewardedVideo();

    bool rewardedVideoEnabled = false;
    std::unique_ptr<services::ads::InterstitialAd> interstitialAd;
    std::unique_ptr<LoggingInterstitialAdListener> interstitialListener;
    std::unique_ptr<LoggingRewardedVideoListener> rewardedVideoListener;
    bool isInitIntertial = false;
    bool interstitialLoadRequested = false;
    bool interstitialAvailable = false;
    bool isInitRewardedVideo = false;
    bool isLoadingVideo = false;
    bool rewardedVideoAvailable = false;
    int32_t reinitCount = 0;

    // Expires with the manager; posted work checks it before touching the manager.
    std::shared_ptr<int> alive = std::make_shared<int>(0);

    static FirebaseAdMobManager* instance;
};
