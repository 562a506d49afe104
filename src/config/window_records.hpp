#pragma once

// The two window records of the program. Neither window is created by the
// framework at start-up; the shell builds each from its record.

#include <string_view>

#include "framework/window_record.hpp"

namespace kestrelvane::config {

inline constexpr std::string_view MAIN_WINDOW_LABEL = "main";
inline constexpr std::string_view CAPTURE_PANEL_LABEL = "capturePanel";

// The hosted application, or the local offline page.
framework::WindowRecord main_window_record();

// The capture panel: hidden, unfocused, frameless, always on top.
framework::WindowRecord capture_panel_record();

}  // namespace kestrelvane::config
