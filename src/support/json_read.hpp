#pragma once

#include <cstddef>
#include <string_view>

#include "support/error.hpp"
#include "support/json.hpp"

namespace support {

struct JsonReadOptions {
    // When false, a repeated object key keeps its last value.
    bool refuse_duplicate_keys = false;
    // Deepest nesting of arrays and objects that is accepted.
    std::size_t max_depth = 127;
};

// Reads exactly one JSON document. Only space, tab, line feed and carriage
// return may surround it; a byte order mark, trailing text, a NUL byte,
// ill-formed UTF-8, unpaired surrogate escapes and numbers beyond the range of
// a double are errors.
Result<Json> read_json(std::string_view text, const JsonReadOptions& options = {});

}  // namespace support
