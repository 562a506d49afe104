#pragma once

// The capture tray's menu, rebuilt whole from the recent meetings each time.

#include <cstddef>
#include <string>
#include <string_view>

#include "framework/app_handle.hpp"
#include "framework/menu.hpp"
#include "shell/native/recent_meetings.hpp"
#include "support/error.hpp"

namespace kestrelvane::tray {

inline constexpr std::string_view LOG_TARGET = "kestrelvane_desktop_lib::tray";

inline constexpr std::string_view TRAY_ID = shell::native::CAPTURE_TRAY_ID;

// `TrayItemId`: the whole contract between the menu and its handler.
inline constexpr std::string_view TRAY_SHOW_HIDE = "tray_show_hide";
inline constexpr std::string_view TRAY_START_CAPTURE = "tray_start_capture";
inline constexpr std::string_view TRAY_VOICE_NOTE = "tray_voice_note";
inline constexpr std::string_view TRAY_RECENT_PREFIX = "tray_recent::";
inline constexpr std::string_view TRAY_RECENT_EMPTY = "tray_recent_empty";
inline constexpr std::string_view TRAY_SETTINGS = "tray_settings";
inline constexpr std::string_view TRAY_QUIT = "tray_quit";

inline constexpr std::size_t RECENT_TITLE_MAX_BYTES = 40;

// The title when it fits in 40 bytes; otherwise its longest prefix of at
// most 39 bytes that ends on a character boundary, then "…".
std::string recent_meeting_label(std::string_view title);

// The menu from a copy of the process's recent meetings (a poisoned list
// reads as empty), or the framework's error from the first element that
// could not be made. Sets nothing on any icon. Event-loop thread.
support::Result<framework::Menu> build_tray_menu(const framework::AppHandle& app);
// The same from the given list.
support::Result<framework::Menu> build_tray_menu_from(const framework::AppHandle& app,
                                                      shell::native::RecentMeetingsList& meetings);

}  // namespace kestrelvane::tray
