#pragma once
// The two small files on the publisher's server: "/pubinfo.txt" (how the game names the
// publisher and its social page) and "/Mivorra.plist" (one remote switch). Each is fetched
// until one answer with status 200 has come in this process; what it says goes into the stored
// preferences, where the store links read it.
#include <string>

#include "engine/net/HttpClient.h"

class PublisherInfo {
  public:
    // Send the request unless that file has already been loaded; return at once.
    void fetchPubInfo();
    void fetchGameInfo();
    // The response handlers of those requests.
    void onPubInfo(const engine::HttpResponse& response);
    void onGameInfo(const engine::HttpResponse& response);

    // Base address of the publisher's server ("https://..." from the build settings); tests
    // point it at a local server. Trailing slashes are dropped.
    static void setServer(std::string base);
    static std::string server();

    // On this platform the remote switch opens nothing: both answer true (the Android one
    // reads "GMIsValid" and does not use it).
    bool isValid() const { return true; }
    bool isValidForAndroid() const;

    // Set by the first answer with status 200 to the matching request.
    bool pubInfoLoaded = false;
    bool gameInfoLoaded = false;
};
