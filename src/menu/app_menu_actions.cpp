/*
 * Carries out the window menu's own items. The event's text id is parsed back into an own item id
 * and switched on; any id that does not parse is only logged at Debug. Reload, Back and Forward
 * run scripts in the main window, and Preferences opens an in-app path. The three help items open
 * external addresses through the opener plug-in. Check for updates sends the checking event, then
 * spawns the check as blocking work.
 */
#include "menu/app_menu_actions.hpp"

#include <string>

#include <fmt/format.h>

#include "config/build_settings.hpp"
#include "framework/service_plugins.hpp"
#include "menu/app_menu.hpp"
#include "shell/native/quick_ask.hpp"
#include "shell/window/desktop_events.hpp"
#include "shell/window/in_app.hpp"
#include "support/log.hpp"
#include "updater/check_on_request.hpp"

namespace kestrelvane::menu {

void on_app_menu_event(const framework::AppHandle& app, const framework::MenuEvent& event) {
    // The real check is wrapped in a lambda, so on_app_menu_event_with can be given another task.
    on_app_menu_event_with(app, event, [](const framework::AppHandle& handle) { updater::check_for_updates_task(handle); });
}

void on_app_menu_event_with(const framework::AppHandle& app, const framework::MenuEvent& event,
                            const UpdateCheckTask& check_for_updates) {
    auto id = parse_item_id(event.id);
    // Ids of the predefined items, or of any other menu, end up here and are only logged.
    if (!id) {
        support::log::debug(LOG_TARGET, fmt::format("unhandled menu item {}", event.id));
        return;
    }
    // Each case returns, and all nine ids are handled.
    switch (*id) {
        case AppMenuItemId::Reload: shell::window::eval_in_main(app, std::string(RELOAD_SCRIPT)); return;
        case AppMenuItemId::NavBack: shell::window::eval_in_main(app, std::string(BACK_SCRIPT)); return;
        case AppMenuItemId::NavForward: shell::window::eval_in_main(app, std::string(FORWARD_SCRIPT)); return;
        case AppMenuItemId::NewAsk: shell::native::open_new_chat(app); return;
        case AppMenuItemId::Preferences: shell::window::open_in_app_path(app, PREFERENCES_PATH); return;
        case AppMenuItemId::Documentation: open_help_url(app, config::DOCS_SITE_URL); return;
        case AppMenuItemId::StatusPage: open_help_url(app, config::STATUS_SITE_URL); return;
        case AppMenuItemId::ReleaseNotes: open_help_url(app, config::RELEASES_PAGE_URL); return;
        case AppMenuItemId::CheckUpdates:
            // The checking event goes out before the task is spawned, so the page hears "checking"
            // before any result event.
            shell::window::emit_desktop_event(app, UPDATER_CHECKING_EVENT, nullptr);
            // Not awaited: the task answers the page with its own event.
            app.spawn_blocking("check_for_updates", [app, check_for_updates] { check_for_updates(app); });
            return;
    }
}

void open_help_url(const framework::AppHandle& app, std::string_view url) {
    const std::string address(url);
    auto opener = app.plugin<framework::OpenerPlugin>();
    // Starts as a failure, so a missing plug-in and a failed open both reach the same Warn line.
    // For example, with no opener plug-in this logs "could not open <address>: the opener is not
    // available".
    support::Result<void> opened = support::fail("the opener is not available");
    if (opener) opened = opener->open_url(address);
    if (!opened) support::log::warn(LOG_TARGET, fmt::format("could not open {}: {}", address, opened.error().message));
}

}  // namespace kestrelvane::menu
