#pragma once
// Value to one line of JSON with RapidJSON's writer (automation answers, analytics logs, test
// output). Floats are written with the fewest digits that read back as the same float (0.3f
// gives 0.3, not 0.30000001192092896); non-finite numbers become null, as JSON has no such
// numbers. Texts and keys that are not valid UTF-8 have each malformed byte replaced by
// U+FFFD, so the line is always valid JSON text.
#include <string>
#include <string_view>

#include "engine/base/Value.h"

namespace engine {

std::string toJson(const Value& value);

// JSON text to Value as JsonDocument::parse reads it (bounded nesting; with `validateUtf8`,
// invalid UTF-8 in strings is an error), for callers outside engine/ that must not see
// RapidJSON. On failure a null Value and `error` says what and where ("Missing a closing
// quotation mark for string. at offset 7"); empty `error` on success (the text "null" gives a
// null Value too). Integers become Int, other numbers Double; the first of repeated keys wins.
Value parseJson(std::string_view text, std::string& error, bool validateUtf8 = false);

}  // namespace engine
