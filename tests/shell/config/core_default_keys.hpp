#pragma once

// The capability keys of the commands that the default group of `core`
// stands for, resolved from the manifests: "core:window" + "close" ->
// "plugin:window|close".

#include <map>
#include <set>
#include <string>

#include "config/platform_manifests.hpp"

namespace kestrelvane::config::test_data {

inline std::set<std::string> core_default_keys() {
    std::map<std::string, framework::PermissionManifest> manifests;
    for (auto& [name, manifest] : core_manifests()) manifests.emplace(name, std::move(manifest));
    const std::string suffix = ":default";
    std::set<std::string> keys;
    for (const auto& group : manifests.at("core").default_group->permissions) {
        const std::string manifest_name = group.substr(0, group.size() - suffix.size());
        const auto& manifest = manifests.at(manifest_name);
        const std::string plugin = manifest_name.substr(std::string("core:").size());
        for (const auto& member : manifest.default_group->permissions) {
            for (const auto& command : manifest.permissions.at(member).commands_allowed) {
                keys.insert("plugin:" + plugin + "|" + command);
            }
        }
    }
    return keys;
}

// The platform keys the local pages of both windows may invoke.
inline std::set<std::string> granted_platform_keys() {
    auto keys = core_default_keys();
    keys.insert({"plugin:window|close", "plugin:window|hide", "plugin:window|show", "plugin:window|start_dragging"});
    return keys;
}

}  // namespace kestrelvane::config::test_data
