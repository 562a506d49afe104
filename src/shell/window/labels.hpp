#pragma once

// The shell's two window labels and the log target of its window code.

#include <string_view>

namespace kestrelvane::shell::window {

inline constexpr std::string_view MAIN_WINDOW = "main";
inline constexpr std::string_view CAPTURE_PANEL_WINDOW = "capturePanel";

inline constexpr std::string_view LOG_TARGET = "kestrelvane_desktop_lib::shell::window";

}  // namespace kestrelvane::shell::window
