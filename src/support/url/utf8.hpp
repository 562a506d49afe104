#pragma once

#include <string>
#include <string_view>

namespace support::url::detail {

bool is_valid_utf8(std::string_view bytes);

// Appends `bytes` read as UTF-8, each invalid sequence (maximal subpart) replaced by U+FFFD.
void append_utf8_replacing_invalid(std::string& out, std::string_view bytes);

}  // namespace support::url::detail
