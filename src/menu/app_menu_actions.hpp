#pragma once

// What the window menu's own items do when chosen.

#include <functional>
#include <string_view>

#include "framework/app_handle.hpp"
#include "framework/menu.hpp"

namespace kestrelvane::menu {

inline constexpr std::string_view RELOAD_SCRIPT = "location.reload()";
inline constexpr std::string_view BACK_SCRIPT = "history.back()";
inline constexpr std::string_view FORWARD_SCRIPT = "history.forward()";
inline constexpr std::string_view PREFERENCES_PATH = "/settings";
inline constexpr std::string_view UPDATER_CHECKING_EVENT = "updater:checking";

// The check on request, run on a thread for blocking work; it answers the
// page with one `updater:result`.
using UpdateCheckTask = std::function<void(const framework::AppHandle& app)>;

// The application's menu-event handler: acts on the nine own item ids and
// logs every other id at Debug. Event-loop thread; never fails.
void on_app_menu_event(const framework::AppHandle& app, const framework::MenuEvent& event);
// The same with the check on request given.
void on_app_menu_event_with(const framework::AppHandle& app, const framework::MenuEvent& event,
                            const UpdateCheckTask& check_for_updates);

// Hands the address to the default browser; a failure is logged at Warn.
void open_help_url(const framework::AppHandle& app, std::string_view url);

}  // namespace kestrelvane::menu
