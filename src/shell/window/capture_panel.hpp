#pragma once

// The capture panel window: created once, hidden, at start-up; afterwards
// only shown, hidden and toggled. Event-loop thread only.

#include <string_view>

#include "framework/app_handle.hpp"
#include "support/error.hpp"

namespace kestrelvane::shell::window {

inline constexpr std::string_view CAPTURE_PANEL_SHOW_EVENT = "capture:panel:show";
inline constexpr std::string_view CAPTURE_PANEL_HIDE_EVENT = "capture:panel:hide";
inline constexpr std::string_view CAPTURE_PANEL_TOGGLE_EVENT = "capture:panel:toggle";
inline constexpr std::string_view CAPTURE_STOP_EVENT = "capture:stop";

// Builds `capturePanel` from its record through the navigation guard; no
// init script; its page loads when it is first shown. "window not found"
// when the configuration has no such record.
support::Result<void> create_capture_panel(const framework::AppHandle& app);

// Shows the panel, keeps it on top and emits `capture:panel:show`; nothing
// when the panel does not exist. Window errors are dropped.
void open_capture_panel(const framework::AppHandle& app);

// Hides a visible panel (emitting `capture:panel:hide`) or opens a hidden
// one, then emits `capture:panel:toggle`; nothing when the panel does not
// exist.
void toggle_capture_panel(const framework::AppHandle& app);

// Body of the page command `capture_panel_stop`: sends the desktop event
// `capture:stop` to `main`, then hides the panel. An error carries the text
// the page is answered with; success answers null.
support::Result<void> capture_panel_stop(const framework::AppHandle& app);

}  // namespace kestrelvane::shell::window
