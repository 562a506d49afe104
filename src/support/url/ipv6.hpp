#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace support::url {

using Ipv6Address = std::array<std::uint16_t, 8>;

// Parses the text between the brackets of an IPv6 host, with "::" compression and a dotted IPv4 tail.
std::optional<Ipv6Address> parse_ipv6(std::string_view input);

// Lower-case hex pieces, the first longest run of two or more zero pieces compressed to "::".
// No brackets.
void append_ipv6(std::string& out, const Ipv6Address& address);

}  // namespace support::url
