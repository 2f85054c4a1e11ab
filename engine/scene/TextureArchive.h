#pragma once
// Our compressed texture archive (files named "*.pvr.ccz"). Little-endian u32 fields:
//   magic "APTX", version (1), flags (bit 0: protected), width, height,
//   raw size (width * height * 4), adler32 of the raw pixels, compressed length N,
// then N bytes: a zlib stream of RGBA8 pixels (rows top to bottom, straight alpha).
// Protected archives XOR those N bytes with a keystream: xorshift128 with state
// x = k0, y = k1, z = k2, w = k3; each step t = x ^ (x << 11); x = y; y = z; z = w;
// w = w ^ (w >> 19) ^ t ^ (t >> 8); w is emitted as 4 little-endian bytes.
// A wrong or missing key fails the inflate or the checksum: a logged error, no texture.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {

struct DecodedImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

bool isTextureArchive(const std::vector<uint8_t>& bytes);
// key may be null (no key set). Logs and returns nullopt on any failure.
std::optional<DecodedImage> decodeTextureArchive(const std::vector<uint8_t>& bytes,
                                                 const uint32_t* key, const std::string& name);
// Used by tests and tools.
std::vector<uint8_t> encodeTextureArchive(const DecodedImage& image, const uint32_t* key);

}  // namespace engine
