#pragma once
// Emscripten 3.1.6's libc++ has integer to_chars/from_chars only. The browser build includes
// this into every C++ file: the float overloads the engine uses, with the same results
// (shortest text that reads back as the same value; a parse that must use the whole field).
#if defined(__EMSCRIPTEN__) && defined(__cplusplus)
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace std {

template <typename F>
inline to_chars_result apShortestToChars(char* first, char* last, F value, int minDigits,
                                         int maxDigits) {
    char buf[64];
    int n = 0;
    for (int digits = minDigits; digits <= maxDigits; ++digits) {
        n = std::snprintf(buf, sizeof buf, "%.*g", digits, double(value));
        if (F(std::strtod(buf, nullptr)) == value) break;
    }
    if (n < 0 || n > last - first) return {last, errc::value_too_large};
    std::memcpy(first, buf, size_t(n));
    return {first + n, errc()};
}

inline to_chars_result to_chars(char* first, char* last, float value) {
    return apShortestToChars(first, last, value, 1, 9);
}

inline to_chars_result to_chars(char* first, char* last, double value) {
    return apShortestToChars(first, last, value, 1, 17);
}

inline from_chars_result from_chars(const char* first, const char* last, double& value) {
    // strtod needs a terminated string and takes forms from_chars does not (leading space,
    // "+", hex): those are refused here as from_chars refuses them.
    char buf[512];
    const size_t n = size_t(last - first);
    if (n == 0 || n >= sizeof buf || *first == ' ' || *first == '+' || *first == '\t')
        return {first, errc::invalid_argument};
    std::memcpy(buf, first, n);
    buf[n] = '\0';
    if (std::strchr(buf, 'x') || std::strchr(buf, 'X')) return {first, errc::invalid_argument};
    char* end = nullptr;
    errno = 0;
    const double d = std::strtod(buf, &end);
    if (end == buf) return {first, errc::invalid_argument};
    if (errno == ERANGE) return {first + (end - buf), errc::result_out_of_range};
    value = d;
    return {first + (end - buf), errc()};
}

}  // namespace std
#endif
