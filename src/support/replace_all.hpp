#pragma once

#include <string>
#include <string_view>

namespace support {

// Replaces every occurrence of `what` in `text`, left to right; replacements
// are not searched again.
void replace_all(std::string& text, std::string_view what, std::string_view with);

}  // namespace support
