#pragma once

#include <string_view>

namespace support {

// `text` without the Unicode White_Space characters (UTF-8) at either end.
std::string_view trim_white_space(std::string_view text);

}  // namespace support
