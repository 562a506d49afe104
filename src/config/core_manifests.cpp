/*
 * Describes the permission manifests of the framework's nine core command groups. A manifest named
 * core carries no permissions, only a default group joining the nine groups' default sets. Each
 * group manifest is built by standard_manifest from two lists: the group's command names, and a
 * list of allow- names. Every allow- name is a command from the first list, with dashes for
 * underscores. The commands named that way are the ones build_capability_table lists as
 * plugin:<group>|<command>. Commands left out of the allow- lists have no key there, except four
 * window commands.
 */
#include "config/platform_manifests.hpp"

#include "config/manifest_builder.hpp"

namespace kestrelvane::config {

std::vector<NamedManifest> core_manifests() {
    // The list is core first, then the groups in alphabetical order. build_authority looks
    // manifests up by name, so only a repeated name would make the order matter.
    std::vector<NamedManifest> manifests;

    // `core` holds no permission; its default group joins the nine below.
    framework::PermissionManifest core;
    // There is one core:<group>:default entry for each of the nine group manifests emplaced after
    // it.
    core.default_group = default_group({
        "core:path:default", "core:event:default", "core:window:default", "core:webview:default",
        "core:app:default", "core:image:default", "core:resources:default", "core:menu:default",
        "core:tray:default",
    });
    manifests.emplace_back("core", std::move(core));

    // Only the first eight app commands have allow- names. app_hide, app_show, exit and the other
    // five in the second half get no capability key.
    manifests.emplace_back("core:app", standard_manifest(
        {
            "version", "name", "framework_version", "identifier", "bundle_type",
            "register_listener", "remove_listener", "supports_multiple_windows", "app_hide",
            "app_show", "default_window_icon", "exit", "fetch_data_store_identifiers",
            "remove_data_store", "set_app_theme", "set_dock_visibility",
        },
        {
            "allow-version", "allow-name", "allow-framework-version", "allow-identifier",
            "allow-bundle-type", "allow-register-listener", "allow-remove-listener",
            "allow-supports-multiple-windows",
        }));
    // All four event commands have allow- names, so the whole group is covered.
    manifests.emplace_back("core:event", standard_manifest(
        {
            "listen", "unlisten", "emit", "emit_to",
        },
        {
            "allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to",
        }));
    // Each of the five image commands, from_path included, has its allow- name.
    manifests.emplace_back("core:image", standard_manifest(
        {
            "new", "from_bytes", "from_path", "rgba", "size",
        },
        {
            "allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba", "allow-size",
        }));
    // All 22 menu commands have allow- names, including the two nsapp ones.
    manifests.emplace_back("core:menu", standard_manifest(
        {
            "new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup",
            "create_default", "set_as_app_menu", "set_as_window_menu", "text", "set_text",
            "is_enabled", "set_enabled", "set_accelerator", "set_as_windows_menu_for_nsapp",
            "set_as_help_menu_for_nsapp", "is_checked", "set_checked", "set_icon",
        },
        {
            "allow-new", "allow-append", "allow-prepend", "allow-insert", "allow-remove",
            "allow-remove-at", "allow-items", "allow-get", "allow-popup", "allow-create-default",
            "allow-set-as-app-menu", "allow-set-as-window-menu", "allow-text", "allow-set-text",
            "allow-is-enabled", "allow-set-enabled", "allow-set-accelerator",
            "allow-set-as-windows-menu-for-nsapp", "allow-set-as-help-menu-for-nsapp",
            "allow-is-checked", "allow-set-checked", "allow-set-icon",
        }));
    // All eight path commands are covered.
    manifests.emplace_back("core:path", standard_manifest(
        {
            "resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename",
            "is_absolute",
        },
        {
            "allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join",
            "allow-dirname", "allow-extname", "allow-basename", "allow-is-absolute",
        }));
    // The only command, close, has its allow- name.
    manifests.emplace_back("core:resources", standard_manifest(
        {
            "close",
        },
        {
            "allow-close",
        }));
    // All twelve tray commands have allow- names.
    manifests.emplace_back("core:tray", standard_manifest(
        {
            "new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip",
            "set_title", "set_visible", "set_temp_dir_path", "set_icon_as_template",
            "set_icon_with_as_template", "set_show_menu_on_left_click",
        },
        {
            "allow-new", "allow-get-by-id", "allow-remove-by-id", "allow-set-icon",
            "allow-set-menu", "allow-set-tooltip", "allow-set-title", "allow-set-visible",
            "allow-set-temp-dir-path", "allow-set-icon-as-template",
            "allow-set-icon-with-as-template", "allow-set-show-menu-on-left-click",
        }));
    // Only four of the eighteen webview commands have allow- names: the three reads and the
    // devtools toggle. Creating, moving, zooming or closing a webview has no capability key.
    manifests.emplace_back("core:webview", standard_manifest(
        {
            "clear_all_browsing_data", "create_webview", "create_webview_window",
            "get_all_webviews", "internal_toggle_devtools", "print", "reparent",
            "set_webview_auto_resize", "set_webview_background_color", "set_webview_focus",
            "set_webview_position", "set_webview_size", "set_webview_zoom", "webview_close",
            "webview_hide", "webview_position", "webview_show", "webview_size",
        },
        {
            "allow-get-all-webviews", "allow-webview-position", "allow-webview-size",
            "allow-internal-toggle-devtools",
        }));
    // Twenty-eight window commands have allow- names, mostly queries plus
    // internal_toggle_maximize. build_capability_table adds close, hide, show and start_dragging
    // on top of these, while setters such as set_size and maximize have no key.
    manifests.emplace_back("core:window", standard_manifest(
        {
            "activity_name", "available_monitors", "center", "close", "create", "current_monitor",
            "cursor_position", "destroy", "get_all_windows", "hide", "inner_position",
            "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable",
            "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable",
            "is_maximized", "is_minimizable", "is_minimized", "is_resizable", "is_visible",
            "maximize", "minimize", "monitor_from_point", "outer_position", "outer_size",
            "primary_monitor", "request_user_attention", "scale_factor", "scene_identifier",
            "set_always_on_bottom", "set_always_on_top", "set_background_color",
            "set_badge_count", "set_badge_label", "set_closable", "set_content_protected",
            "set_cursor_grab", "set_cursor_icon", "set_cursor_position", "set_cursor_visible",
            "set_decorations", "set_effects", "set_enabled", "set_focus", "set_focusable",
            "set_fullscreen", "set_fullscreen_on_monitor", "set_icon", "set_ignore_cursor_events",
            "set_max_size", "set_maximizable", "set_min_size", "set_minimizable",
            "set_overlay_icon", "set_position", "set_progress_bar", "set_resizable", "set_shadow",
            "set_simple_fullscreen", "set_size", "set_size_constraints", "set_skip_taskbar",
            "set_theme", "set_title", "set_title_bar_style", "set_visible_on_all_workspaces",
            "show", "start_dragging", "start_resize_dragging", "theme", "title",
            "toggle_maximize", "unmaximize", "unminimize",
        },
        {
            "allow-get-all-windows", "allow-scale-factor", "allow-inner-position",
            "allow-outer-position", "allow-inner-size", "allow-outer-size", "allow-is-fullscreen",
            "allow-is-minimized", "allow-is-maximized", "allow-is-focused", "allow-is-decorated",
            "allow-is-resizable", "allow-is-maximizable", "allow-is-minimizable",
            "allow-is-closable", "allow-is-visible", "allow-is-enabled", "allow-title",
            "allow-current-monitor", "allow-primary-monitor", "allow-monitor-from-point",
            "allow-available-monitors", "allow-cursor-position", "allow-theme",
            "allow-is-always-on-top", "allow-activity-name", "allow-scene-identifier",
            "allow-internal-toggle-maximize",
        }));

    // Ten manifests in all: core plus the nine groups.
    return manifests;
}

}  // namespace kestrelvane::config
