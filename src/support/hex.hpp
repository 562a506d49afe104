#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace support {

// Two lower-case hexadecimal characters a byte, in order.
std::string lower_hex(std::span<const std::uint8_t> bytes);

}  // namespace support
