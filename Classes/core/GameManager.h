#pragma once
// The one object every scene asks for what they share: the interstitial counter, the stored
// settings, ads and analytics, the ways out of the game and the publisher information. It is
// a front only; each concern is its own object:
//   StoredSettings (core/)                 publisher defaults, "GMLanguage", "GMSoundOn"
//   AdRequests, AnalyticsReports (ads/)    the ad manager and the analytics forwarding
//   StoreLinks, ParentGateAction (publisher/)  store pages, sharing, the gate's chosen action
//   PublisherInfo (publisher/)             the publisher's two files over HTTP
// It is no node: the ad-aware scenes forward their per-frame update to update().
#include <functional>
#include <string>

#include "ads/AdRequests.h"
#include "ads/AnalyticsReports.h"
#include "core/PreferenceKeys.h"
#include "core/StoredSettings.h"
#include "engine/net/HttpClient.h"
#include "publisher/ParentGateAction.h"
#include "publisher/PublisherInfo.h"
#include "publisher/StoreLinks.h"

class GameManager {
  public:
    // The single instance, created on first use; null (and retried next time) when it cannot
    // be allocated. Never destroyed.
    static GameManager* getInstance();

    GameManager(const GameManager&) = delete;
    GameManager& operator=(const GameManager&) = delete;

    // Counter of the pacing points, shared by every mode for the life of the process.
    int getNumberOfInterstitialShow() const { return numberOfInterstitialShow; }
    void setNumberOfInterstitialShow(int value) { numberOfInterstitialShow = value; }

    // "GMLanguage" and "GMSoundOn", each flushed when written.
    void setLanguage(std::string code) { _settings.setLanguage(code); }
    std::string getLanguage() { return _settings.getLanguage(); }
    void setSoundOn(bool on) { _settings.setSoundOn(on); }
    bool getSoundOn() { return _settings.getSoundOn(); }

    // --- ads and analytics --------------------------------------------------------------------
    void initFirebase();
    // Once per process; later calls do nothing.
    void setUpIOS() { _ads.setUpIOS(); }
    // Drives the ad manager with the frame time (called by the ad-aware scenes).
    void update(float dt) { _ads.update(dt); }
    void showBanner(int position) { _ads.showBanner(position); }
    void hideBanners() { _ads.hideBanners(); }
    // The single entry of every pacing point; always followed by one "interstialEvent".
    void showInterstial(std::string placement) { _ads.showInterstitial(placement); }
    void setLogEvent(std::string eventName, std::string paramName, std::string paramValue) {
        _analytics.setLogEvent(eventName, paramName, paramValue);
    }
    void setCurrentScreen(std::string screenName, std::string screenClass) {
        _analytics.setCurrentScreen(screenName, screenClass);
    }
    void setFacebookEvent(std::string eventName) { _analytics.setFacebookEvent(eventName); }

    // --- store links, sharing, parental gate --------------------------------------------------
    void openMoreGame() { _links.openMoreGame(); }
    void openAppOnStore(std::string package, std::string otherStoreId) {
        (void)otherStoreId;
        _links.openAppOnStore(package);
    }
    void openAppOnPlayStore(std::string package, std::string otherStoreId) {
        openAppOnStore(package, otherStoreId);
    }
    void openAppOnAppStore(std::string package, std::string otherStoreId) {
        (void)package;
        _links.openAppOnAppStore(otherStoreId);
    }
    void shareSocial(std::string text) { _links.shareSocial(text); }
    void openFanpage() { _links.openFanpage(); }
    void openWebsite() { _links.openWebsite(); }
    bool isConnectedInternet() { return _links.isConnectedInternet(); }
    void setActionAfterParentGate(ActionAfterOkParentGate action, std::string first,
                                  std::string second) {
        _gateAction.set(action, std::move(first), std::move(second));
    }
    // `afterAction` runs after the stored action, only when the gate is passed.
    void runActionAfterParentGate(std::function<void()> afterAction = {}) {
        _gateAction.run(std::move(afterAction));
    }
    const StoreLinks& storeLinks() const { return _links; }

    // --- publisher information ----------------------------------------------------------------
    void getPubId() { _publisher.fetchPubInfo(); }
    void getPubInfoHttpComplete(engine::HttpClient& client, const engine::HttpResponse& response) {
        (void)client;
        _publisher.onPubInfo(response);
    }
    void getGameInfo() { _publisher.fetchGameInfo(); }
    void getGameInfoHttpComplete(engine::HttpClient& client, const engine::HttpResponse& response) {
        (void)client;
        _publisher.onGameInfo(response);
    }
    bool getIsValidate() { return _publisher.isValid(); }
    bool getIsValidateForAndroid() { return _publisher.isValidForAndroid(); }
    bool isValid() { return _publisher.isValid(); }
    static void setPublisherServer(std::string base) { PublisherInfo::setServer(std::move(base)); }
    static std::string getPublisherServer() { return PublisherInfo::server(); }

    // Stored-preference keys, in the order the settings list them.
    static constexpr const char* isValidKey = prefkeys::kIsValid;
    static constexpr const char* languageKey = prefkeys::kLanguage;
    static constexpr const char* soundOnKey = prefkeys::kSoundOn;
    static constexpr const char* playPubKey = prefkeys::kPlayPub;
    static constexpr const char* appstorePubKey = prefkeys::kAppstorePub;
    static constexpr const char* fanpageNameKey = prefkeys::kFanpageName;
    static constexpr const char* fanpageIDKey = prefkeys::kFanpageId;

  protected:
    // Writes the publisher defaults when "GMLanguage" is empty (StoredSettings).
    GameManager() = default;

  private:
    int numberOfInterstitialShow = 0;
    StoredSettings _settings;
    AnalyticsReports _analytics;
    AdRequests _ads{_analytics};
    StoreLinks _links{_analytics};
    ParentGateAction _gateAction{_links};
    PublisherInfo _publisher;

    static GameManager* _instance;

  public:
    // Set by the first publisher-information / game-information response with status 200
    // (kept by PublisherInfo).
    bool& pubInfoLoaded = _publisher.pubInfoLoaded;
    bool& gameInfoLoaded = _publisher.gameInfoLoaded;
};
