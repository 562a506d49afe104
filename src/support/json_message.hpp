/*
 * Strips the bracketed exception tag from a library error message; text without that tag, or with
 * no "] " after it, comes back unchanged.
 */
#pragma once

#include <string>
#include <string_view>

namespace support::json_detail {

// nlohmann prefixes its messages with "[json.exception.<kind>.<id>] ".
inline std::string without_exception_tag(std::string_view message) {
    if (message.starts_with("[json.exception.")) {
        if (auto end = message.find("] "); end != std::string_view::npos) {
            message.remove_prefix(end + 2);
        }
    }
    return std::string(message);
}

}  // namespace support::json_detail
