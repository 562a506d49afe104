#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.hpp"
#include "support/version.hpp"

namespace support {

// A semantic version 2.0.0: major.minor.patch, an optional pre-release and
// optional build metadata, each a list of dot-separated identifiers.
struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre_release;
    std::vector<std::string> build;

    Version core() const { return {major, minor, patch}; }

    friend bool operator==(const SemVer&, const SemVer&) = default;
};

// Strict reading of the 2.0.0 grammar: no white space, no "v", no leading
// zeros in numbers or numeric pre-release identifiers, no empty identifier.
Result<SemVer> parse_semver(std::string_view text);

// major.minor.patch, then "-" and the pre-release, then "+" and the build.
std::string to_string(const SemVer& version);

// Precedence of 2.0.0: core numbers, then pre-release (a version without one
// ranks higher; numeric identifiers by value and below alphanumeric ones,
// alphanumeric ones in ASCII order; more identifiers rank higher when the
// shared ones are equal). Build metadata plays no part.
std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b);

}  // namespace support
