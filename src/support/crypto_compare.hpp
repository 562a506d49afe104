#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace support {

// True when both byte strings are equal. Texts of different lengths differ at
// once (the length is not secret); equal lengths are compared with
// CRYPTO_memcmp, whose time depends on the length only, never on where the
// bytes differ.
bool constant_time_equal(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);
bool constant_time_equal(std::string_view a, std::string_view b);

}  // namespace support
