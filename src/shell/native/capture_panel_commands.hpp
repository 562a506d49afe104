#pragma once

// The page commands `show_capture_panel` and `hide_capture_panel`. Unlike
// the tray's show and hide they emit no event, and they report failures.
// Event-loop thread.

#include "framework/app_handle.hpp"
#include "support/error.hpp"

namespace kestrelvane::shell::native {

// Shows the panel, then keeps it on top; nothing when it does not exist.
support::Result<void> show_capture_panel(const framework::AppHandle& app);

// Hides the panel; nothing when it does not exist.
support::Result<void> hide_capture_panel(const framework::AppHandle& app);

}  // namespace kestrelvane::shell::native
