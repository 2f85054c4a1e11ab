#pragma once
// MD5 (RFC 1321) for the browser build, which has no OpenSSL: the update manifest names each
// file's digest. The desktop build keeps OpenSSL's.
#include <array>
#include <cstddef>
#include <cstdint>

namespace engine {

std::array<uint8_t, 16> md5Digest(const uint8_t* data, size_t size);

}  // namespace engine
