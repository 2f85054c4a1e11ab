/*
 * Builds a test's asset files in code: bytes are put together in strings and written to disk,
 * usually under a folder owned by a TempDir. A picture goes from raw RGBA rows through zlib into
 * three PNG chunks, and a font is a text description plus a picture beside it. The functions share
 * no state, but a TempDir must outlive whatever still reads from its folder.
 */
#pragma once
// Small assets written into a temporary folder: PNG pictures, a bitmap font, text files.
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/Math.h"

namespace coretest {

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void putBE32(std::string& s, uint32_t v) {
    // Highest byte first, as PNG stores its integers: 1334 (0x536) becomes 00 00 05 36.
    for (int i = 3; i >= 0; --i) s.push_back(char((v >> (8 * i)) & 0xff));
}

inline void pngChunk(std::string& out, const char* type, const std::string& data) {
    // The length counts the data alone, while the checksum below covers the type as well; for IEND
    // that is length 0 and a checksum over four bytes.
    putBE32(out, uint32_t(data.size()));
    std::string body = std::string(type, 4) + data;
    out += body;
    putBE32(out,
            uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

// A w x h RGBA picture filled with one colour.
inline std::string pngBytes(int w, int h, engine::Color4B c) {
    std::string raw;
    for (int y = 0; y < h; ++y) {
        // Each PNG row starts with a filter byte, 0 for unfiltered, so a row takes 1 + 4 * w
        // bytes.
        raw.push_back(0);
        for (int x = 0; x < w; ++x) {
            raw.push_back(char(c.r));
            raw.push_back(char(c.g));
            raw.push_back(char(c.b));
            raw.push_back(char(c.a));
        }
    }
    // The buffer starts at zlib's worst case; compress() then sets size to the real length, and
    // the resize drops the unused tail.
    uLongf size = compressBound(uLong(raw.size()));
    std::string packed(size, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &size,
             reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()));
    packed.resize(size);
    std::string ihdr;
    putBE32(ihdr, uint32_t(w));
    putBE32(ihdr, uint32_t(h));
    // 8 bits per channel, colour type 6 (RGBA), no interlacing. The explicit 5 keeps the zero
    // bytes, where a plain literal would end at the first.
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);
    std::string out = "\x89PNG\r\n\x1a\n";
    pngChunk(out, "IHDR", ihdr);
    pngChunk(out, "IDAT", packed);
    pngChunk(out, "IEND", "");
    return out;
}

inline void writePng(const std::string& path, int w, int h, engine::Color4B c) {
    writeFile(path, pngBytes(w, h, c));
}

// A bitmap font "<dir>/<name>.fnt" with A-Z, a-z and 0-9 as 8x10 pictures and a space
// without one.
inline void writeFont(const std::string& dir, const std::string& name) {
    std::string fnt =
        "info face=\"Test\" size=10\n"
        "common lineHeight=12 base=10 scaleW=128 scaleH=128 pages=1\n"
        "page id=0 file=\"" +
        name + ".png\"\n";
    std::string chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    fnt += "chars count=" + std::to_string(chars.size() + 1) + "\n";
    fnt += "char id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=8 page=0\n";
    for (size_t i = 0; i < chars.size(); ++i) {
        // Twelve 10x12 cells to a row: 'a' is index 26, so column 2, row 2, at x=20, y=24.
        int x = int(i % 12) * 10, y = int(i / 12) * 12;
        fnt += "char id=" + std::to_string(int(chars[i])) + " x=" + std::to_string(x) +
               " y=" + std::to_string(y) +
               " width=8 height=10 xoffset=0 yoffset=1 xadvance=9 page=0\n";
    }
    writeFile(dir + "/" + name + ".fnt", fnt);
    writePng(dir + "/" + name + ".png", 128, 128, {255, 255, 255, 255});
}

// A fresh temporary folder removed with the object.
struct TempDir {
    std::string path;
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "gcore-XXXXXX").string();
        // mkdtemp fills in the X's in place, so it needs a writable, zero-terminated copy.
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        path = mkdtemp(buf.data());
    }
    ~TempDir() {
        // With an error code, a failed removal is not thrown out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string operator/(const std::string& rel) const { return path + "/" + rel; }
};

}  // namespace coretest
