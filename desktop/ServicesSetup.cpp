#include "desktop/DesktopServices.h"

#include "engine/base/Log.h"

namespace desktop {

DesktopServices& desktopServices() {
    static DesktopServices s;
    return s;
}

void installServices(const DesktopOptions& options, DesktopServices& services) {
    // The ads, analytics and host-part stand-ins are wired here as they are added; until then
    // every hook stays empty and the automation answers "no ad showing" and empty lists.
    (void)services;
    if (options.offline) engine::log("desktop: offline (host part reports no connectivity)");
    if (options.ads != "fill") engine::log("desktop: ads mode %s", options.ads.c_str());
}

}  // namespace desktop
