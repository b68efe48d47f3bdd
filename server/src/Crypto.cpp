/*
 * Draws random bytes from the kernel and computes SHA-256 digests and keyed 64-bit values through
 * OpenSSL, throwing std::runtime_error when a source or digest call fails.
 */
#include "Crypto.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/random.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

namespace zen::server {
namespace {

std::string hex(const unsigned char* p, size_t n) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out(n * 2, '0');
    for (size_t i = 0; i < n; ++i) {
        // The high half comes first: 0x3c becomes "3c".
        out[2 * i] = digits[p[i] >> 4];
        out[2 * i + 1] = digits[p[i] & 15];
    }
    return out;
}

}  // namespace

std::string randomHex(size_t bytes) {
    std::vector<unsigned char> buf(bytes);
    size_t got = 0;
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
    // continues from got until the buffer is full.
    while (got < bytes) {
        ssize_t n = getrandom(buf.data() + got, bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error("the system's random source failed");
        }
        got += static_cast<size_t>(n);
    }
    return hex(buf.data(), bytes);
}

std::string sha256Hex(std::string_view data) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr))
        throw std::runtime_error("SHA-256 failed");
    return hex(md, len);
}

uint64_t hmac64(std::string_view key, std::string_view message) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(message.data()), message.size(), md, &len))
        throw std::runtime_error("HMAC failed");
    // Each step shifts the earlier bytes up, so md[0] ends as the most significant: 0x01 then 0x02
    // gives 0x0102. The result does not depend on the machine's byte order.
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | md[i];
    return v;
}

}  // namespace zen::server
