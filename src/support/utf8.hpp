#pragma once

// UTF-8 as the Unicode standard defines it: no overlong forms, no surrogates,
// nothing above U+10FFFF.

#include <string>
#include <string_view>

namespace support {

bool is_valid_utf8(std::string_view bytes);

// Appends `bytes` read as UTF-8, each invalid sequence (maximal subpart) replaced by U+FFFD.
void append_utf8_replacing_invalid(std::string& out, std::string_view bytes);

}  // namespace support
