/*
 * Tests calls to host methods that are found by class, name and signature in a registry shared by
 * the whole process. A test registers the desktop host or its own lambdas, then calls through
 * JavaCallHelpers; a call that finds no match or does not fit is dropped, and a bool call then
 * answers false. The desktop host reports to `recorder`, which fills `calls`, so tests can see
 * what arrived. The last two tests cover text conversion and signature parsing on their own,
 * without the registry.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "services/hostbridge/DesktopHost.h"
#include "services/hostbridge/JavaCallHelpers.h"
#include "services/hostbridge/StaticMethods.h"

using namespace services::host;

namespace {

const char* const kClass = "sonar/systems/framework/SonarFrameworkFunctions";
// JNI notation: two String parameters inside the brackets, then V for a void return.
const char* const kTwoStrings = "(Ljava/lang/String;Ljava/lang/String;)V";

struct Recorded {
    std::string method;
    std::vector<std::string> args;
};

class HostBridgeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        unregisterAll();
        engine::setLogToStderr(false);
    }
    void TearDown() override {
        // Registered lambdas refer to the fixture or to a test's local variables, so they are
        // removed before a later test could call them.
        unregisterAll();
        engine::setLogToStderr(true);
    }
    // The returned function keeps `this`, so it may be called only while the fixture lives.
    HostRecorder recorder() {
        return [this](const std::string& m, const std::vector<std::string>& a) {
            calls.push_back({m, a});
        };
    }
    std::vector<Recorded> calls;
};

TEST_F(HostBridgeTest, FailedLookupDoesNothingAndAnswersFalse) {
    // Nothing is registered yet: the bool call answers false and the void call simply returns.
    EXPECT_FALSE(JavaCallHelpers::jniCommonBoolCall("isConnected", kClass, "()Z"));
    JavaCallHelpers::jniCommonVoidCall("sendFaceBookEvent", kClass, "(Ljava/lang/String;)V", {"x"});
    registerDesktopHost(false, recorder());
    // Same name, other signature or class: still a failed lookup.
    EXPECT_FALSE(JavaCallHelpers::jniCommonBoolCall("isConnected", kClass, "()I"));
    EXPECT_FALSE(JavaCallHelpers::jniCommonBoolCall("isConnected", "other/Class", "()Z"));
    // The recorder was registered for the last two lookups, so an empty list shows that a near
    // match does not reach the host.
    EXPECT_TRUE(calls.empty());
}

TEST_F(HostBridgeTest, DesktopHostAnswersConnectivityFromTheOfflineFlag) {
    for (bool offline : {false, true}) {
        // Each pass registers anew so that its own flag decides the answer. `calls` is not
        // cleared, hence the two entries after the loop.
        unregisterAll();
        registerDesktopHost(offline, recorder());
        EXPECT_EQ(JavaCallHelpers::jniCommonBoolCall("isConnected", kClass, "()Z"), !offline);
    }
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].method, "isConnected");
    EXPECT_TRUE(calls[0].args.empty());
}

TEST_F(HostBridgeTest, DesktopHostRecordsEveryCallWithItsArguments) {
    registerDesktopHost(false, recorder());
    JavaCallHelpers::jniCommonVoidCall("sendFaceBookEvent", kClass, "(Ljava/lang/String;)V",
                                       {"MGClick_Zoo"});
    JavaCallHelpers::jniCommonVoidCall("AndroidShareText", kClass, kTwoStrings,
                                       {"Share via", "Play this"});
    JavaCallHelpers::jniCommonVoidCall("openFacebookPage", kClass, kTwoStrings,
                                       {"examplekids", "1001"});
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].args, std::vector<std::string>{"MGClick_Zoo"});
    EXPECT_EQ(calls[1].args, (std::vector<std::string>{"Share via", "Play this"}));
    EXPECT_EQ(calls[2].method, "openFacebookPage");
    EXPECT_EQ(calls[2].args, (std::vector<std::string>{"examplekids", "1001"}));
}

TEST_F(HostBridgeTest, CallsThatDoNotFitTheSignatureAreRefused) {
    int ran = 0;
    registerStaticMethod(kClass, "f", kTwoStrings, [&](const std::vector<std::string>&) { ++ran; });
    // A method with an int parameter can be registered; it is the call that is refused, because
    // the helper passes strings.
    registerStaticMethod(kClass, "g", "(I)Z", StaticMethod([&](const std::vector<std::string>&) {
                             ++ran;
                             return true;
                         }));
    // Refused for its count: one argument where the signature takes two.
    JavaCallHelpers::jniCommonVoidCall("f", kClass, kTwoStrings, {"only one"});
    // The arguments fit, but the signature returns V and a bool call needs Z.
    EXPECT_FALSE(JavaCallHelpers::jniCommonBoolCall("f", kClass, kTwoStrings, {"a", "b"}));
    EXPECT_FALSE(JavaCallHelpers::jniCommonBoolCall("g", kClass, "(I)Z", {"1"}));  // not a string
    EXPECT_EQ(ran, 0);
    // The same method runs once the call fits, so the zero above did not come from a failed
    // lookup.
    JavaCallHelpers::jniCommonVoidCall("f", kClass, kTwoStrings, {"a", "b"});
    EXPECT_EQ(ran, 1);
}

TEST_F(HostBridgeTest, ArgumentsBecomeHostStrings) {
    // Valid UTF-8 passes unchanged, text ends at the first zero byte, and each byte of a malformed
    // sequence becomes U+FFFD (EF BF BD). So the three surrogate bytes ed a0 80 give three
    // replacements, and the cut-off e2 82 gives two. The explicit length 8 keeps the bytes after
    // the zero in the input.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"plain", "plain"},
        {"Ti\xe1\xba\xbfng Vi\xe1\xbb\x87t", "Ti\xe1\xba\xbfng Vi\xe1\xbb\x87t"},
        {std::string("cut\0here", 8), "cut"},
        {"bad\xff", "bad\xEF\xBF\xBD"},
        {"\xc0\xaf", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong "/"
        {"\xed\xa0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a lone surrogate
        {"trunc\xe2\x82", "trunc\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) EXPECT_EQ(JavaCallHelpers::toHostString(c.in), c.out) << c.in;
}

TEST_F(HostBridgeTest, ParsesMethodSignatures) {
    struct Case {
        const char* sig;
        bool ok;
        // An array counts as one parameter: `I`, `[B` and the Object make 3.
        int params;
        char ret;
        // True when all parameters are Strings, which also holds for an empty list.
        bool strings;
    } cases[] = {
        {"()Z", true, 0, 'Z', true},
        {"(Ljava/lang/String;)V", true, 1, 'V', true},
        {"(Ljava/lang/String;Ljava/lang/String;)V", true, 2, 'V', true},
        {"(I[BLjava/lang/Object;)J", true, 3, 'J', false},
        {"(Ljava/lang/String;", false, 0, 0, false},
        {"()", false, 0, 0, false},
        {"(L;)V", false, 0, 0, false},
        {"()VV", false, 0, 0, false},
        {"", false, 0, 0, false},
    };
    for (const Case& c : cases) {
        // No valid row expects -1 parameters or a zero return type, so a parser that answers true
        // without filling them in is caught.
        int params = -1;
        char ret = 0;
        bool strings = false;
        const bool ok = parseSignature(c.sig, params, ret, strings);
        EXPECT_EQ(ok, c.ok) << c.sig;
        // The outputs are compared only after a successful parse; the zeros in the rejected rows
        // are just fillers.
        if (ok && c.ok) {
            EXPECT_EQ(params, c.params) << c.sig;
            EXPECT_EQ(ret, c.ret) << c.sig;
            EXPECT_EQ(strings, c.strings) << c.sig;
        }
    }
}

}  // namespace
