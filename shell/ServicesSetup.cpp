#include "shell/ProgramServices.h"

#include "engine/app/Stage.h"
#include "engine/base/Log.h"
#include "services/ads/AdCard.h"
#include "services/ads/AdsStandIn.h"
#include "services/analytics/Analytics.h"
#include "services/hostbridge/DesktopHost.h"

namespace shell {

ProgramServices& programServices() {
    static ProgramServices s;
    return s;
}

void installServices(const ProgramOptions& options, ProgramServices& services) {
    namespace ads = ::services::ads;
    if (options.offline) engine::log("desktop: offline (host part reports no connectivity)");
    if (options.ads != "fill") engine::log("desktop: ads mode %s", options.ads.c_str());

    ads::reset();
    ads::FillMode mode = ads::FillMode::Fill;
    if (!ads::parseFillMode(options.ads, mode))
        engine::log("desktop: unknown ads mode %s, using fill", options.ads.c_str());
    ads::setFillMode(mode);
    ads::setNetworkAvailable(!options.offline);
    if (!options.useWindow()) {
        // Headless runs live in virtual time: the stand-in's delays pass with the frames, so a
        // run answers the same way however fast the machine is.
        ads::useManualClock(true);
        services.frame = [](float dt) { ads::advanceClock(dt); };
    }
    // Host-part calls go into the analytics record, so one log tells the whole run.
    ::services::host::registerDesktopHost(options.offline, ::services::analytics::recordHostCall);

    services.closeAd = [] { return ads::closeShowingAd(); };
    services.isAdShowing = [] { return ads::isAdShowing(); };
    services.analyticsSince = [] { return ::services::analytics::takeSince(); };
    services.drawAdOverlay = [](engine::DrawList& list, engine::Size visible) {
        ads::drawShowingAd(list, visible);
    };
    services.adTouch = [](engine::TouchPhase phase, engine::Vec2 location) {
        return ads::handleAdTouch(phase, location,
                                  engine::Stage::instance().getView()->getShownSize());
    };
}

}  // namespace shell
