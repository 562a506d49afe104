#pragma once

// After a background install that returned: tell the page, then offer (or,
// for a required update, announce) a restart.

#include <string>
#include <string_view>

#include "framework/app_handle.hpp"
#include "framework/dialog.hpp"
#include "updater/update_env.hpp"

namespace kestrelvane::updater {

inline constexpr std::string_view RESTART_REQUIRED_EVENT = "updater:restart_required";
inline constexpr std::string_view UPDATE_DIALOG_TITLE = "Kestrelvane update";

// The dialog of the notice for that version.
framework::MessageDialog update_installed_dialog(std::string_view version, bool required);

// Restarts when the user confirmed or the update is required.
void restart_after_update_dialog(const framework::AppHandle& app, bool required, bool confirmed);

// Sends `updater:restart_required`, then hands the dialog to the dialog
// plug-in without waiting for the user.
void notify_update_installed(const framework::AppHandle& app, const std::string& version, bool required,
                             const UpdaterEnv& env = system_updater_env());

}  // namespace kestrelvane::updater
