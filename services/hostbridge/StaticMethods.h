#pragma once
// The host part's static methods, as the game reaches them: a registry keyed by class path,
// method name and signature ("(Ljava/lang/String;)V"). The program registers what its host
// part offers; a method that is not registered is a failed lookup. Main thread only.
#include <functional>
#include <string>
#include <vector>

namespace services::host {

// Arguments arrive as UTF-8 texts, one per parameter of the signature. The result counts
// for methods whose signature returns a boolean ("Z"); other methods' results are ignored.
using StaticMethod = std::function<bool(const std::vector<std::string>& args)>;

// Replaces an earlier registration of the same key. An empty function unregisters.
void registerStaticMethod(const std::string& classPath, const std::string& name,
                          const std::string& signature, StaticMethod method);
void registerStaticMethod(const std::string& classPath, const std::string& name,
                          const std::string& signature,
                          std::function<void(const std::vector<std::string>&)> method);
// Null when the lookup fails.
const StaticMethod* findStaticMethod(const std::string& classPath, const std::string& name,
                                     const std::string& signature);
void unregisterAll();

// What a signature takes and gives: the number of parameters and the return type letter
// ('V', 'Z', ...). False when the text is not a well-formed method signature.
bool parseSignature(const std::string& signature, int& parameters, char& returnType,
                    bool& allStrings);

}  // namespace services::host
