#pragma once

// The setup hook: runs once on the event loop before any window exists and
// installs everything that needs a running application.

#include <functional>

#include "framework/app_handle.hpp"
#include "framework/menu.hpp"
#include "support/error.hpp"

namespace kestrelvane {

inline constexpr std::string_view STARTUP_LOG_TARGET = "kestrelvane_desktop_lib";

// The steps the hook takes from other parts of the shell; `shell_setup_steps`
// gives the real ones, tests give their own.
struct SetupSteps {
    std::function<support::Result<framework::Menu>(const framework::AppHandle&)> build_app_menu;
    framework::MenuEventHandler on_app_menu_event;
    std::function<support::Result<void>(const framework::AppHandle&)> install_capture_tray;
    std::function<void(const framework::AppHandle&)> register_quick_ask_hotkey;
    std::function<support::Result<void>(const framework::AppHandle&)> create_capture_panel;
    std::function<void(const framework::AppHandle&)> main_window_task;
    std::function<void(const framework::AppHandle&)> silent_update_check;
};

SetupSteps shell_setup_steps();

// In order: window menu (its failure fails the hook), capture tray, quick-ask
// shortcut, capture panel, the capture-event forwarders, the deep-link
// listener, then the main-window task and the update loop on the runtime.
support::Result<void> setup(const framework::AppHandle& app, const SetupSteps& steps);
support::Result<void> setup(const framework::AppHandle& app);

}  // namespace kestrelvane
