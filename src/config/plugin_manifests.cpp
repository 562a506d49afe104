/*
 * Assembles the plug-in permission manifests in a fixed order and appends them after the core
 * ones. Most come from standard_manifest. Dialog and opener are built by hand because the naming
 * rule cannot express them: several suffixes name one command, and one permission carries only a
 * scope.
 */
#include "config/platform_manifests.hpp"

#include "config/manifest_builder.hpp"

namespace kestrelvane::config {

std::vector<NamedManifest> plugin_manifests() {
    std::vector<NamedManifest> manifests;
    // Default members must be identifiers the naming rule produces; here each allow- entry matches
    // a listed command.
    manifests.emplace_back("autostart", standard_manifest(
        {
            "enable", "disable", "is_enabled",
        },
        {
            "allow-enable", "allow-disable", "allow-is-enabled",
        }));
    // Only allow-get-current joins the default group; is_registered, register and unregister stay
    // out of it.
    manifests.emplace_back("deep-link", standard_manifest(
        {
            "get_current", "is_registered", "register", "unregister",
        },
        {
            "allow-get-current",
        }));

    // Ask, confirm and message all name the one command `message`.
    framework::PermissionManifest dialog;
    // Yields allow-ask, allow-confirm and allow-message, plus their deny twins, each listing the
    // command "message".
    for (auto suffix : {"ask", "confirm", "message"}) {
        insert_permission(dialog, allow_permission(suffix, "message"));
        insert_permission(dialog, deny_permission(suffix, "message"));
    }
    add_command_permissions(dialog, {"open", "save"});
    // Members keep this order, not sorted order; allow-ask and allow-confirm are left out of the
    // default group.
    dialog.default_group = default_group({"allow-message", "allow-save", "allow-open"});
    manifests.emplace_back("dialog", std::move(dialog));

    // An empty member list still gives the manifest a default group, just one with no members.
    manifests.emplace_back("global-shortcut", standard_manifest(
        {
            "is_registered", "register", "register_all", "unregister", "unregister_all",
        },
        {}));  // no members
    manifests.emplace_back("log", standard_manifest(
        {
            "log",
        },
        {
            "allow-log",
        }));
    // Seventeen commands, each with its allow- permission listed in the default group.
    manifests.emplace_back("notification", standard_manifest(
        {
            "is_permission_granted", "request_permission", "notify", "register_action_types",
            "register_listener", "remove_listener", "cancel", "get_pending", "remove_active",
            "get_active", "check_permissions", "show", "batch", "list_channels", "delete_channel",
            "create_channel", "permission_state",
        },
        {
            "allow-is-permission-granted", "allow-request-permission", "allow-notify",
            "allow-register-action-types", "allow-register-listener", "allow-remove-listener",
            "allow-cancel", "allow-get-pending", "allow-remove-active", "allow-get-active",
            "allow-check-permissions", "allow-show", "allow-batch", "allow-list-channels",
            "allow-delete-channel", "allow-create-channel", "allow-permission-state",
        }));

    // `allow-default-urls` names no command and carries only its scope.
    framework::PermissionManifest opener;
    add_command_permissions(opener, {"open_url", "reveal_item_in_dir", "open_path"});
    framework::CommandPermission default_urls;
    default_urls.permission_id = "allow-default-urls";
    // Each scope entry is a JSON object with a single "url" glob; the four cover mailto, tel, http
    // and https links.
    default_urls.scope_allow = std::vector<nlohmann::json>{
        {{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}}, {{"url", "https://*"}},
    };
    insert_permission(opener, std::move(default_urls));
    // open_path is left out of the default group, while allow-default-urls is in it.
    opener.default_group = default_group({"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"});
    manifests.emplace_back("opener", std::move(opener));

    manifests.emplace_back("updater", standard_manifest(
        {
            "check", "download", "install", "download_and_install",
        },
        {
            "allow-check", "allow-download", "allow-install", "allow-download-and-install",
        }));

    return manifests;
}

std::vector<NamedManifest> platform_manifests() {
    auto manifests = core_manifests();
    // Moves each plug-in manifest onto the end of the core list, so core names come first. The
    // temporary returned by plugin_manifests lives until the loop ends.
    for (auto& manifest : plugin_manifests()) manifests.push_back(std::move(manifest));
    return manifests;
}

}  // namespace kestrelvane::config
