#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace support::url {

// Parses an IPv4 host in any of its number forms: one to four dot-separated parts, each decimal,
// octal (leading "0") or hexadecimal ("0x"), the last part filling the remaining bytes.
std::optional<std::uint32_t> parse_ipv4(std::string_view input);

// True when the last label (ignoring one trailing dot) is a number, which makes a host IPv4.
bool ends_in_a_number(std::string_view input);

// Dotted decimal form.
void append_ipv4(std::string& out, std::uint32_t address);

}  // namespace support::url
