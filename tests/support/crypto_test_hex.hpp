/*
 * Hex helpers for the crypto tests: from_hex turns pairs of digits into bytes and to_hex prints
 * bytes as lowercase digits.
 */
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace support_test {

inline std::vector<std::uint8_t> from_hex(std::string_view hex) {
    // Throws std::invalid_argument before any pair is parsed.
    if (hex.size() % 2 != 0) throw std::invalid_argument("odd hex length");
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return bytes;
}

template <class Bytes>
std::string to_hex(const Bytes& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (std::uint8_t b : bytes) {
        // High nibble first, so 0xA5 gives "a5".
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

}  // namespace support_test
