#pragma once
// Hands screen views and named events to the analytics SDK. Scenes never call it directly:
// they go through GameManager, which drops reports while the device is offline.
#include <string>

class FirebaseAnalyticsManager {
  public:
    // The single instance, made on the first call and kept until the process ends.
    static FirebaseAnalyticsManager* getInstance();
    // Drops the instance. For tests only.
    static void destroyInstance();

    // The first call switches collection on and sets the minimum session duration to
    // 1000 ms; later calls do nothing.
    void init();
    void setCurrentScreen(std::string screenName, std::string screenClass);
    // One event with one string parameter.
    void setLogEvent(std::string eventName, std::string paramName, std::string paramValue);

  private:
    FirebaseAnalyticsManager() = default;

    bool initialized = false;

    static FirebaseAnalyticsManager* instance;
};
