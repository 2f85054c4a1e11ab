/*
 * Builds small PNG, gzip and base64 inputs in memory and gives each fx test its own asset folder.
 * FxTest::SetUp puts that folder ahead of the saved search paths, attaches a log sink and resets
 * the stage; TearDown undoes this. A test puts its assets down with write and asks logged what the
 * engine reported. The stage, file and texture singletons are shared by the whole process, so a
 * subclass with its own SetUp has to call this one first.
 */
#pragma once
// Shared pieces of the fx tests: a temporary asset folder on the search path, a tiny PNG
// writer, captured log lines and a clean stage.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/app/Stage.h"
#include "engine/base/Log.h"
#include "engine/files/Files.h"
#include "engine/scene/TextureCache.h"

namespace fxtest {

// An RGBA PNG of one colour, written with zlib alone.
inline std::vector<uint8_t> makePng(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    // Each row is one filter byte followed by four bytes per pixel: a 2 by 3 image gives 3 * (1 +
    // 8) = 27 bytes.
    std::vector<uint8_t> raw;
    for (int y = 0; y < h; ++y) {
        raw.push_back(0);  // no filter
        for (int x = 0; x < w; ++x) raw.insert(raw.end(), {r, g, b, a});
    }
    // zlen goes in as the worst-case size and comes back as the size used, which the resize then
    // trims to.
    uLongf zlen = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> z(zlen);
    compress(z.data(), &zlen, raw.data(), static_cast<uLong>(raw.size()));
    z.resize(zlen);
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    auto be32 = [&](uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) png.push_back(static_cast<uint8_t>(v >> s));
    };
    auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
        be32(static_cast<uint32_t>(data.size()));
        // The length counts the data alone, while the checksum covers type and data, so start is
        // taken after the length is written.
        const size_t start = png.size();
        png.insert(png.end(), type, type + 4);
        png.insert(png.end(), data.begin(), data.end());
        be32(static_cast<uint32_t>(
            crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
    };
    std::vector<uint8_t> ihdr;
    for (uint32_t v : {uint32_t(w), uint32_t(h)})
        for (int s = 24; s >= 0; s -= 8) ihdr.push_back(static_cast<uint8_t>(v >> s));
    // Eight bits per channel and colour type 6 (RGBA) have to agree with the four bytes per pixel
    // in raw.
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    chunk("IHDR", ihdr);
    chunk("IDAT", z);
    chunk("IEND", {});
    return png;
}

inline std::vector<uint8_t> gzipBytes(const std::vector<uint8_t>& in) {
    z_stream zs{};
    // Adding 16 to the window bits asks zlib for a gzip wrapper instead of its own header.
    deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::vector<uint8_t> out(deflateBound(&zs, static_cast<uLong>(in.size())) + 32);
    zs.next_in = const_cast<Bytef*>(in.data());
    zs.avail_in = static_cast<uInt>(in.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

inline std::string base64(const std::vector<uint8_t>& in) {
    static const char k[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    // Written as i + 2 < size because size() - 2 would wrap round for inputs shorter than two
    // bytes.
    for (; i + 2 < in.size(); i += 3) {
        const uint32_t v = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8) | in[i + 2];
        for (int s = 18; s >= 0; s -= 6) out += k[(v >> s) & 63];
    }
    // One or two bytes are left over and padded: the single byte 0x4D gives indexes 19 and 16, so
    // "TQ==".
    if (i < in.size()) {
        uint32_t v = uint32_t(in[i]) << 16;
        if (i + 1 < in.size()) v |= uint32_t(in[i + 1]) << 8;
        out += k[(v >> 18) & 63];
        out += k[(v >> 12) & 63];
        out += i + 1 < in.size() ? k[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Base fixture: a fresh asset folder first on the search path, log lines captured.
class FxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/fxtestXXXXXX";
        dir_ = mkdtemp(tmpl);
        savedPaths_ = engine::Files::instance().searchPaths();
        std::vector<std::string> paths = {dir_};
        paths.insert(paths.end(), savedPaths_.begin(), savedPaths_.end());
        engine::Files::instance().setSearchPaths(paths);
        engine::setLogToStderr(false);
        sink_ = engine::addLogSink([this](const std::string& l) { logs_.push_back(l); });
        engine::Stage::instance().reset();
    }
    void TearDown() override {
        engine::Stage::instance().reset();
        // The sink holds this, so it has to go before the fixture and logs_ are destroyed.
        engine::removeLogSink(sink_);
        engine::setLogToStderr(true);
        engine::Files::instance().setSearchPaths(savedPaths_);
        engine::TextureCache::instance().removeAllTextures();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    void write(const std::string& name, const std::string& text) {
        write(name, std::vector<uint8_t>(text.begin(), text.end()));
    }
    void write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::filesystem::path p = std::filesystem::path(dir_) / name;
        std::filesystem::create_directories(p.parent_path());
        FILE* f = std::fopen(p.c_str(), "wb");
        // A fatal assertion returns from write only; the calling test carries on, marked as
        // failed.
        ASSERT_NE(f, nullptr);
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    bool logged(const std::string& part) const {
        for (const std::string& l : logs_)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }

    std::string dir_;
    std::vector<std::string> logs_;

  private:
    std::vector<std::string> savedPaths_;
    int sink_ = 0;
};

}  // namespace fxtest
