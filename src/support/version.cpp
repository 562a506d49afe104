/*
 * parse_version trims the text, then walks its dot-separated pieces through parse_number, and
 * gives nothing on the first bad piece or a wrong count.
 */
#include "support/version.hpp"

#include <algorithm>
#include <array>
#include <charconv>

#include "support/white_space.hpp"

namespace support {
namespace {

std::optional<std::uint64_t> parse_number(std::string_view piece) {
    // The digit test runs first, so signs, spaces and empty pieces are refused; after it,
    // from_chars can fail only on values above 2^64 − 1.
    if (piece.empty() || !std::ranges::all_of(piece, [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (error != std::errc{} || end != piece.data() + piece.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<Version> parse_version(std::string_view text) {
    text = trim_white_space(text);
    while (text.starts_with('v')) {
        text.remove_prefix(1);
    }
    text = text.substr(0, text.find_first_of("-+"));

    std::array<std::uint64_t, 3> numbers{};
    for (std::size_t index = 0;; ++index) {
        const auto dot = text.find('.');
        if (index == numbers.size()) {
            return std::nullopt;  // a fourth piece
        }
        const auto number = parse_number(text.substr(0, dot));
        if (!number) {
            return std::nullopt;
        }
        numbers[index] = *number;
        if (dot == std::string_view::npos) {
            if (index + 1 != numbers.size()) {
                return std::nullopt;  // fewer than three pieces
            }
            break;
        }
        text.remove_prefix(dot + 1);
    }
    return Version{numbers[0], numbers[1], numbers[2]};
}

}  // namespace support
