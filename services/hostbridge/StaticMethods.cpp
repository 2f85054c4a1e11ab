/*
 * Keeps callables in one process-wide map and checks the text of method signatures. Both
 * registration overloads end in the same map, the void one by way of a wrapper that returns false.
 * Lookup compares the signature as plain text; registering does not parse it, so parseSignature is
 * a separate step for the caller.
 */
#include "services/hostbridge/StaticMethods.h"

#include <map>
#include <tuple>

namespace services::host {

namespace {
using Key = std::tuple<std::string, std::string, std::string>;
std::map<Key, StaticMethod>& registry() {
    static std::map<Key, StaticMethod> r;
    return r;
}

// One field type at `i`; advances past it. False on a malformed type.
bool skipType(const std::string& s, size_t& i, bool& isString) {
    isString = false;
    size_t dims = 0;
    while (i < s.size() && s[i] == '[') ++i, ++dims;
    if (i >= s.size()) return false;
    const char c = s[i];
    if (c == 'L') {
        const size_t end = s.find(';', i);
        if (end == std::string::npos || end == i + 1) return false;
        // An array of strings is not a string: "[Ljava/lang/String;" has dims 1 and leaves this
        // false.
        isString = dims == 0 && s.compare(i, end - i + 1, "Ljava/lang/String;") == 0;
        i = end + 1;
        return true;
    }
    if (std::string("ZBCSIJFD").find(c) == std::string::npos) return false;
    ++i;
    return true;
}
}  // namespace

void registerStaticMethod(const std::string& classPath, const std::string& name,
                          const std::string& signature, StaticMethod method) {
    Key key{classPath, name, signature};
    if (method)
        registry()[key] = std::move(method);
    else
        registry().erase(key);
}

void registerStaticMethod(const std::string& classPath, const std::string& name,
                          const std::string& signature,
                          std::function<void(const std::vector<std::string>&)> method) {
    // Checked before wrapping, since a lambda around an empty function would itself count as
    // non-empty and be stored instead of erasing the key.
    if (!method) {
        registerStaticMethod(classPath, name, signature, StaticMethod());
        return;
    }
    registerStaticMethod(classPath, name, signature,
                         StaticMethod([m = std::move(method)](const std::vector<std::string>& a) {
                             m(a);
                             return false;
                         }));
}

// The pointer leads into the map: other registrations leave it valid, but unregistering this key
// or unregisterAll() makes it dangle.
const StaticMethod* findStaticMethod(const std::string& classPath, const std::string& name,
                                     const std::string& signature) {
    auto it = registry().find(Key{classPath, name, signature});
    return it == registry().end() ? nullptr : &it->second;
}

void unregisterAll() {
    registry().clear();
}

// "(Ljava/lang/String;I)V" gives 2 parameters, return type 'V' and allStrings false; "()V" gives 0
// and true. The outputs may be partly written when the answer is false.
bool parseSignature(const std::string& s, int& parameters, char& returnType, bool& allStrings) {
    parameters = 0;
    allStrings = true;
    if (s.size() < 3 || s[0] != '(') return false;
    size_t i = 1;
    while (i < s.size() && s[i] != ')') {
        bool isString = false;
        if (!skipType(s, i, isString)) return false;
        ++parameters;
        allStrings = allStrings && isString;
    }
    if (i >= s.size()) return false;
    ++i;  // ')'
    if (i >= s.size()) return false;
    // 'V' is handled here because skipType rejects it, which keeps void out of the parameters.
    if (s[i] == 'V') {
        returnType = 'V';
        return i + 1 == s.size();
    }
    bool ignored = false;
    returnType = s[i] == '[' ? '[' : s[i];
    if (!skipType(s, i, ignored)) return false;
    return i == s.size();
}

}  // namespace services::host
