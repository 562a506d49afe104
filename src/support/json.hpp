#pragma once

#include <nlohmann/json.hpp>

namespace support {

// The JSON value model. Objects are kept in a std::map, so their members are
// always in ascending byte order of their keys.
using Json = nlohmann::json;

}  // namespace support
