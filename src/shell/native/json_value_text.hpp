#pragma once

// How a decoding failure names the JSON value it found and what it wanted.

#include <string>
#include <string_view>

#include "support/json.hpp"

namespace kestrelvane::shell::native {

// "null", "boolean `true`", "integer `1`", "floating point `1.5`",
// "string \"text\"" (escaped), "sequence", "map".
std::string describe_json_value(const support::Json& value);

// "invalid type: {found}, expected {expected}".
std::string invalid_type_text(const support::Json& found, std::string_view expected);

}  // namespace kestrelvane::shell::native
