#pragma once

// The body of the page command `install_pending_update`: check now and, when
// an acceptable update is offered, download, verify and install it.

#include <string_view>

#include "framework/app_handle.hpp"
#include "support/error.hpp"
#include "updater/update_env.hpp"

namespace kestrelvane::updater {

inline constexpr std::string_view NO_UPDATE_AVAILABLE = "No update available";
inline constexpr std::string_view DOWNLOAD_COMPLETE = "Download complete; about to install";

// Success once the install returned; otherwise the failure text for the page.
support::Result<void> install_pending_update(const framework::AppHandle& app, const UpdaterEnv& env);
// The same over the system environment.
support::Result<void> install_pending_update(const framework::AppHandle& app);

}  // namespace kestrelvane::updater
