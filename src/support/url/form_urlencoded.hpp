#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace support::url {

using FormPairs = std::vector<std::pair<std::string, std::string>>;

// Decodes application/x-www-form-urlencoded text: pieces split at '&' (empty ones skipped), each
// split at its first '=' (none: empty value), '+' read as a space, percent escapes decoded, and
// the bytes read as UTF-8 with every invalid sequence replaced by U+FFFD.
FormPairs decode_form_urlencoded(std::string_view input);

}  // namespace support::url
