// libFuzzer target: arbitrary bytes as a BMFont text file, then laid out as a label's text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/base/Log.h"
#include "engine/text/BMFont.h"
#include "engine/text/Utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (engine::setLogToStderr(false), true);
    (void)quiet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    engine::RefPtr<engine::BMFont> font = engine::BMFont::parse(text, "fuzz.fnt", false);
    // The same bytes as UTF-8 text: every code point must be answerable by the font.
    size_t n = 0;
    for (char32_t c : engine::utf8::decode(text)) {
        if (font && font->glyph(c)) ++n;
        if (font) n += size_t(font->kerning(c, c) != 0);
    }
    return n == SIZE_MAX ? 1 : 0;
}
