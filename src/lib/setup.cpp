/*
 * Runs the start-up hook over a set of step functions that can be swapped. Only the menu's failure
 * fails the hook; tray and capture-panel failures are logged and start-up goes on. Event listeners
 * are attached next, and two background tasks are started last. The form without steps uses
 * shell_setup_steps.
 */
#include "lib/setup.hpp"

#include <fmt/format.h>

#include "framework/deep_link_plugin.hpp"
#include "shell/window/deep_links.hpp"
#include "shell/window/desktop_events.hpp"
#include "support/log.hpp"

namespace kestrelvane {

support::Result<void> setup(const framework::AppHandle& app, const SetupSteps& steps) {
    auto menu = steps.build_app_menu(app);
    if (!menu) return std::unexpected(menu.error());
    // set_menu's own failure is returned as is, so the hook stops before any tray, panel or
    // listener exists.
    if (auto set = app.set_menu(std::move(*menu)); !set) return set;
    app.on_menu_event(steps.on_app_menu_event);

    // A missing tray is only logged; the window-event handler then ends the program once the main
    // window is destroyed.
    if (auto tray = steps.install_capture_tray(app); !tray) {
        support::log::warn(STARTUP_LOG_TARGET, fmt::format("tray install failed: {}", tray.error().message));
    }

    steps.register_quick_ask_hotkey(app);

    if (auto panel = steps.create_capture_panel(app); !panel) {
        support::log::warn(STARTUP_LOG_TARGET, fmt::format("capture panel not created: {}", panel.error().message));
    }

    // One listener per capture event name, each forwarding under that same name.
    for (auto name : shell::window::CAPTURE_EVENTS) {
        app.listen_any(std::string(name), shell::window::forward_capture_event(app, std::string(name)));
    }
    app.listen_any(std::string(framework::kDeepLinkEvent), shell::window::deep_link_listener(app));

    // Each lambda holds the app handle and its own copy of the step function, so it stays valid
    // after `steps` is gone. The main-window task runs as blocking work and the update check as an
    // async task.
    app.spawn_blocking("main_window_task", [app, task = steps.main_window_task] { task(app); });
    app.spawn("silent_update_check", [app, task = steps.silent_update_check] { task(app); });
    return {};
}

support::Result<void> setup(const framework::AppHandle& app) { return setup(app, shell_setup_steps()); }

}  // namespace kestrelvane
