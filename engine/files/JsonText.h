#pragma once
// Value to one line of JSON with RapidJSON's writer (automation answers, analytics logs, test
// output). Floats are written with the fewest digits that read back as the same float (0.3f
// gives 0.3, not 0.30000001192092896); non-finite numbers become null, as JSON has no such
// numbers.
#include <string>
#include <string_view>

#include "engine/base/Value.h"

namespace engine {

std::string toJson(const Value& value);

// JSON text to Value, as Files::valueFromJson reads it, without logging: on failure a null
// Value and `error` says what and where ("Missing a closing quotation mark for string. at
// offset 7"); empty `error` on success (the text "null" gives a null Value too).
Value parseJson(std::string_view text, std::string& error);

}  // namespace engine
