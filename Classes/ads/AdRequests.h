#pragma once
// The game's side of the ad manager: starting it, driving it each frame, and the interstitial
// request every pacing point makes. Whatever happens, one "interstialEvent" follows each
// request: at once when offline or with nothing loaded, otherwise when the ad closes.
#include <string>

class AnalyticsReports;

class AdRequests {
  public:
    // `reports` receives each placement before its ad is requested; it outlives this object.
    explicit AdRequests(AnalyticsReports& reports) : _reports(reports) {}

    // Interstitials only; the ad manager re-initializes only when it is idle.
    void start();
    // Once per process (per object); later calls do nothing.
    void setUpIOS();
    // The frame time, from the ad-aware scene that is running.
    void update(float dt);
    void showInterstitial(const std::string& placement);
    // Neither shows anything: the ad manager has no banners.
    void showBanner(int position);
    void hideBanners();

  private:
    AnalyticsReports& _reports;
    bool _setUpIOSDone = false;
};
