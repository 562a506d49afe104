#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.hpp"
#include "support/url/url.hpp"

namespace support::url {

enum class PatternComponent : std::uint8_t { Protocol, Username, Password, Hostname, Port, Pathname, Search, Hash };

// A URL pattern read from a constructor string such as "https://app.example.com/*".
//
// Supported syntax: literal text, "\" escapes and the "*" wildcard (any text, '/' included).
// Named groups, regular expressions, groups in braces and modifiers are refused when compiling.
//
// The text is completed the way the capability table reads it: absent or empty search and hash
// become "*"; an absent or empty pathname, or "/", becomes "*"; absent username and password are
// "*"; a host without a port gets the empty port, which only a URL on its scheme's default port
// matches.
class UrlPattern {
public:
    static Result<UrlPattern> compile(std::string_view text);

    bool matches(const Url& url) const;

    // The completed pattern text of one component, after canonicalisation.
    std::string_view component(PatternComponent which) const;

private:
    struct Part {
        bool wildcard = false;
        std::string literal;
    };
    struct Compiled {
        std::string text;
        std::vector<Part> parts;
    };

    UrlPattern() = default;
    static bool match(const Compiled& pattern, std::string_view value);

    std::array<Compiled, 8> components_;

    friend class PatternBuilder;
};

}  // namespace support::url
