#pragma once
// How two frames read back as RGBA8 differ in colour (alpha left out): how many pixels and by
// how much at most in any channel.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace testsupport {

struct FrameDiff {
    int pixels = 0;  // pixels with any channel different
    int most = 0;    // the largest difference of a channel
};

inline FrameDiff compareFrames(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    FrameDiff out;
    for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4) {
        int d = 0;
        for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(int(a[i + c]) - int(b[i + c])));
        out.pixels += d > 0;
        out.most = std::max(out.most, d);
    }
    return out;
}

}  // namespace testsupport
