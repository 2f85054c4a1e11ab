#pragma once
// The static functions through which the game reaches the application's host part: the
// connectivity check, the share sheet, the publisher's social page and social-network events.
// Each looks up one static method of "sonar/systems/framework/SonarFrameworkFunctions" on
// every call; when the host part lacks it, nothing happens (a query answers false).
#include <string>

namespace NativeBridge {

namespace Internet {
// True when a network connection is usable.
bool checkInternet();
}  // namespace Internet

namespace Facebook {
void LogEvent(const std::string& eventName);
void openFacebookPage(const std::string& pageName, const std::string& pageId);
}  // namespace Facebook

namespace AndroidShare {
// Opens the share chooser with the title and the text. The image is accepted for the other
// platform's share sheet and not passed here.
void AndroidShareText(const std::string& title, const std::string& text, const std::string& image);
}  // namespace AndroidShare

namespace IOS {
// Nothing to set up on this platform.
void Setup();
}  // namespace IOS

}  // namespace NativeBridge
