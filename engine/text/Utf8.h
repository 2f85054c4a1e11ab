#pragma once
// UTF-8 to code points and back, and the character classes that line breaking needs.
#include <cstddef>
#include <string>
#include <string_view>

namespace engine::utf8 {

// Malformed sequences (stray continuation bytes, overlong forms, surrogates, values above
// U+10FFFF, truncated tails) become U+FFFD, one per offending byte, so no text is lost
// silently and the count of letters stays predictable.
std::u32string decode(std::string_view text);
std::string encode(std::u32string_view codePoints);
size_t length(std::string_view text);

bool isWhitespace(char32_t c);
// Scripts written without spaces between words (CJK ideographs, kana, Hangul, Thai, Lao,
// Khmer, Myanmar, full-width forms): a line may break between any two of their characters.
bool breaksBetweenCharacters(char32_t c);
// Marks that must stay on the line of the character they sit on (Thai vowel and tone marks,
// general combining diacritics).
bool isCombiningMark(char32_t c);

}  // namespace engine::utf8
