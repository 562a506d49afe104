#pragma once

// Random bytes behind an interface, so tests can inject a failing or scripted
// source, and the identifiers drawn from them.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "support/error.hpp"

namespace support {

class RandomSource {
public:
    virtual ~RandomSource() = default;
    // Fills every byte of `out` or fails; a partial fill is a failure.
    virtual Result<void> fill(std::span<std::uint8_t> out) = 0;
};

// Asks `primary` first and `fallback` only when `primary` fails.
class FallbackRandomSource final : public RandomSource {
public:
    FallbackRandomSource(std::unique_ptr<RandomSource> primary, std::unique_ptr<RandomSource> fallback);
    Result<void> fill(std::span<std::uint8_t> out) override;

private:
    std::unique_ptr<RandomSource> primary_;
    std::unique_ptr<RandomSource> fallback_;
};

// 16 random bytes as 32 lower-case hexadecimal characters.
Result<std::string> random_hex_id(RandomSource& source);

// A random version-4 UUID: 36 lower-case characters, groups 8-4-4-4-12.
Result<std::string> random_uuid_v4(RandomSource& source);

// The text form of `bytes` after the version and variant bits are set.
std::string format_uuid_v4(std::span<const std::uint8_t, 16> bytes);

}  // namespace support
