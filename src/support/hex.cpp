/*
 * Each byte becomes its high then its low nibble as a lower-case digit, so {0x0F, 0xA0} gives
 * "0fa0".
 */
#include "support/hex.hpp"

namespace support {

std::string lower_hex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (auto byte : bytes) {
        out.push_back(kDigits[byte >> 4]);
        out.push_back(kDigits[byte & 0x0F]);
    }
    return out;
}

}  // namespace support
