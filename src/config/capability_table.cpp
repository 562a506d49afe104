/*
 * Resolves which windows and origins may invoke each command. own_command_keys lists the shell's
 * own commands, each with one or more Grant kinds. make_grant turns a kind into a framework
 * CommandGrant, using the compiled hosted-origin pattern. build_capability_table inserts the 17
 * own keys and then the 96 platform keys into one table, stopping at the first failed insert.
 * build_authority then pairs that table with the permission manifests.
 */
#include "config/capability_table.hpp"

#include <array>
#include <string>
#include <utility>

#include "config/own_permissions.hpp"
#include "config/window_records.hpp"

namespace kestrelvane::config {

namespace {

// Granted to the local pages of both windows: the default groups of the nine
// core command groups, plus four window commands outside them.
constexpr std::array<std::string_view, 96> PLATFORM_COMMAND_KEYS = {
    "plugin:app|bundle_type", "plugin:app|framework_version", "plugin:app|identifier",
    "plugin:app|name", "plugin:app|register_listener", "plugin:app|remove_listener",
    "plugin:app|supports_multiple_windows", "plugin:app|version", "plugin:event|emit",
    "plugin:event|emit_to", "plugin:event|listen", "plugin:event|unlisten",
    "plugin:image|from_bytes", "plugin:image|from_path", "plugin:image|new", "plugin:image|rgba",
    "plugin:image|size", "plugin:menu|append", "plugin:menu|create_default", "plugin:menu|get",
    "plugin:menu|insert", "plugin:menu|is_checked", "plugin:menu|is_enabled", "plugin:menu|items",
    "plugin:menu|new", "plugin:menu|popup", "plugin:menu|prepend", "plugin:menu|remove",
    "plugin:menu|remove_at", "plugin:menu|set_accelerator", "plugin:menu|set_as_app_menu",
    "plugin:menu|set_as_help_menu_for_nsapp", "plugin:menu|set_as_window_menu",
    "plugin:menu|set_as_windows_menu_for_nsapp", "plugin:menu|set_checked",
    "plugin:menu|set_enabled", "plugin:menu|set_icon", "plugin:menu|set_text", "plugin:menu|text",
    "plugin:path|basename", "plugin:path|dirname", "plugin:path|extname", "plugin:path|is_absolute",
    "plugin:path|join", "plugin:path|normalize", "plugin:path|resolve",
    "plugin:path|resolve_directory", "plugin:resources|close", "plugin:tray|get_by_id",
    "plugin:tray|new", "plugin:tray|remove_by_id", "plugin:tray|set_icon",
    "plugin:tray|set_icon_as_template", "plugin:tray|set_icon_with_as_template",
    "plugin:tray|set_menu", "plugin:tray|set_show_menu_on_left_click",
    "plugin:tray|set_temp_dir_path", "plugin:tray|set_title", "plugin:tray|set_tooltip",
    "plugin:tray|set_visible", "plugin:webview|get_all_webviews",
    "plugin:webview|internal_toggle_devtools", "plugin:webview|webview_position",
    "plugin:webview|webview_size", "plugin:window|activity_name",
    "plugin:window|available_monitors", "plugin:window|current_monitor",
    "plugin:window|cursor_position", "plugin:window|get_all_windows",
    "plugin:window|inner_position", "plugin:window|inner_size",
    "plugin:window|internal_toggle_maximize", "plugin:window|is_always_on_top",
    "plugin:window|is_closable", "plugin:window|is_decorated", "plugin:window|is_enabled",
    "plugin:window|is_focused", "plugin:window|is_fullscreen", "plugin:window|is_maximizable",
    "plugin:window|is_maximized", "plugin:window|is_minimizable", "plugin:window|is_minimized",
    "plugin:window|is_resizable", "plugin:window|is_visible", "plugin:window|monitor_from_point",
    "plugin:window|outer_position", "plugin:window|outer_size", "plugin:window|primary_monitor",
    "plugin:window|scale_factor", "plugin:window|scene_identifier", "plugin:window|theme",
    "plugin:window|title", "plugin:window|close", "plugin:window|hide", "plugin:window|show",
    "plugin:window|start_dragging",
};

// Each kind fixes two things in make_grant: whether the origin is the local pages or the hosted
// pattern, and which window labels the grant covers.
enum class Grant {
    LocalBoth,   // local pages in capturePanel and main
    LocalMain,   // local pages in main
    RemoteMain,  // the hosted application in main
};

// One own command with the kinds it is granted. Each kind becomes a separate CommandGrant, in the
// listed order.
struct OwnKey {
    std::string_view key;
    std::vector<Grant> grants;
};

// Every own command but install_pending_update, which no page may call.
std::vector<OwnKey> own_command_keys() {
    using enum Grant;
    // Own keys are bare command names, unlike the plugin:<group>|<command> form of the platform
    // keys. capture_panel_stop and retry_connect carry only LocalBoth, so they get no
    // hosted-origin grant at all.
    return {
        {"autostart_get", {LocalMain, RemoteMain}},
        {"autostart_set", {LocalMain, RemoteMain}},
        {"bridge_info", {LocalBoth, LocalMain, RemoteMain}},
        {"capture_panel_stop", {LocalBoth}},
        {"desktop_signin_cancel", {LocalMain, RemoteMain}},
        {"desktop_signin_listen", {LocalMain, RemoteMain}},
        {"desktop_signin_wait", {LocalMain, RemoteMain}},
        {"hide_capture_panel", {LocalBoth, LocalMain, RemoteMain}},
        {"issue_consent_token", {LocalMain, RemoteMain}},
        {"notify_user", {LocalMain, RemoteMain}},
        {"offline_key_destroy", {LocalMain, RemoteMain}},
        {"offline_key_destroy_all", {LocalMain, RemoteMain}},
        {"offline_key_get", {LocalMain, RemoteMain}},
        {"retry_connect", {LocalBoth}},
        {"show_capture_panel", {LocalMain, RemoteMain}},
        {"start_system_capture", {LocalMain, RemoteMain}},
        {"submit_recent_meetings", {LocalMain, RemoteMain}},
    };
}

// LocalBoth yields the capture panel label followed by the main label. LocalMain and RemoteMain
// both yield only the main label.
std::vector<std::string> labels(Grant grant) {
    if (grant == Grant::LocalBoth) {
        return {std::string(CAPTURE_PANEL_LABEL), std::string(MAIN_WINDOW_LABEL)};
    }
    return {std::string(MAIN_WINDOW_LABEL)};
}

// Only RemoteMain grants carry the hosted pattern as their origin. Both local kinds get a
// LocalGrant origin instead.
framework::CommandGrant make_grant(Grant grant, const framework::RemotePattern& hosted) {
    framework::CommandGrant out;
    if (grant == Grant::RemoteMain) {
        out.origin = hosted;
    } else {
        out.origin = framework::LocalGrant{};
    }
    out.window_patterns = labels(grant);
    return out;
}

}  // namespace

support::Result<framework::CapabilityTable> build_capability_table(std::string_view app_origin) {
    auto hosted = framework::RemotePattern::compile(std::string(app_origin) + "/*");
    if (!hosted) return std::unexpected(hosted.error());

    framework::CapabilityTable table;
    // Own commands go in before the platform keys. Any insert failure returns that error, and the
    // partly built table is discarded.
    for (const auto& own : own_command_keys()) {
        std::vector<framework::CommandGrant> grants;
        for (auto grant : own.grants) grants.push_back(make_grant(grant, *hosted));
        if (auto inserted = table.insert(std::string(own.key), std::move(grants)); !inserted) {
            return std::unexpected(inserted.error());
        }
    }
    for (auto key : PLATFORM_COMMAND_KEYS) {
        // Each platform key gets exactly one grant: local pages in both windows, with no
        // hosted-origin grant.
        if (auto inserted = table.insert(std::string(key), {make_grant(Grant::LocalBoth, *hosted)}); !inserted) {
            return std::unexpected(inserted.error());
        }
    }
    return table;
}

framework::CommandAuthority build_authority(std::vector<NamedManifest> manifests,
                                            framework::CapabilityTable table) {
    framework::CommandAuthority authority;
    // insert_or_assign lets a later manifest with a repeated name replace an earlier one. Each
    // name and manifest is moved out of the by-value vector.
    for (auto& [name, manifest] : manifests) {
        authority.manifests.insert_or_assign(std::move(name), std::move(manifest));
    }
    authority.table = std::move(table);
    // The check runs after every insert, so it reflects the final map wherever the own manifest
    // appeared in the input.
    authority.own_manifest_present = authority.manifests.contains(OWN_MANIFEST_NAME);
    return authority;
}

}  // namespace kestrelvane::config
