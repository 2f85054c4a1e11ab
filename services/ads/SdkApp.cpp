/*
 * Keeps the application object and the started flag of the ads module in two separate atomics,
 * readable from any thread; create() alone does not start the ads.
 */
#include "services/ads/SdkApp.h"

#include <atomic>

#include "services/ads/AdsStandIn.h"

namespace services {

namespace {
std::atomic<SdkApp*> theApp{nullptr};
std::atomic<bool> adsStarted{false};
}  // namespace

SdkApp* SdkApp::create() {
    // Built on the first call; later calls store and return the same address.
    static SdkApp app;
    theApp = &app;
    return &app;
}

SdkApp* SdkApp::instance() {
    return theApp.load();
}

namespace ads {

Result initialize(const SdkApp&) {
    adsStarted = true;
    return Result::makeComplete(kAdErrorNone, "");
}

bool isInitialized() {
    return adsStarted.load();
}

void detail::setModuleStarted(bool started) {
    adsStarted = started;
}

}  // namespace ads
}  // namespace services
