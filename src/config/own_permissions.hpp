#pragma once

// The permission manifest of the shell's own page commands.

#include <array>
#include <string_view>

#include "framework/acl.hpp"

namespace kestrelvane::config {

inline constexpr std::string_view OWN_MANIFEST_NAME = "__app-acl__";

// The commands the shell's dispatcher answers, in byte order.
inline constexpr std::array<std::string_view, 18> OWN_COMMANDS = {
    "autostart_get",
    "autostart_set",
    "bridge_info",
    "capture_panel_stop",
    "desktop_signin_cancel",
    "desktop_signin_listen",
    "desktop_signin_wait",
    "hide_capture_panel",
    "install_pending_update",
    "issue_consent_token",
    "notify_user",
    "offline_key_destroy",
    "offline_key_destroy_all",
    "offline_key_get",
    "retry_connect",
    "show_capture_panel",
    "start_system_capture",
    "submit_recent_meetings",
};

// An allow and a deny permission per own command; no default group, no groups.
framework::PermissionManifest own_command_manifest();

}  // namespace kestrelvane::config
