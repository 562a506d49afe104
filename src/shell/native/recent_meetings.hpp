#pragma once

// The recent meetings the page submits for the capture tray's menu, and
// the page command `submit_recent_meetings`.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/app_handle.hpp"
#include "framework/menu.hpp"
#include "support/error.hpp"
#include "support/json.hpp"
#include "support/poison_lock.hpp"

namespace kestrelvane::shell::native {

inline constexpr std::size_t RECENT_MEETINGS_MAX = 5;
inline constexpr std::string_view CAPTURE_TRAY_ID = "kv-capture-tray";

// One meeting as the page described it; neither field is checked.
struct RecentMeeting {
    std::string id;
    std::string title;

    friend bool operator==(const RecentMeeting&, const RecentMeeting&) = default;
};

// `RECENT_MEETINGS`: the latest submission's first five entries.
using RecentMeetingsList = support::PoisonLock<std::vector<RecentMeeting>>;

// The process's list, created empty on first use (which concurrent first
// users wait for).
RecentMeetingsList& recent_meetings();

// A copy of the list; empty when its lock is poisoned.
std::vector<RecentMeeting> read_recent_meetings(RecentMeetingsList& list);

// Reads one element of `entries`: an object with string "id" and "title"
// (other keys ignored), or an array of exactly two strings. The error text
// is the reader's message for the element.
support::Result<RecentMeeting> read_recent_meeting(const support::Json& value);

// Builds the capture tray's complete menu from the application.
using TrayMenuBuilder = std::function<support::Result<framework::Menu>(const framework::AppHandle& app)>;

// Keeps the first five entries in `list` (a poisoned list is left as it
// is), then, when the tray `kv-capture-tray` exists, sets a freshly built
// menu on it. Answers the build's or the set's error text.
support::Result<void> submit_recent_meetings(const framework::AppHandle& app, RecentMeetingsList& list,
                                             std::vector<RecentMeeting> entries,
                                             const TrayMenuBuilder& build_tray_menu);

}  // namespace kestrelvane::shell::native
