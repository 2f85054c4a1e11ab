/*
 * Registers the desktop versions of the host methods in the static-method table, under the class
 * path and signatures that callers look them up by. Each one first passes through a shared note
 * step, which logs the call and hands it to the recorder, and then does its own work, if any.
 */
#include "services/hostbridge/DesktopHost.h"

#include <memory>

#include "engine/base/Log.h"
#include "engine/base/Platform.h"
#include "services/hostbridge/StaticMethods.h"

namespace services::host {

namespace {
std::string joined(const std::vector<std::string>& args) {
    std::string out;
    for (const std::string& a : args) {
        // The quotes make out non-empty even after an empty argument, so the separator is right:
        // "" and "a" give "", "a".
        if (!out.empty()) out += ", ";
        out += "\"" + a + "\"";
    }
    return out;
}
}  // namespace

void registerDesktopHost(bool offline, HostRecorder recorder) {
    // The four methods hold copies of note, and the shared pointer lets them all use one recorder,
    // which lives as long as any of them is registered.
    auto rec = std::make_shared<HostRecorder>(std::move(recorder));
    auto note = [rec](const char* method, const std::vector<std::string>& args) {
        engine::log("host: %s(%s)", method, joined(args).c_str());
        // An empty recorder is allowed; the call is then only logged.
        if (*rec) (*rec)(method, args);
    };
    registerStaticMethod(kFrameworkClass, "isConnected", "()Z",
                         StaticMethod([note, offline](const std::vector<std::string>& a) {
                             note("isConnected", a);
                             // offline is captured by value, so the answer is fixed at
                             // registration.
                             return !offline;
                         }));
    registerStaticMethod(
        kFrameworkClass, "sendFaceBookEvent", "(Ljava/lang/String;)V",
        [note](const std::vector<std::string>& a) { note("sendFaceBookEvent", a); });
    registerStaticMethod(
        kFrameworkClass, "AndroidShareText", "(Ljava/lang/String;Ljava/lang/String;)V",
        [note](const std::vector<std::string>& a) { note("AndroidShareText", a); });
    registerStaticMethod(kFrameworkClass, "openFacebookPage",
                         "(Ljava/lang/String;Ljava/lang/String;)V",
                         [note](const std::vector<std::string>& a) {
                             note("openFacebookPage", a);
                             // The page by its name; the host would try the social app first.
                             if (!a.empty() && !a[0].empty())
                                 engine::platform().openUrl("https://www.facebook.com/" + a[0]);
                         });
}

}  // namespace services::host
