#pragma once
// One promoted game of the more-games panel: its name (the key of its stored weight), the base
// name of its animation files, its two store identifiers and its current weight.
#include <cstdint>
#include <string>

class ICON {
  public:
    std::string name;
    std::string url;
    std::string linkAndroid;
    std::string linkIos;
    int32_t weigh = 0;
};

// The order of the panel: heavier first (signed comparison).
bool acompare(const ICON& a, const ICON& b);
