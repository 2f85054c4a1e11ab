/*
 * Keeps the one process-wide platform in a function-local static, built on first use, and
 * implements the virtual platform's repeatable random sequence and its record of opened addresses.
 */
#include "engine/base/Platform.h"

namespace engine {

namespace {
std::unique_ptr<Platform>& slot() {
    static std::unique_ptr<Platform> p = std::make_unique<VirtualPlatform>();
    return p;
}
}  // namespace

Platform& platform() {
    return *slot();
}
// Installing a platform destroys the previous one, so references taken earlier from platform()
// dangle; null keeps the current one.
void setPlatform(std::unique_ptr<Platform> p) {
    if (p) slot() = std::move(p);
}

VirtualPlatform::VirtualPlatform(uint32_t seed, double startTime)
    : time_(startTime), state_(0x9E3779B97F4A7C15ull ^ seed) {}

uint32_t VirtualPlatform::randomDevice() {
    // splitmix64: a fixed, well-spread sequence for a given seed.
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<uint32_t>((z ^ (z >> 31)) >> 16);
}

bool VirtualPlatform::openUrl(const std::string& url) {
    opened_.push_back(url);
    return true;
}

}  // namespace engine
