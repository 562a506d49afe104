#pragma once

// The check on request while this build has no self-update: it answers the
// page honestly that there is nothing to check.

#include <string_view>

#include "framework/app_handle.hpp"
#include "support/json.hpp"

namespace kestrelvane::menu {

inline constexpr std::string_view UPDATER_RESULT_EVENT = "updater:result";
inline constexpr std::string_view UPDATES_UNAVAILABLE_MESSAGE = "Updates are not available in this build";

// {"message": ..., "status": "error"}
support::Json updates_unavailable_result();

// Sends `updater:result` with that record to the main page. Any thread.
void check_updates_unavailable(const framework::AppHandle& app);

}  // namespace kestrelvane::menu
