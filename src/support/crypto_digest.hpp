#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "support/error.hpp"

namespace support {

using Sha256Digest = std::array<std::uint8_t, 32>;
using Blake2b512Digest = std::array<std::uint8_t, 64>;

// One-shot digests over OpenSSL's EVP interface. They fail only when OpenSSL
// cannot provide the algorithm.
Result<Sha256Digest> sha256(std::span<const std::uint8_t> bytes);
Result<Sha256Digest> sha256(std::string_view bytes);

Result<Blake2b512Digest> blake2b512(std::span<const std::uint8_t> bytes);
Result<Blake2b512Digest> blake2b512(std::string_view bytes);

}  // namespace support
