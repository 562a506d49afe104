/*
 * Builds permission manifests by the allow/deny naming rule. Each command name is turned to kebab
 * case and wrapped in one allow and one deny permission, which go into the manifest's map keyed by
 * identifier. standard_manifest then adds the "default" group. Manifests that need other shapes,
 * such as extra suffixes or scope-only entries, call the smaller helpers directly.
 */
#include "config/manifest_builder.hpp"

#include <algorithm>

namespace kestrelvane::config {

// For example "is_enabled" becomes "is-enabled"; only underscores change, so case and every other
// character pass through.
std::string kebab_case(std::string_view command) {
    std::string kebab(command);
    std::ranges::replace(kebab, '_', '-');
    return kebab;
}

framework::CommandPermission allow_permission(std::string_view suffix, std::string_view command) {
    framework::CommandPermission permission;
    // The suffix is used as given, while the command goes unchanged into the allowed list:
    // "allow-is-enabled" allows "is_enabled".
    permission.permission_id = "allow-" + std::string(suffix);
    permission.commands_allowed.emplace_back(command);
    return permission;
}

framework::CommandPermission deny_permission(std::string_view suffix, std::string_view command) {
    framework::CommandPermission permission;
    permission.permission_id = "deny-" + std::string(suffix);
    permission.commands_denied.emplace_back(command);
    return permission;
}

void insert_permission(framework::PermissionManifest& manifest, framework::CommandPermission permission) {
    // Copied out first so the map key does not depend on the permission object that is moved into
    // the map in the same call.
    auto id = permission.permission_id;
    manifest.permissions.insert_or_assign(std::move(id), std::move(permission));
}

void add_command_permissions(framework::PermissionManifest& manifest,
                             std::initializer_list<std::string_view> commands) {
    for (auto command : commands) {
        insert_permission(manifest, allow_permission(kebab_case(command), command));
        insert_permission(manifest, deny_permission(kebab_case(command), command));
    }
}

framework::PermissionGroup default_group(std::initializer_list<std::string_view> members) {
    framework::PermissionGroup group;
    group.identifier = "default";
    group.description = std::string();
    // Members keep the given order, and duplicates are kept.
    group.permissions.assign(members.begin(), members.end());
    return group;
}

framework::PermissionManifest standard_manifest(std::initializer_list<std::string_view> commands,
                                                std::initializer_list<std::string_view> default_members) {
    framework::PermissionManifest manifest;
    add_command_permissions(manifest, commands);
    manifest.default_group = default_group(default_members);
    return manifest;
}

}  // namespace kestrelvane::config
