// Random secrets and their hashes (OpenSSL's libcrypto).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zen::server {

// `bytes` bytes from the kernel's random source (getrandom), as lowercase hex.
std::string randomHex(size_t bytes);
std::string sha256Hex(std::string_view data);
// The first 8 bytes of HMAC-SHA256(key, message), big-endian.
uint64_t hmac64(std::string_view key, std::string_view message);

}  // namespace zen::server
