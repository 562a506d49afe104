/*
 * Random bytes from a source with a fallback, and the identifiers made from them.
 * FallbackRandomSource asks its primary source and only turns to the fallback on failure.
 * random_hex_id and random_uuid_v4 each take 16 bytes and pass any failure on unchanged, so
 * format_uuid_v4 can be tested with fixed bytes.
 */
#include "support/random.hpp"

#include <array>

#include "support/hex.hpp"

namespace support {

FallbackRandomSource::FallbackRandomSource(std::unique_ptr<RandomSource> primary,
                                           std::unique_ptr<RandomSource> fallback)
    : primary_(std::move(primary)), fallback_(std::move(fallback)) {}

Result<void> FallbackRandomSource::fill(std::span<std::uint8_t> out) {
    auto first = primary_->fill(out);
    if (first) return first;
    // The fallback writes over all of `out`, whatever the failed primary left there. When both
    // fail, their messages are joined as "first; second".
    auto second = fallback_->fill(out);
    if (second) return second;
    return fail(first.error().message + "; " + second.error().message);
}

Result<std::string> random_hex_id(RandomSource& source) {
    std::array<std::uint8_t, 16> bytes{};
    if (auto filled = source.fill(bytes); !filled) return std::unexpected(filled.error());
    return lower_hex(bytes);
}

Result<std::string> random_uuid_v4(RandomSource& source) {
    std::array<std::uint8_t, 16> bytes{};
    if (auto filled = source.fill(bytes); !filled) return std::unexpected(filled.error());
    return format_uuid_v4(bytes);
}

std::string format_uuid_v4(std::span<const std::uint8_t, 16> bytes) {
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        auto byte = bytes[i];
        // Byte 6 takes version 4 in its high nibble and byte 8 takes the variant bits 10 in its
        // top two, so 0xFF becomes 0x4F and 0xBF.
        if (i == 6) byte = static_cast<std::uint8_t>((byte & 0x0F) | 0x40);
        if (i == 8) byte = static_cast<std::uint8_t>((byte & 0x3F) | 0x80);
        text += lower_hex(std::span(&byte, 1));
        if (i == 3 || i == 5 || i == 7 || i == 9) text.push_back('-');
    }
    return text;
}

}  // namespace support
