/*
 * Compares two byte strings through CRYPTO_memcmp after checking their lengths; the text overload
 * reuses the byte overload.
 */
#include "support/crypto_compare.hpp"

#include <openssl/crypto.h>

namespace support {

bool constant_time_equal(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    if (a.size() != b.size()) {
        return false;
    }
    // Empty spans may carry a null data pointer, so they are answered here without reaching
    // CRYPTO_memcmp.
    if (a.empty()) {
        return true;
    }
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

bool constant_time_equal(std::string_view a, std::string_view b) {
    return constant_time_equal(std::span(reinterpret_cast<const std::uint8_t*>(a.data()), a.size()),
                               std::span(reinterpret_cast<const std::uint8_t*>(b.data()), b.size()));
}

}  // namespace support
