#pragma once

// The program's self-update service for the updater plug-in.

#include <memory>

#include "framework/updater_plugin.hpp"

namespace kestrelvane::updater {

// Over HTTPS with the system's roots and the facility's bounds, for this
// build's target and architecture; the installer receives the program's
// start arguments. Falls back to a service that reports the failure when the HTTP
// client cannot be made.
std::shared_ptr<framework::UpdateService> system_update_service();

}  // namespace kestrelvane::updater
