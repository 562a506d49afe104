#pragma once

#include <string>

#include "support/error.hpp"
#include "support/json.hpp"

namespace support {

// Compact JSON text: no white space between tokens, object members in
// ascending byte order of their keys, strings escaped minimally (\" \\ \b \t
// \n \f \r, other control characters as lower-case \u00xx, everything else
// raw UTF-8), integers in decimal, other numbers in their shortest round-trip
// form. Fails on a string that is not valid UTF-8 rather than altering it.
Result<std::string> write_json(const Json& value);

}  // namespace support
