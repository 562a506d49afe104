#pragma once

// The page commands `autostart_get` and `autostart_set`: start at log-in
// through the start-at-log-in plug-in, asked afresh on every call.

#include "framework/app_handle.hpp"
#include "support/error.hpp"

namespace kestrelvane::shell::native {

support::Result<bool> autostart_get(const framework::AppHandle& app);

// Always calls enable or disable, even when the state already matches.
support::Result<void> autostart_set(const framework::AppHandle& app, bool enabled);

}  // namespace kestrelvane::shell::native
