#pragma once

namespace services::ads {

// What a full-screen ad is doing. Hidden is 0, as listeners and their events rely on.
enum class PresentationState : int {
    Hidden = 0,
    CoveringScreen = 1,
    VideoStarted = 2,    // rewarded videos only
    VideoCompleted = 3,  // rewarded videos only
};

// The parent an ad is shown over (the platform's window or activity).
struct AdParent {};
// The program's one parent.
AdParent* hostParent();

}  // namespace services::ads
