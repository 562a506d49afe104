#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "framework/image.hpp"

namespace kestrelvane::config {

// The application icon as the default window icon: the embedded
// icons/128x128.png on Linux, the program's icon resource on Windows. Absent,
// after a Warn record, when it cannot be loaded.
std::optional<framework::Image> load_default_window_icon();

// The same from given PNG bytes (Linux).
std::optional<framework::Image> load_window_icon(std::span<const std::uint8_t> png);

}  // namespace kestrelvane::config
