/*
 * Turns plain C++ calls into JNI calls on static methods of one Java class, giving the method
 * name, the class and a JNI signature, and hands the connectivity answer back as a bool.
 */
#include "NativeBridge.h"

#include "services/hostbridge/JavaCallHelpers.h"

namespace {
const char* const kFrameworkClass = "sonar/systems/framework/SonarFrameworkFunctions";
}

namespace NativeBridge {

bool Internet::checkInternet() {
    // "()Z" is the JNI signature for no arguments and a boolean result; it has to match the Java
    // method exactly or the lookup fails.
    return JavaCallHelpers::jniCommonBoolCall("isConnected", kFrameworkClass, "()Z");
}

void Facebook::LogEvent(const std::string& eventName) {
    JavaCallHelpers::jniCommonVoidCall("sendFaceBookEvent", kFrameworkClass,
                                       "(Ljava/lang/String;)V", {eventName});
}

void Facebook::openFacebookPage(const std::string& pageName, const std::string& pageId) {
    // The braced list must follow the signature: two strings, name first and id second.
    JavaCallHelpers::jniCommonVoidCall("openFacebookPage", kFrameworkClass,
                                       "(Ljava/lang/String;Ljava/lang/String;)V",
                                       {pageName, pageId});
}

void AndroidShare::AndroidShareText(const std::string& title, const std::string& text,
                                    const std::string& image) {
    (void)image;
    JavaCallHelpers::jniCommonVoidCall("AndroidShareText", kFrameworkClass,
                                       "(Ljava/lang/String;Ljava/lang/String;)V", {title, text});
}

void IOS::Setup() {}

}  // namespace NativeBridge
