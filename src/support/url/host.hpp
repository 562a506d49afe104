#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/error.hpp"

namespace support::url {

enum class HostKind : std::uint8_t {
    None,    // the URL has no host
    Domain,  // ASCII domain after IDNA
    Ipv4,
    Ipv6,    // serialised with its brackets
    Opaque,  // host of a non-special URL, percent-encoded as written
    Empty,   // "file:///x" and "sc:///x" style
};

struct Host {
    HostKind kind = HostKind::None;
    std::string text;  // serialised form
};

bool is_forbidden_host_code_point(char c);
bool is_forbidden_domain_code_point(char c);

// The host parser: `special` selects domain/IPv4 parsing, otherwise the host is opaque.
// Errors name the kind of host that failed.
Result<Host> parse_host(std::string_view input, bool special);

}  // namespace support::url
