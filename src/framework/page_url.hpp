#pragma once

// The parts of a page URL the framework decides on, read with the URL parser.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace framework {

struct PageUrl {
    std::string scheme;               // lower case
    std::optional<std::string> host;  // as serialised; absent for opaque URLs
    std::optional<std::uint16_t> port;  // absent for the scheme's default
    std::string path;                 // as serialised
    std::optional<std::string> query;
};

// Nothing when the text is not an absolute URL.
std::optional<PageUrl> parse_page_url(std::string_view text);

}  // namespace framework
