/*
 * Builds outgoing addresses and native calls from fixed prefixes, build settings and stored
 * preferences. The open* and share operations hand their step to ParentGate::show() as a callback,
 * so it runs only after the right answer. The goTo* steps act at once, for callers that have
 * already passed a gate.
 */
#include "publisher/StoreLinks.h"

#include "BuildSettings.h"
#include "ads/AnalyticsReports.h"
#include "ads/NativeBridge.h"
#include "core/PreferenceKeys.h"
#include "engine/base/Platform.h"
#include "engine/storage/Preferences.h"
#include "publisher/ParentGate.h"

using namespace engine;

namespace {

const char* const kShareTitle = "Share via";
const char* const kShareImage = "icon/Icon.png";

void openAddress(const std::string& url) {
    platform().openUrl(url);
}

}  // namespace

StoreLinks::StoreLinks(AnalyticsReports& reports)
    : appStoreAppId(ap::settings::appStoreId),
      packageName(ap::settings::packageName),
      playStoreWebDetailsLink(ap::settings::playStoreWebDetails),
      appStoreReviewsLink(ap::settings::appStoreReviews),
      appStoreContentLink(ap::settings::appStoreContent),
      _reports(reports) {}

void StoreLinks::openMoreGame() {
    ParentGate::show([this] { goToMoreGames(); });
}

// The package is captured by copy, since the caller's string may be gone by the time the gate is
// answered. The callback also holds this object, which must outlive the gate.
void StoreLinks::openAppOnStore(const std::string& package) {
    ParentGate::show([this, package] { goToStorePage(package); });
}

void StoreLinks::openAppOnAppStore(const std::string& otherStoreId) {
    ParentGate::show([this, otherStoreId] {
        openAddress(ap::settings::appStoreAppAddress + otherStoreId);
        _reports.setLogEvent("moreGameIOS", "moregame", otherStoreId);
    });
}

void StoreLinks::shareSocial(const std::string& text) {
    ParentGate::show([this, text] { goToShare(text); });
}

void StoreLinks::openFanpage() {
    ParentGate::show([] {
        Preferences& prefs = Preferences::instance();
        NativeBridge::Facebook::openFacebookPage(prefs.getString(prefkeys::kFanpageName),
                                                 prefs.getString(prefkeys::kFanpageId));
    });
}

void StoreLinks::openWebsite() {
    ParentGate::show([] { openAddress(ap::settings::publisherWebsite); });
}

bool StoreLinks::isConnectedInternet() const {
    return NativeBridge::Internet::checkInternet();
}

void StoreLinks::goToStorePage(const std::string& package) {
    openAddress(playStoreDetailsLink + package + reviewSuffix);
    // The report follows the request to open the page and does not depend on its outcome.
    _reports.setLogEvent("moreGameAND", "moregame", package);
}

void StoreLinks::goToMoreGames() {
    // The publisher name is read at this moment, so a value PublisherInfo stored while the gate
    // was open is already used.
    openAddress(playStoreSearchLink + Preferences::instance().getString(prefkeys::kPlayPub));
}

void StoreLinks::goToShare(const std::string& text) {
    NativeBridge::AndroidShare::AndroidShareText(kShareTitle, text, kShareImage);
}
