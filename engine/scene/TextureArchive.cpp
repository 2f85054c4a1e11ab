/*
 * Turns a texture archive into RGBA8 pixels and back. Decoding checks the header field by field
 * and sizes the pixel buffer only once the claimed sizes agree with each other and with the data
 * at hand; then it undoes the keystream if the flag asks for it, inflates, and compares checksums.
 * Encoding runs the same steps the other way round, so the two must change together. Nothing is
 * kept between calls.
 */
#include "engine/scene/TextureArchive.h"

#include <zlib.h>

#include <cstring>

#include "engine/base/Log.h"
#include "engine/scene/PictureLimits.h"

namespace engine {

namespace {

constexpr size_t kHeaderSize = 32;
constexpr uint32_t kVersion = 1;
// Deflate cannot expand a byte into more than 1032 (zlib's documented limit), so a header that
// claims more pixels than its data could hold is refused before anything is allocated.
constexpr uint64_t kMaxInflateRatio = 1032;
constexpr uint64_t kInflateSlack = 4096;

// The casts come before the shifts, so a high byte of 0x80 or more never shifts into the sign bit
// of an int. Bytes 0, 1, 0, 0 read as 256 whatever the byte order of the host.
uint32_t readU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void putU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// XOR undoes itself, so this one routine both protects and unprotects. The state is copied out of
// key, so each call starts the stream afresh. With n = 6 the second word gives just its two low
// bytes.
void applyKeystream(uint8_t* data, size_t n, const uint32_t* key) {
    uint32_t x = key[0], y = key[1], z = key[2], w = key[3];
    for (size_t i = 0; i < n; i += 4) {
        uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        for (size_t k = 0; k < 4 && i + k < n; ++k) data[i + k] ^= uint8_t(w >> (8 * k));
    }
}

}  // namespace

bool isTextureArchive(const std::vector<uint8_t>& bytes) {
    return bytes.size() >= 4 && std::memcmp(bytes.data(), "APTX", 4) == 0;
}

std::optional<DecodedImage> decodeTextureArchive(const std::vector<uint8_t>& bytes,
                                                 const uint32_t* key, const std::string& name) {
    if (!isTextureArchive(bytes)) {
        log("TextureArchive: %s is not a texture archive", name.c_str());
        return std::nullopt;
    }
    if (bytes.size() < kHeaderSize) {
        log("TextureArchive: %s is truncated (header)", name.c_str());
        return std::nullopt;
    }
    const uint8_t* h = bytes.data();
    const uint32_t version = readU32(h + 4), flags = readU32(h + 8);
    const uint32_t width = readU32(h + 12), height = readU32(h + 16);
    const uint32_t rawSize = readU32(h + 20), checksum = readU32(h + 24);
    const uint32_t compressed = readU32(h + 28);
    if (version != kVersion) {
        log("TextureArchive: %s has unsupported version %u", name.c_str(), version);
        return std::nullopt;
    }
    if (!pictureSizeAllowed(width, height)) {
        log("TextureArchive: %s has an unsupported size %ux%u", name.c_str(), width, height);
        return std::nullopt;
    }
    // Multiplied in 64 bits, so that a product too big for 32 bits cannot wrap round to match
    // rawSize. A 2x2 picture must say 16.
    if (uint64_t(rawSize) != uint64_t(width) * height * 4) {
        log("TextureArchive: %s has a bad size %ux%u (raw %u)", name.c_str(), width, height,
            rawSize);
        return std::nullopt;
    }
    // The subtraction cannot wrap, since the header length was checked above. Bytes after the
    // stated length are ignored.
    if (compressed == 0 || compressed > bytes.size() - kHeaderSize) {
        log("TextureArchive: %s is truncated (%zu of %u data bytes)", name.c_str(),
            bytes.size() - kHeaderSize, compressed);
        return std::nullopt;
    }
    // With 10 data bytes the limit is 10 * 1032 + 4096 = 14416: 60x60 (14400 bytes) passes, 61x61
    // (14884) is refused.
    if (rawSize > uint64_t(compressed) * kMaxInflateRatio + kInflateSlack) {
        log("TextureArchive: %s claims %ux%u from %u data bytes, more than they can hold",
            name.c_str(), width, height, compressed);
        return std::nullopt;
    }
    // A copy, because the keystream is undone in place and the caller's bytes are const.
    std::vector<uint8_t> data(bytes.begin() + kHeaderSize,
                              bytes.begin() + kHeaderSize + compressed);
    if (flags & 1u) {
        if (!key) {
            log("TextureArchive: %s is protected and no key is set", name.c_str());
            return std::nullopt;
        }
        applyKeystream(data.data(), data.size(), key);
    }
    DecodedImage img;
    img.width = int(width);
    img.height = int(height);
    img.rgba.resize(rawSize);
    // Inflated in one call; the stream's running adler32 of what came out is the checksum of
    // the raw pixels, so they need no second pass (that pass was a quarter of the loading).
    z_stream zs{};
    int rc = inflateInit(&zs);
    if (rc == Z_OK) {
        zs.next_in = data.data();
        zs.avail_in = uInt(data.size());
        zs.next_out = img.rgba.data();
        zs.avail_out = uInt(rawSize);
        rc = inflate(&zs, Z_FINISH);
    }
    const uLong produced = zs.total_out;
    const uLong sum = zs.adler;
    inflateEnd(&zs);
    // The output buffer is exactly rawSize long, so a stream with more to give stops short of
    // Z_STREAM_END, and one with less ends with a smaller count. The latter is logged as
    // Z_BUF_ERROR, as the plain code would read like success.
    if (rc != Z_STREAM_END || produced != rawSize) {
        log("TextureArchive: %s does not inflate (zlib %d)%s", name.c_str(),
            rc == Z_STREAM_END ? Z_BUF_ERROR : rc, (flags & 1u) ? "; wrong key?" : "");
        return std::nullopt;
    }
    if (sum != checksum) {
        log("TextureArchive: %s fails its checksum%s", name.c_str(),
            (flags & 1u) ? "; wrong key?" : "");
        return std::nullopt;
    }
    return img;
}

std::vector<uint8_t> encodeTextureArchive(const DecodedImage& image, const uint32_t* key) {
    const uint32_t rawSize = uint32_t(image.rgba.size());
    uLongf bound = compressBound(rawSize);
    std::vector<uint8_t> z(bound);
    // compressBound gave the worst case; compress2 overwrites bound with the length really used,
    // which the resize below trims to.
    if (compress2(z.data(), &bound, image.rgba.data(), rawSize, Z_BEST_COMPRESSION) != Z_OK)
        return {};
    z.resize(bound);
    // The keystream goes on after compression, as scrambled bytes would hardly shrink.
    if (key) applyKeystream(z.data(), z.size(), key);
    std::vector<uint8_t> out;
    out.reserve(kHeaderSize + z.size());
    out.insert(out.end(), {'A', 'P', 'T', 'X'});
    // Field order is the format: these land at offsets 4 to 28, where decodeTextureArchive reads
    // them.
    putU32(out, kVersion);
    putU32(out, key ? 1u : 0u);
    putU32(out, uint32_t(image.width));
    putU32(out, uint32_t(image.height));
    putU32(out, rawSize);
    putU32(out, uint32_t(adler32(adler32(0, nullptr, 0), image.rgba.data(), rawSize)));
    putU32(out, uint32_t(z.size()));
    out.insert(out.end(), z.begin(), z.end());
    return out;
}

}  // namespace engine
