/*
 * Encodes bytes as base64 with the standard alphabet and "=" padding, or with the URL-safe
 * alphabet and no padding, and decodes both strictly. Both encoders share one loop that differs
 * only in alphabet and padding. Both decoders end in decode_unpadded, driven by a 256-entry
 * reverse table per alphabet. The padded decoder first checks the length and strips the padding.
 */
#include "support/base64.hpp"

#include <array>

#include <fmt/format.h>

namespace support {
namespace {

constexpr std::string_view standard_alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view url_alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

constexpr std::uint8_t not_in_alphabet = 0xFF;

// Every byte not in the alphabet maps to 0xFF; each alphabet character maps to its position, so
// 'A' gives 0 and the 64th character gives 63.
constexpr std::array<std::uint8_t, 256> reverse(std::string_view alphabet) {
    std::array<std::uint8_t, 256> table{};
    table.fill(not_in_alphabet);
    for (std::size_t i = 0; i < alphabet.size(); ++i) {
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
    }
    return table;
}

constexpr auto standard_values = reverse(standard_alphabet);
constexpr auto url_values = reverse(url_alphabet);

std::string encode(std::span<const std::uint8_t> bytes, std::string_view alphabet, bool pad) {
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes form one 24-bit group, cut into four 6-bit indexes: "Man" (0x4D 0x61 0x6E)
        // gives 0x4D616E, which gives 19, 22, 5, 46 and "TWFu".
        const std::uint32_t group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        text += alphabet[(group >> 18) & 63];
        text += alphabet[(group >> 12) & 63];
        text += alphabet[(group >> 6) & 63];
        text += alphabet[group & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // Missing bytes count as zero: one byte 0x4D gives 19 and 16, "TQ" plus "==" when padding;
        // two bytes give three characters and one "=".
        const std::uint32_t group = (bytes[i] << 16) | (rest == 2 ? bytes[i + 1] << 8 : 0);
        text += alphabet[(group >> 18) & 63];
        text += alphabet[(group >> 12) & 63];
        if (rest == 2) text += alphabet[(group >> 6) & 63];
        if (pad) text.append(3 - rest, '=');
    }
    return text;
}

// Decodes text that holds no padding; `values` maps characters to 6-bit values.
Result<std::vector<std::uint8_t>> decode_unpadded(std::string_view text, const std::array<std::uint8_t, 256>& values) {
    // One character carries only 6 bits, too few for a byte, so a remainder of 1 can never come
    // from the encoder; remainders 2 and 3 hold one or two bytes.
    if (text.size() % 4 == 1) {
        return fail("invalid base64 length");
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3 + 2);
    std::uint32_t bits = 0;
    int bit_count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::uint8_t value = values[static_cast<unsigned char>(text[i])];
        if (value == not_in_alphabet) {
            return fail(fmt::format("invalid base64 character at offset {}", i));
        }
        // The accumulator never holds more than 12 bits: a byte is taken as soon as 8 are present,
        // and the bits beyond it stay for the next character.
        bits = (bits << 6) | value;
        bit_count += 6;
        if (bit_count >= 8) {
            bit_count -= 8;
            bytes.push_back(static_cast<std::uint8_t>(bits >> bit_count));
            bits &= (1u << bit_count) - 1;
        }
    }
    // "TQ" leaves the four bits 0000 and decodes to 0x4D; "TR" leaves 0001 and fails, so each byte
    // string has exactly one accepted text.
    if (bits != 0) {
        return fail("non-zero trailing bits in base64");
    }
    return bytes;
}

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) { return encode(bytes, standard_alphabet, true); }

std::string base64_encode(std::string_view bytes) {
    return base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string base64url_encode(std::span<const std::uint8_t> bytes) { return encode(bytes, url_alphabet, false); }

std::string base64url_encode(std::string_view bytes) {
    return base64url_encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

Result<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
    if (text.size() % 4 != 0) {
        return fail("invalid base64 length");
    }
    std::size_t padding = 0;
    // With the length a multiple of 4, stripping one or two "=" leaves a remainder of 3 or 2, the
    // lengths decode_unpadded accepts; an empty text decodes to no bytes.
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') {
        ++padding;
    }
    // Any other "=" (a third one, or one inside) fails as a character.
    return decode_unpadded(text.substr(0, text.size() - padding), standard_values);
}

Result<std::vector<std::uint8_t>> base64url_decode(std::string_view text) {
    // No length or padding check here: every "=" fails as a character, and only a remainder of 1
    // fails on length.
    return decode_unpadded(text, url_values);
}

}  // namespace support
