#pragma once
// Settings shared by every scene: stored-preference key names, layout metrics, the counter
// that paces interstitials and the store-link texts. A sprite only so that it has a per-frame
// update the ad-aware scenes can forward to; it is never added to a scene.
//
// The operations are implemented in three places: settings and stored preferences here
// (GameManager.cpp), ads and analytics in Classes/ads/GameManagerAds.cpp, store links and
// publisher information in Classes/publisher/GameManagerPublisher.cpp.
#include <functional>
#include <string>

#include "core/PreferenceKeys.h"
#include "engine/net/HttpClient.h"
#include "engine/scene/Sprite.h"

// What runActionAfterParentGate does once the parental gate has been passed.
enum ActionAfterOkParentGate {
    OpenStorePage = 0,  // openAppOnStore with the first and second texts
    OpenMoreGames = 1,  // openMoreGame
    ShareGame = 2,      // share the game's share link
};

class GameManager : public engine::Sprite {
  public:
    // The single instance, created on first use; null (and retried next time) when it cannot
    // be allocated. Never destroyed.
    static GameManager* getInstance();

    virtual ~GameManager();
    // Drives the ad manager with the frame time (called by the ad-aware scenes).
    void update(float dt) override;

    virtual int getNumberOfInterstitialShow() { return numberOfInterstitialShow; }
    virtual void setNumberOfInterstitialShow(int value) { numberOfInterstitialShow = value; }
    virtual float getScaleValue() { return scaleValue; }
    virtual void setScaleValue(float value) { scaleValue = value; }
    virtual int getGapValue() { return gapValue; }
    virtual void setGapValue(int value) { gapValue = value; }
    virtual int getBtnHValue() { return btnHValue; }
    virtual void setBtnHValue(int value) { btnHValue = value; }
    virtual int getAdsBanerHValue() { return adsBanerHValue; }
    virtual void setAdsBanerHValue(int value) { adsBanerHValue = value; }
    virtual float getDURATIONValue() { return durationValue; }
    virtual void setDURATIONValue(float value) { durationValue = value; }
    virtual float getActualWidthValue() { return actualWidthValue; }
    virtual void setActualWidthValue(float value) { actualWidthValue = value; }
    virtual float getActualHeightValue() { return actualHeightValue; }
    virtual void setActualHeightValue(float value) { actualHeightValue = value; }
    virtual int getFontSize() { return fontSize; }
    virtual void setFontSize(int value) { fontSize = value; }
    // Always false: this object does not hold the music setting (AudioManager::bMusic does);
    // the answer is fixed so that it cannot drift from a second copy.
    virtual bool getIsMusicOn() { return false; }
    virtual bool getIsSFXOn() { return isSFXOn; }

    // "GMLanguage" and "GMSoundOn", each flushed when written.
    void setLanguage(std::string code);
    std::string getLanguage();
    void setSoundOn(bool on);
    bool getSoundOn();

    // --- ads and analytics (Classes/ads/GameManagerAds.cpp) -----------------------------------
    void initFirebase();
    // Once per process; later calls do nothing.
    void setUpIOS();
    void showBanner(int position);
    void hideBanners();
    // The single entry of every pacing point; always followed by one "interstialEvent".
    void showInterstial(std::string placement);
    void setLogEvent(std::string eventName, std::string paramName, std::string paramValue);
    void setCurrentScreen(std::string screenName, std::string screenClass);
    void setFacebookEvent(std::string eventName);

    // --- store links, sharing, parental gate (Classes/publisher/GameManagerPublisher.cpp) ---
    void openMoreGame();
    void openAppOnStore(std::string package, std::string otherStoreId);
    void openAppOnPlayStore(std::string package, std::string otherStoreId);
    void openAppOnAppStore(std::string package, std::string otherStoreId);
    void shareSocial(std::string text);
    void openFanpage();
    void openWebsite();
    bool isConnectedInternet();
    void setActionAfterParentGate(ActionAfterOkParentGate action, std::string first,
                                  std::string second);
    // `afterAction` runs after the stored action, only when the gate is passed.
    void runActionAfterParentGate(std::function<void()> afterAction = {});

    // --- publisher information (Classes/publisher/GameManagerPublisher.cpp) -----------------
    void getPubId();
    void getPubInfoHttpComplete(engine::HttpClient& client, const engine::HttpResponse& response);
    void getGameInfo();
    void getGameInfoHttpComplete(engine::HttpClient& client, const engine::HttpResponse& response);
    bool getIsValidate();
    bool getIsValidateForAndroid();
    bool isValid();
    // Base address of the publisher's server ("https://..." from the build settings); tests
    // point it at a local server.
    static void setPublisherServer(std::string base);
    static std::string getPublisherServer();

    std::string typeName() const override { return "GameManager"; }

    // Stored-preference keys and store-link texts, in the order the settings list them.
    const char* const isValidKey = prefkeys::kIsValid;

  protected:
    GameManager();

    int numberOfInterstitialShow = 0;
    float scaleValue = 1.0f;
    int gapValue = 10;
    int btnHValue = 90;
    int adsBanerHValue = 100;
    float durationValue = 0.5f;
    float actualWidthValue = 0.0f;
    float actualHeightValue = 0.0f;
    int fontSize = 30;
    bool isSFXOn = false;

  public:
    const char* const languageKey = prefkeys::kLanguage;
    const char* const soundOnKey = prefkeys::kSoundOn;
    const char* const playPubKey = prefkeys::kPlayPub;
    const char* const appstorePubKey = prefkeys::kAppstorePub;
    const char* const fanpageNameKey = prefkeys::kFanpageName;
    const char* const fanpageIDKey = prefkeys::kFanpageId;
    const std::string appStoreAppId;
    const std::string packageName;
    const std::string playStoreWebDetailsLink;
    const std::string playStoreSearchLink = "market://search?q=";
    const std::string playStoreDetailsLink = "market://details?id=";
    const std::string reviewSuffix = "&reviewId=0";
    const std::string appStoreReviewsLink;
    const std::string appStoreContentLink;

    // Set by the first publisher-information / game-information response with status 200.
    bool pubInfoLoaded = false;
    bool gameInfoLoaded = false;

  protected:
    // The pending parental-gate action and its two texts; replaced by every
    // setActionAfterParentGate.
    std::string parentGateFirstText;
    std::string parentGateSecondText;
    ActionAfterOkParentGate parentGateAction = OpenStorePage;
    // setUpIOS has run once.
    bool setUpIOSDone = false;

  private:
    static GameManager* _instance;
};
