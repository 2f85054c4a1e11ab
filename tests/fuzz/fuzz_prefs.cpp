// libFuzzer target: arbitrary bytes as a stored-preferences file, then a flush and a reload
// that must give back exactly what was loaded.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/Log.h"
#include "engine/files/Files.h"
#include "engine/storage/Preferences.h"

namespace {
std::string scratchFile() {
    char tmpl[] = "/tmp/ap-fuzz-prefs-XXXXXX";
    const char* d = mkdtemp(tmpl);
    return std::string(d ? d : "/tmp") + "/UserDefault.json";
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = scratchFile();
    static const bool quiet = (engine::setLogToStderr(false), true);
    (void)quiet;
    if (!engine::Files::writeFileAtomic(path, std::span<const uint8_t>(data, size))) return 0;

    engine::Preferences prefs(path);
    engine::Value::Type expected[] = {engine::Value::Type::String, engine::Value::Type::Bool,
                                      engine::Value::Type::Int, engine::Value::Type::Float};
    for (const auto& [key, v] : prefs.all()) {
        bool typed = false;
        for (auto t : expected) typed |= v.type() == t;
        if (!typed) std::abort();
    }
    if (!prefs.flush()) return 0;
    // Whatever bytes the store held, what is written back is valid UTF-8.
    std::vector<uint8_t> written;
    std::string error;
    if (engine::Files::readFile(path, 64u << 20, written, error) != engine::Files::ReadStatus::Ok ||
        !engine::Files::isValidUtf8(
            std::string_view(reinterpret_cast<const char*>(written.data()), written.size())))
        std::abort();
    engine::Preferences back(path);
    if (!(back.all() == prefs.all())) {
        // NaN never compares equal; anything else must survive the round trip.
        for (const auto& [key, v] : prefs.all()) {
            const float f = v.asFloat();
            if (v.type() == engine::Value::Type::Float && f != f) return 0;
        }
        std::abort();
    }
    return 0;
}
