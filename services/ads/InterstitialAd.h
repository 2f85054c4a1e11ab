#pragma once
// A full-screen interstitial ad. One object goes through initialize, load and show; each step
// answers through its last result, and the listener hears every presentation change, all on
// the stand-in's own thread. Objects are made and destroyed on the caller's thread; destroying
// one while a notification is under way waits for it to finish.
#include <memory>

#include "services/ads/AdRequest.h"
#include "services/ads/PresentationState.h"
#include "services/ads/Result.h"

namespace services::ads {

class InterstitialAd {
  public:
    class Listener {
      public:
        virtual ~Listener() = default;
        virtual void OnPresentationStateChanged(InterstitialAd* ad, PresentationState state) = 0;
    };

    InterstitialAd();
    ~InterstitialAd();
    InterstitialAd(const InterstitialAd&) = delete;
    InterstitialAd& operator=(const InterstitialAd&) = delete;

    Result Initialize(AdParent* parent, const char* adUnitId);
    Result InitializeLastResult() const;
    Result LoadAd(const AdRequest& request);
    Result LoadAdLastResult() const;
    Result Show();
    Result ShowLastResult() const;
    PresentationState presentation_state() const;
    // Not owned; null stops notifications.
    void SetListener(Listener* listener);

    struct Core;

  private:
    std::shared_ptr<Core> core_;
};

}  // namespace services::ads
