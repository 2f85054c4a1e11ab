#pragma once
// The one size limit of every decoded picture, whatever its container (PNG, JPG, texture
// archive, pixels handed over by code): a damaged or hostile header must not make a decoder
// ask for gigabytes. 4096 x 4096 RGBA is 64 MiB; the largest picture the game ships is far
// smaller. Long thin pictures may have a side up to kMaxPictureSide.
#include <cstdint>

namespace engine {

inline constexpr int64_t kMaxPictureSide = 16384;
inline constexpr int64_t kMaxPicturePixels = int64_t(4096) * 4096;

constexpr bool pictureSizeAllowed(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
           width * height <= kMaxPicturePixels;
}

}  // namespace engine
