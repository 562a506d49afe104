/*
 * Reads one variable with getenv and copies it into a string, but only when its bytes are valid
 * UTF-8.
 */
#include "telemetry/environment.hpp"

#include <cstdlib>

#include "support/utf8.hpp"

namespace kestrelvane::telemetry {

std::optional<std::string> process_environment(std::string_view name) {
    // The name is copied into a std::string because getenv needs a null-terminated string, and a
    // string_view need not be one.
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr || !support::is_valid_utf8(value)) return std::nullopt;
    return std::string(value);
}

}  // namespace kestrelvane::telemetry
