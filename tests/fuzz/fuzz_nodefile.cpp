// libFuzzer target: arbitrary bytes as a node file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/base/Log.h"
#include "engine/nodefile/NodeFile.h"

namespace {

int countNodes(const engine::Node& n) {
    int c = 1;
    for (const auto& child : n.getChildren()) c += countNodes(*child);
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (engine::setLogToStderr(false), true);
    (void)quiet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    engine::RefPtr<engine::Node> root = engine::NodeFile::loadFromString(text, "fuzz.csb");
    // Walking the tree touches every node the reader built.
    return root && countNodes(*root) > engine::NodeFile::kMaxNodes ? 1 : 0;
}
