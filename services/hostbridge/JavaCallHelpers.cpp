/*
 * Calls registered host methods by class, name and signature, with text arguments only. lookUp()
 * finds the method and checks that the signature fits the call, hostStrings() turns the arguments
 * into well-formed UTF-8, and then a copy of the method runs. A call that finds no method or does
 * not fit does nothing, and the bool form answers false.
 */
#include "services/hostbridge/JavaCallHelpers.h"

#include <cstdint>
#include <cstring>

#include "engine/base/Log.h"
#include "services/hostbridge/StaticMethods.h"

namespace {

// The method to call, or null (with a log line when the call itself is malformed).
const services::host::StaticMethod* lookUp(const std::string& methodName,
                                           const std::string& classPath,
                                           const std::string& signature, size_t argCount,
                                           char wantReturn) {
    const services::host::StaticMethod* m =
        services::host::findStaticMethod(classPath, methodName, signature);
    // An unknown method is not logged here, unlike a signature that does not fit the call.
    if (!m) return nullptr;
    int params = 0;
    char ret = 0;
    bool allStrings = false;
    // The signature must parse, return the wanted type and take as many strings as were passed.
    // "(Ljava/lang/String;)V" fits a void call with one argument; with two arguments, or through
    // the bool call, it is refused.
    if (!services::host::parseSignature(signature, params, ret, allStrings) || ret != wantReturn ||
        !allStrings || size_t(params) != argCount) {
        engine::log("host: %s.%s%s called with %zu text argument(s); not called", classPath.c_str(),
                    methodName.c_str(), signature.c_str(), argCount);
        return nullptr;
    }
    return m;
}

std::vector<std::string> hostStrings(const std::vector<std::string>& args) {
    std::vector<std::string> out;
    out.reserve(args.size());
    for (const std::string& a : args) out.push_back(JavaCallHelpers::toHostString(a));
    return out;
}

}  // namespace

void JavaCallHelpers::jniCommonVoidCall(const std::string& methodName, const std::string& classPath,
                                        const std::string& signature,
                                        const std::vector<std::string>& args) {
    const services::host::StaticMethod* m =
        lookUp(methodName, classPath, signature, args.size(), 'V');
    if (!m) return;
    // A copy: the method may re-register itself while it runs.
    services::host::StaticMethod call = *m;
    call(hostStrings(args));
}

bool JavaCallHelpers::jniCommonBoolCall(const std::string& methodName, const std::string& classPath,
                                        const std::string& signature,
                                        const std::vector<std::string>& args) {
    const services::host::StaticMethod* m =
        lookUp(methodName, classPath, signature, args.size(), 'Z');
    // The caller cannot tell this false from a method that ran and answered false.
    if (!m) return false;
    services::host::StaticMethod call = *m;
    return call(hostStrings(args));
}

std::string JavaCallHelpers::toHostString(const std::string& utf8) {
    const std::string text(utf8.c_str());  // a C string ends at its first NUL
    std::string out;
    // Only a first guess at the size: each bad byte is replaced by three, so the result can be
    // longer than the input.
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        // The lead byte gives the length and the first bits. For C3 A9 the length is 2 and cp
        // starts at 3; the next byte adds 29 hex, which makes U+00E9.
        const unsigned char c = s[i];
        size_t len = 0;
        uint32_t cp = 0;
        if (c < 0x80)
            len = 1, cp = c;
        else if ((c & 0xE0) == 0xC0)
            len = 2, cp = c & 0x1F;
        else if ((c & 0xF0) == 0xE0)
            len = 3, cp = c & 0x0F;
        else if ((c & 0xF8) == 0xF0)
            len = 4, cp = c & 0x07;
        // A stray continuation byte matches no lead pattern and leaves len at 0. The length is
        // checked against the end before any following byte is read.
        bool ok = len > 0 && i + len <= n;
        for (size_t k = 1; ok && k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not text.
        if (ok && ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) ||
                   (len == 4 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
            ok = false;
        if (ok) {
            // Valid sequences are copied byte for byte; cp was needed only for the checks.
            out.append(text, i, len);
            i += len;
        } else {
            // U+FFFD in UTF-8. Only one byte is skipped, so valid text after a broken sequence
            // survives: E2 followed by "A" becomes U+FFFD and "A", while the overlong C0 80
            // becomes two replacements.
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}
