#pragma once
// Names of the custom events through which the ads service and the cross-promotion panel talk
// to the scenes. The texts are what listeners and reports match on, spelling included.

// An interstitial was hidden or could not be shown (payload: a short decimal text).
inline constexpr const char* kInterstialEvent = "interstialEvent";
// A rewarded video reported its outcome.
inline constexpr const char* kRewardedVideoEvent = "rewardedVideoEvent";
// An ad covers the screen: scenes pause their audio.
inline constexpr const char* kAdmobTurnOffSoundEvent = "admobTurnOffSound";
// The more-games panel had an entry picked.
inline constexpr const char* kMoreGameClickEvent = "MoreGameClick";
