#pragma once
// Shared by the reliability tests: md5 of a text, waiting on the frame loop (HTTP is polled
// once per frame) with a bounded number of frames, and the files found below a folder.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/testing/Driver.h"
#include "tests/support/Md5.h"

namespace reliability {

using testsupport::md5Hex;

// Frames of the driver until `done`, with a little real time between them for the server.
inline bool runUntil(engine::Driver& d, const std::function<bool()>& done, int maxFrames = 600) {
    for (int i = 0; i < maxFrames; ++i) {
        if (done()) return true;
        d.advance(0.02);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

inline std::string readFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return "";
    std::string out;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
    std::fclose(f);
    return out;
}

// Every regular file below `dir`, as paths relative to it.
inline std::vector<std::string> filesBelow(const std::string& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    if (!std::filesystem::exists(dir, ec)) return out;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        if (it->is_regular_file(ec)) out.push_back(std::filesystem::relative(it->path(), dir));
    }
    return out;
}

}  // namespace reliability
