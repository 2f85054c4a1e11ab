#pragma once
// The ways out of the game: a game's store page, the publisher's list of games, sharing, the
// publisher's social page and website, each built from the texts below. The open* and share
// operations wait behind the parental gate, so a child's tap never leaves the game alone; the
// goTo* steps are what runs once a gate has been passed.
#include <string>

class AnalyticsReports;

class StoreLinks {
  public:
    // `reports` receives the store visits; it outlives this object.
    explicit StoreLinks(AnalyticsReports& reports);

    void openMoreGame();
    // The store page of `package`; `otherStoreId` is not used.
    void openAppOnStore(const std::string& package);
    // The other platform's store page of `otherStoreId`.
    void openAppOnAppStore(const std::string& otherStoreId);
    void shareSocial(const std::string& text);
    void openFanpage();
    void openWebsite();
    bool isConnectedInternet() const;

    // Behind a passed gate: open the page (and report the visit) at once.
    void goToStorePage(const std::string& package);
    void goToMoreGames();
    void goToShare(const std::string& text);

    const std::string appStoreAppId;
    const std::string packageName;
    const std::string playStoreWebDetailsLink;
    const std::string playStoreSearchLink = "market://search?q=";
    const std::string playStoreDetailsLink = "market://details?id=";
    const std::string reviewSuffix = "&reviewId=0";
    const std::string appStoreReviewsLink;
    const std::string appStoreContentLink;

  private:
    AnalyticsReports& _reports;
};
