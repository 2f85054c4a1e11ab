// libFuzzer target: arbitrary bytes as a property list (XML or binary).
#include <cstddef>
#include <cstdint>

#include "engine/base/Log.h"
#include "engine/files/Files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (engine::setLogToStderr(false), true);
    (void)quiet;
    engine::ValueMap map = engine::Files::valueMapFromPlistData({data, size}, "fuzz.plist");
    engine::Value any = engine::Files::valueFromPlistData({data, size}, "fuzz.plist");
    // Reading the results back exercises the converted tree.
    size_t n = map.size();
    if (any.type() == engine::Value::Type::Vector) n += any.asVector().size();
    return n == SIZE_MAX ? 1 : 0;
}
