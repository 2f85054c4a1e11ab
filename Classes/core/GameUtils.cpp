/*
 * Cuts a text into pieces at a delimiter, through a single instance that is created on first use.
 */
#include "core/GameUtils.h"

#include <new>

GameUtils* GameUtils::_instance = nullptr;

GameUtils* GameUtils::getInstance() {
    if (!_instance) _instance = new (std::nothrow) GameUtils();
    return _instance;
}

std::vector<std::string> GameUtils::split(std::string text, std::string delimiter) {
    std::vector<std::string> result;
    // Searching for an empty delimiter would match at every position without moving on.
    if (delimiter.empty()) {
        result.push_back(text);
        return result;
    }
    size_t start = 0;
    // With "a,b," and ",", matches at 1 and 3 move start to 2 and then 4, which equals the size,
    // so the last piece added below is empty.
    while (start <= text.size()) {
        size_t found = text.find(delimiter, start);
        if (found == std::string::npos) break;
        result.push_back(text.substr(start, found - start));
        start = found + delimiter.size();
    }
    result.push_back(start <= text.size() ? text.substr(start) : std::string());
    return result;
}
