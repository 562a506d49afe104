#pragma once

#include <cstdint>
#include <span>

#include "support/error.hpp"

namespace support {

// Checks an Ed25519 signature (RFC 8032, pure mode) of `message` under
// `public_key`. Success means the signature is valid; every other outcome,
// an unusable key included, is an error.
Result<void> ed25519_verify(std::span<const std::uint8_t, 32> public_key, std::span<const std::uint8_t> message,
                            std::span<const std::uint8_t, 64> signature);

}  // namespace support
