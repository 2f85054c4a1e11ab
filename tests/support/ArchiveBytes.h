#pragma once
// Texture-archive bytes for hostile-input tests: a bare header with any claims, and a valid
// archive of zero pixels of any size, deflated in slices so a 256 MiB picture needs no 256 MiB
// buffer to build.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

inline void putLe32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(char(uint8_t(v >> (8 * i))));
}

// "APTX", version 1, unprotected, the given size and raw size w*h*4, then `data`.
inline std::string archiveHeader(uint32_t w, uint32_t h, const std::string& data,
                                 uint32_t adler = 0) {
    std::string out = "APTX";
    for (uint32_t v : {1u, 0u, w, h, uint32_t(uint64_t(w) * h * 4), adler, uint32_t(data.size())})
        putLe32(out, v);
    return out + data;
}

// A well-formed archive of w x h transparent black pixels.
inline std::string zeroArchive(uint32_t w, uint32_t h) {
    const uint64_t raw = uint64_t(w) * h * 4;
    std::vector<uint8_t> zeros(1 << 20, 0);
    z_stream zs{};
    deflateInit(&zs, Z_BEST_COMPRESSION);
    std::string z;
    std::vector<uint8_t> out(1 << 16);
    uLong adler = adler32(0, nullptr, 0);
    for (uint64_t done = 0; done < raw || zs.avail_in;) {
        if (!zs.avail_in && done < raw) {
            const uInt n = uInt(std::min<uint64_t>(zeros.size(), raw - done));
            adler = adler32(adler, zeros.data(), n);
            zs.next_in = zeros.data();
            zs.avail_in = n;
            done += n;
        }
        zs.next_out = out.data();
        zs.avail_out = uInt(out.size());
        deflate(&zs, Z_NO_FLUSH);
        z.append(reinterpret_cast<char*>(out.data()), out.size() - zs.avail_out);
    }
    for (int rc = Z_OK; rc != Z_STREAM_END;) {
        zs.next_out = out.data();
        zs.avail_out = uInt(out.size());
        rc = deflate(&zs, Z_FINISH);
        z.append(reinterpret_cast<char*>(out.data()), out.size() - zs.avail_out);
    }
    deflateEnd(&zs);
    return archiveHeader(w, h, z, uint32_t(adler));
}

}  // namespace testsupport
