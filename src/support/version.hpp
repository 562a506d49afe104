#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

namespace support {

// A release number without pre-release or build parts, ordered by major,
// then minor, then patch.
struct Version {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;

    friend auto operator<=>(const Version&, const Version&) = default;
};

// Lenient reading of a version text: surrounding Unicode white space and every
// leading lower-case "v" are dropped, and whatever follows the first "-" or "+"
// is ignored; what remains must be exactly three dot-separated runs of ASCII
// digits, each fitting in 64 bits. Anything else gives nothing.
std::optional<Version> parse_version(std::string_view text);

}  // namespace support
