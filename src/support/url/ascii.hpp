#pragma once

#include <string>
#include <string_view>

#include "support/ascii_case.hpp"

// Byte classes shared by the URL parsing code. Everything here is ASCII only:
// bytes from 0x80 up never match.
namespace support::url::detail {

constexpr bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_alphanumeric(char c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
constexpr bool is_ascii_hex_digit(char c) {
    return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
using support::to_ascii_lower;

constexpr int hex_value(char c) {
    if (is_ascii_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr bool is_ascii(std::string_view text) {
    unsigned char any = 0;  // no early exit, so the loop vectorises
    for (char c : text) any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

inline void append_ascii_lower(std::string& out, std::string_view text) {
    for (char c : text) out.push_back(to_ascii_lower(c));
}

using support::equals_ascii_ci;

}  // namespace support::url::detail
