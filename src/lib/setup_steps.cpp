/*
 * Fills SetupSteps with the shell's real functions from the menu, tray, quick-ask, capture-panel,
 * main-window and updater parts.
 */
#include "lib/setup.hpp"

#include "menu/app_menu.hpp"
#include "menu/app_menu_actions.hpp"
#include "shell/native/quick_ask.hpp"
#include "shell/window/capture_panel.hpp"
#include "shell/window/main_window.hpp"
#include "tray/capture_tray.hpp"
#include "updater/silent_update_check.hpp"

namespace kestrelvane {

SetupSteps shell_setup_steps() {
    // All seven fields are set below, so setup never calls an empty std::function, which would
    // throw bad_function_call.
    SetupSteps steps;
    steps.build_app_menu = menu::build_app_menu;
    steps.on_app_menu_event = [](const framework::AppHandle& app, const framework::MenuEvent& event) {
        menu::on_app_menu_event(app, event);
    };
    steps.install_capture_tray = [](const framework::AppHandle& app) { return tray::install_capture_tray(app); };
    steps.register_quick_ask_hotkey = shell::native::register_quick_ask_hotkey;
    steps.create_capture_panel = shell::window::create_capture_panel;
    steps.main_window_task = [](const framework::AppHandle& app) { shell::window::main_window_task(app); };
    steps.silent_update_check = updater::silent_update_check;
    return steps;
}

}  // namespace kestrelvane
