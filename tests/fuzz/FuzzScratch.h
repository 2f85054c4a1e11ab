#pragma once
// Shared by the fuzz targets that must hand their input to a reader that only takes files:
// a scratch folder made once per process, in memory (/dev/shm) where there is one so the
// atomic writes' fsyncs cost nothing, and a quick way to put bytes into it.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/base/Log.h"

namespace fuzz {

// "<folder>/" made once; the process's own, so parallel fuzzers never share it.
inline const std::string& scratchDir() {
    // Never destroyed, so the clean-up at exit can still read it.
    static const std::string* dir = [] {
        std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string tmpl = base + "/ap-fuzz-XXXXXX";
        const char* made = mkdtemp(tmpl.data());
        if (!made) return new std::string(base + "/");
        // In memory: leave nothing behind when the fuzzer ends.
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(*dir, ec);
        });
        return new std::string(std::string(made) + "/");
    }();
    return *dir;
}

// Plain (non-atomic) write: the readers under test never see a half-written file here.
inline bool writeFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// Log lines of the readers are expected by the thousand; keep the fuzzer's output readable.
inline void quietLogs() {
    static const bool done = (engine::setLogToStderr(false), true);
    (void)done;
}

}  // namespace fuzz
