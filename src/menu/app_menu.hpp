#pragma once

// The window menu: the application submenu, then File, Edit, View and Help,
// built once at start-up through the framework's fallible menu creation.

#include <array>
#include <optional>
#include <string_view>

#include "framework/app_handle.hpp"
#include "framework/menu.hpp"
#include "support/error.hpp"

namespace kestrelvane::menu {

inline constexpr std::string_view LOG_TARGET = "kestrelvane_desktop_lib::menu";

// Fixed, not the configured product name.
inline constexpr std::string_view APP_SUBMENU_TITLE = "Kestrelvane";

// The program's own items; the standard items carry none of these.
enum class AppMenuItemId {
    Preferences,
    NewAsk,
    Reload,
    NavBack,
    NavForward,
    Documentation,
    CheckUpdates,
    ReleaseNotes,
    StatusPage,
};

inline constexpr std::array<AppMenuItemId, 9> APP_MENU_ITEM_IDS = {
    AppMenuItemId::Preferences,   AppMenuItemId::NewAsk,       AppMenuItemId::Reload,
    AppMenuItemId::NavBack,       AppMenuItemId::NavForward,   AppMenuItemId::Documentation,
    AppMenuItemId::CheckUpdates,  AppMenuItemId::ReleaseNotes, AppMenuItemId::StatusPage,
};

// "preferences", "new_ask", ...
std::string_view item_id_text(AppMenuItemId id);
// Whole, byte-for-byte match; nothing for any other text.
std::optional<AppMenuItemId> parse_item_id(std::string_view text);

// The finished menu bar, or the framework's error from the first element
// that could not be made. A separator that cannot be made fails its
// submenu's finishing step. Installs nothing and logs nothing.
// Event-loop thread.
support::Result<framework::Menu> build_app_menu(const framework::AppHandle& app);

}  // namespace kestrelvane::menu
