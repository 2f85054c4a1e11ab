// textureImageData of particle files: base64 text of a gzip'd (sometimes zlib'd or plain) PNG.
#include <zlib.h>

#include "engine/base/Log.h"
#include "engine/particles/ParticleEmitter.h"

namespace engine {

namespace {

// A particle texture is small; anything that inflates past this is refused.
constexpr size_t kMaxInflated = 16u << 20;

// Accepts the standard alphabet and the URL variant together: + and - both give 62, / and _ both
// give 63. Anything else gives -1.
int base64Digit(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+' || c == '-') return 62;
    if (c == '/' || c == '_') return 63;
    return -1;
}

// Gathers 6 bits per character and emits a byte once 8 are there. For "TWFu", T and W give 19 * 64
// + 22 = 1238 in 12 bits; shifting by 4 yields 77, the first byte, and 4 bits stay for the next.
// Leftover bits at the end are dropped, and empty output counts as failure.
bool base64Decode(const std::string& text, std::vector<uint8_t>& out) {
    out.clear();
    out.reserve(text.size() / 4 * 3);
    uint32_t acc = 0;
    int bits = 0;
    bool padding = false;
    for (unsigned char c : text) {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
        if (c == '=') {
            padding = true;
            continue;
        }
        const int d = base64Digit(c);
        // Once a = was seen only whitespace or more = may follow.
        if (d < 0 || padding) return false;
        // Old bits fall off the top of the unsigned value; at most the low 12 are still needed.
        acc = (acc << 6) | static_cast<uint32_t>(d);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>((acc >> bits) & 0xff));
        }
    }
    return !out.empty();
}

// Inflates gzip or zlib data (windowBits 15 + 32 detects the header).
bool inflateAll(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
    // Zeroed fields make zlib use its own allocator.
    z_stream zs{};
    if (inflateInit2(&zs, 15 + 32) != Z_OK) return false;
    zs.next_in = const_cast<Bytef*>(in.data());
    zs.avail_in = static_cast<uInt>(in.size());
    out.clear();
    uint8_t buf[16384];
    int rc = Z_OK;
    while (rc == Z_OK) {
        zs.next_out = buf;
        zs.avail_out = sizeof buf;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        const size_t got = sizeof buf - zs.avail_out;
        // Checked before appending, so out never grows past the limit however far the data
        // expands.
        if (out.size() + got > kMaxInflated) {
            rc = Z_MEM_ERROR;
            break;
        }
        out.insert(out.end(), buf, buf + got);
        if (rc == Z_OK && got == 0 && zs.avail_in == 0) {
            rc = Z_DATA_ERROR;  // truncated stream
            break;
        }
    }
    // All exits from the loop come through here, which frees zlib's state.
    inflateEnd(&zs);
    return rc == Z_STREAM_END;
}

}  // namespace

// Returns the picture's bytes, or an empty vector after logging a failure.
std::vector<uint8_t> decodeEmbeddedImage(const std::string& base64Text, const std::string& source) {
    std::vector<uint8_t> raw;
    if (base64Text.size() > kMaxInflated * 2 || !base64Decode(base64Text, raw)) {
        log("particle file %s: textureImageData is not valid base64", source.c_str());
        return {};
    }
    const bool gzip = raw.size() >= 2 && raw[0] == 0x1f && raw[1] == 0x8b;
    // A zlib header has method 8 in the low nibble and is a multiple of 31 as a 16-bit number:
    // 0x78 0x9c is 30876 = 31 * 996.
    const bool zlib = raw.size() >= 2 && (raw[0] & 0x0f) == 8 && ((raw[0] << 8) | raw[1]) % 31 == 0;
    // Data with neither header is passed on as it is, and its format is left to the image decoder.
    if (!gzip && !zlib) return raw;
    std::vector<uint8_t> out;
    if (!inflateAll(raw, out)) {
        log("particle file %s: textureImageData does not inflate", source.c_str());
        return {};
    }
    return out;
}

}  // namespace engine
