#pragma once
// Value to one line of JSON, for the automation protocol and test output. Floats are written
// with the fewest digits that read back as the same float (0.3f gives 0.3, not
// 0.30000001192092896); non-finite numbers become null, as JSON has no such numbers. Texts
// and keys that are not valid UTF-8 have each malformed byte replaced by U+FFFD, so the line
// is always valid JSON text.
#include <string>

#include "engine/base/Value.h"

namespace engine {

std::string toJson(const Value& value);

}  // namespace engine
