#pragma once
// The one way outside JSON (asset files, downloads, stored copies, protocol lines) becomes a
// RapidJSON document: parsed without recursion and with bounded nesting, so no text can
// exhaust the call stack, neither while parsing nor in a reader that walks the tree after.
#include <rapidjson/document.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

// Far deeper than any document the game reads or writes.
inline constexpr size_t kMaxJsonDepth = 512;

class JsonDocument {
  public:
    // Parses `text` into `doc`. On failure `doc` is null and `error` says what and where:
    // "nested deeper than 512 at offset N", RapidJSON's message "... at offset N", or
    // "unexpected data at offset N" for anything after a NUL byte. With `validateUtf8`,
    // invalid UTF-8 inside strings is an error too.
    static bool parse(rapidjson::Document& doc, std::string_view text, std::string& error,
                      bool validateUtf8 = false);
};

}  // namespace engine
