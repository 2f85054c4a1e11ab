#pragma once
// The desktop program's host part: the class "sonar/systems/framework/SonarFrameworkFunctions"
// with the four methods the game calls. Every call is printed and handed to `recorder`.
#include <functional>
#include <string>
#include <vector>

namespace services::host {

inline constexpr const char* kFrameworkClass = "sonar/systems/framework/SonarFrameworkFunctions";

using HostRecorder =
    std::function<void(const std::string& method, const std::vector<std::string>& args)>;

// "isConnected" "()Z" answers !offline; "sendFaceBookEvent" "(Ljava/lang/String;)V" only
// records; "AndroidShareText" "(Ljava/lang/String;Ljava/lang/String;)V" records the share
// sheet's title and text; "openFacebookPage" "(Ljava/lang/String;Ljava/lang/String;)V" opens
// the page's address through the platform.
void registerDesktopHost(bool offline, HostRecorder recorder);

}  // namespace services::host
