/*
 * Builds the shell's own manifest with one allow and one deny permission for each of the 18 own
 * commands, and no default group.
 */
#include "config/own_permissions.hpp"

#include "config/manifest_builder.hpp"

namespace kestrelvane::config {

framework::PermissionManifest own_command_manifest() {
    framework::PermissionManifest manifest;
    for (auto command : OWN_COMMANDS) {
        insert_permission(manifest, allow_permission(kebab_case(command), command));
    }
    // The map is keyed by identifier, so two passes give the same manifest as one interleaved
    // pass.
    for (auto command : OWN_COMMANDS) {
        insert_permission(manifest, deny_permission(kebab_case(command), command));
    }
    return manifest;
}

}  // namespace kestrelvane::config
