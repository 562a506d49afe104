/*
 * Holds the page's recent meetings behind a poisonable lock and rebuilds the capture tray's menu
 * after each submission. read_recent_meeting accepts a meeting either as an object keyed by id and
 * title or as a two-string array. Its error texts come from invalid_type_text and invalid_length.
 * submit_recent_meetings truncates the entries, stores them under the lock, then asks the caller's
 * builder for a new menu; read_recent_meetings returns a copy for readers.
 */
#include "shell/native/recent_meetings.hpp"

#include <fmt/format.h>

#include "shell/native/json_value_text.hpp"

namespace kestrelvane::shell::native {
namespace {

constexpr std::string_view kExpectedMeeting = "struct RecentMeeting";
constexpr std::string_view kExpectedTwo = "struct RecentMeeting with 2 elements";

support::Error invalid_length(std::size_t found, std::string_view expected) {
    return support::Error{fmt::format("invalid length {}, expected {}", found, expected)};
}

support::Result<std::string> read_text(const support::Json& value) {
    if (!value.is_string()) return support::fail(invalid_type_text(value, "a string"));
    return value.get<std::string>();
}

support::Result<RecentMeeting> read_object(const support::Json& object) {
    std::optional<std::string> id;
    std::optional<std::string> title;
    // Members come in key order, so "id" is looked at before "title".
    for (const auto& [key, value] : object.items()) {
        // Keys other than id and title are skipped without looking at their values; a non-string
        // id or title fails at once with the reader's type message.
        if (key != "id" && key != "title") continue;
        auto text = read_text(value);
        if (!text) return std::unexpected(text.error());
        (key == "id" ? id : title) = std::move(*text);
    }
    if (!id) return support::fail("missing field `id`");
    if (!title) return support::fail("missing field `title`");
    return RecentMeeting{std::move(*id), std::move(*title)};
}

support::Result<RecentMeeting> read_pair(const support::Json& array) {
    // Length checks interleave with reads, so ["a"] reports "invalid length 1, expected struct
    // RecentMeeting with 2 elements", but [5] reports the first element's type before any length.
    if (array.empty()) return std::unexpected(invalid_length(0, kExpectedTwo));
    auto id = read_text(array[0]);
    if (!id) return std::unexpected(id.error());
    if (array.size() < 2) return std::unexpected(invalid_length(1, kExpectedTwo));
    auto title = read_text(array[1]);
    if (!title) return std::unexpected(title.error());
    // A third element is only reported after both strings were read; ["a","b","c"] gives "invalid
    // length 3, expected fewer elements in array".
    if (array.size() > 2) return std::unexpected(invalid_length(array.size(), "fewer elements in array"));
    return RecentMeeting{std::move(*id), std::move(*title)};
}

}  // namespace

RecentMeetingsList& recent_meetings() {
    static RecentMeetingsList list;
    return list;
}

std::vector<RecentMeeting> read_recent_meetings(RecentMeetingsList& list) {
    auto guard = list.lock();
    if (!guard) return {};
    return **guard;
}

support::Result<RecentMeeting> read_recent_meeting(const support::Json& value) {
    if (value.is_object()) return read_object(value);
    if (value.is_array()) return read_pair(value);
    return support::fail(invalid_type_text(value, kExpectedMeeting));
}

support::Result<void> submit_recent_meetings(const framework::AppHandle& app, RecentMeetingsList& list,
                                             std::vector<RecentMeeting> entries,
                                             const TrayMenuBuilder& build_tray_menu) {
    // Entries beyond the limit are dropped, so seven submitted entries leave the first five.
    if (entries.size() > RECENT_MEETINGS_MAX) entries.resize(RECENT_MEETINGS_MAX);
    {
        // A poisoned list stays as it was; that is no error.
        auto guard = list.lock();
        if (guard) **guard = std::move(entries);
    }
    auto tray = app.tray_by_id(CAPTURE_TRAY_ID);
    // Without the tray the call succeeds once the list is stored; the menu is only rebuilt when
    // the tray exists.
    if (!tray) return {};
    auto menu = build_tray_menu(app);
    if (!menu) return std::unexpected(menu.error());
    return tray->set_menu(std::move(*menu));
}

}  // namespace kestrelvane::shell::native
