#pragma once
// The rewarded-video module: one module-wide video that goes through initialize, load and
// show like an interstitial, and grants a reward when watched. Destroy() tears the module
// down; Initialize() may then start it again. Notifications come on the stand-in's thread.
#include <string>

#include "services/ads/AdRequest.h"
#include "services/ads/PresentationState.h"
#include "services/ads/Result.h"

namespace services::ads::rewarded_video {

struct RewardItem {
    float amount = 0;
    std::string reward_type;
};

class Listener {
  public:
    virtual ~Listener() = default;
    virtual void OnRewarded(RewardItem reward) = 0;
    virtual void OnPresentationStateChanged(PresentationState state) = 0;
};

Result Initialize();
Result InitializeLastResult();
// Not owned; null stops notifications.
void SetListener(Listener* listener);
Result LoadAd(const char* adUnitId, const AdRequest& request);
Result LoadAdLastResult();
Result Show(AdParent* parent);
Result ShowLastResult();
PresentationState presentation_state();
// Drops the module's state (results become invalid, the listener is forgotten); waits for a
// notification under way.
void Destroy();

}  // namespace services::ads::rewarded_video
