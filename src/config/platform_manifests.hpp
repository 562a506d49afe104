#pragma once

// The permission manifests of the framework's built-in command groups and of
// the plug-ins that register page commands. They grant nothing by themselves:
// the capability table holds the resolved grants.

#include <string>
#include <utility>
#include <vector>

#include "framework/acl.hpp"

namespace kestrelvane::config {

using NamedManifest = std::pair<std::string, framework::PermissionManifest>;

// `core` and the nine `core:*` command groups.
std::vector<NamedManifest> core_manifests();

// autostart, deep-link, dialog, global-shortcut, log, notification, opener, updater.
std::vector<NamedManifest> plugin_manifests();

// All 18, core first.
std::vector<NamedManifest> platform_manifests();

}  // namespace kestrelvane::config
