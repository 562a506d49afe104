#pragma once

// What the capture tray does: its menu items and a left click on its icon.

#include <string>
#include <string_view>

#include "framework/app_handle.hpp"
#include "framework/menu.hpp"
#include "framework/tray.hpp"

namespace kestrelvane::tray {

inline constexpr std::string_view CAPTURE_START_EVENT = "capture:start";
inline constexpr std::string_view CAPTURE_VOICE_NOTE_EVENT = "capture:voice-note";
inline constexpr std::string_view CAPTURE_SETTINGS_OPEN_EVENT = "capture:settings:open";
inline constexpr std::string_view CAPTURE_RECENT_OPEN_EVENT = "capture:recent:open";

// The tray's menu-event handler: acts on the tray ids and logs every other
// id at Debug. Event-loop thread.
void on_tray_menu_event(const framework::AppHandle& app, const framework::MenuEvent& event);

// Toggles the capture panel when the left button is released over the icon;
// ignores every other pointer event. Event-loop thread.
void toggle_on_tray_click(const framework::AppHandle& app, const framework::TrayIconEvent& event);

// The meeting id of a recent-meeting item: every leading "tray_recent::"
// removed.
std::string meeting_id_of(std::string_view item_id);

}  // namespace kestrelvane::tray
