#pragma once

// Installing the capture tray at start-up, when it is switched on.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "framework/app_handle.hpp"
#include "support/error.hpp"

namespace kestrelvane::tray {

inline constexpr std::string_view CAPTURE_TRAY_SWITCH = "KV_CAPTURE_V2_ENABLED";
inline constexpr std::string_view TRAY_TOOLTIP = "Kestrelvane Capture";
inline constexpr std::string_view CAPTURE_RECENT_REQUEST_EVENT = "capture:recent:request";

// The value of an environment variable; nothing when it is unset.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

std::optional<std::string> process_environment(std::string_view name);

// True only for the exact value "1".
bool capture_tray_enabled(const EnvironmentLookup& environment);

// When switched on: builds the tray menu, takes the default window icon,
// makes the icon `kv-capture-tray` (menu on the right button only, the tray
// handlers attached) and emits `capture:recent:request`. Switched off, it
// logs that at Info and succeeds. An error leaves no tray behind.
// Event-loop thread, once.
support::Result<void> install_capture_tray(const framework::AppHandle& app);
// The same with the environment given.
support::Result<void> install_capture_tray_with(const framework::AppHandle& app, const EnvironmentLookup& environment);

}  // namespace kestrelvane::tray
