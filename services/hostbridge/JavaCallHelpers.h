#pragma once
// Calls into the host part's static methods with text arguments. Each call looks the method
// up afresh by class path, method name and signature; a failed lookup makes a void call do
// nothing and a boolean call answer false. Arguments are UTF-8 texts: each becomes one
// host string (a text cut at its first NUL, invalid bytes replaced by U+FFFD), one per
// parameter of the signature, and all parameters must be strings. Main thread only.
#include <string>
#include <vector>

class JavaCallHelpers {
  public:
    static void jniCommonVoidCall(const std::string& methodName, const std::string& classPath,
                                  const std::string& signature,
                                  const std::vector<std::string>& args = {});
    static bool jniCommonBoolCall(const std::string& methodName, const std::string& classPath,
                                  const std::string& signature,
                                  const std::vector<std::string>& args = {});

    // The text a UTF-8 argument becomes on the host side (see above).
    static std::string toHostString(const std::string& utf8);
};
