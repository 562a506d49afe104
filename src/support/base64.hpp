#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.hpp"

namespace support {

// Standard alphabet (RFC 4648 section 4) with "=" padding.
std::string base64_encode(std::span<const std::uint8_t> bytes);
std::string base64_encode(std::string_view bytes);

// URL-safe alphabet (RFC 4648 section 5) without padding.
std::string base64url_encode(std::span<const std::uint8_t> bytes);
std::string base64url_encode(std::string_view bytes);

// Strict decoders: only the alphabet's characters, no white space, the exact
// padding of the encoder (none for the URL-safe form), and zero bits in the
// unused tail of the last character, so every text has one decoding and one
// encoding.
Result<std::vector<std::uint8_t>> base64_decode(std::string_view text);
Result<std::vector<std::uint8_t>> base64url_decode(std::string_view text);

}  // namespace support
