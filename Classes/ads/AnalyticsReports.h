#pragma once
// Screen views and named events on their way to the analytics service and, by name, to the
// host part's social-network call. Reports are dropped while the device is offline, with
// nothing queued; the social-network-only event goes without that check.
#include <string>

class AnalyticsReports {
  public:
    // Switches the analytics service on (once; later calls do nothing there).
    void start();
    // To the analytics service, then the event's name to the social network, in that order.
    void setLogEvent(const std::string& eventName, const std::string& paramName,
                     const std::string& paramValue);
    void setCurrentScreen(const std::string& screenName, const std::string& screenClass);
    void setFacebookEvent(const std::string& eventName);
};
