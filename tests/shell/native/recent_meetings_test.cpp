// Reading recent meetings, and `submit_recent_meetings` with and without the
// capture tray.

#include <gtest/gtest.h>

#include <string>

#include "shell/dispatch/dispatch_fixture.hpp"
#include "shell/native/recent_meetings.hpp"

namespace kestrelvane::shell::native {
namespace {

using J = support::Json;

// One row for read_recent_meeting: the JSON element, the exact reader message, and the meeting to
// expect when that message is empty.
struct ReadCase {
    const char* name;
    J element;
    std::string error;  // empty: accepted as `expected`
    RecentMeeting expected = {};
};

class ReadMeeting : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadMeeting, AcceptsTheTwoFormsWithTheReadersMessages) {
    auto meeting = read_recent_meeting(GetParam().element);
    // An empty error selects the success branch; otherwise no value may come back, and the message
    // must match exactly.
    if (GetParam().error.empty()) {
        ASSERT_TRUE(meeting.has_value()) << meeting.error().message;
        EXPECT_EQ(*meeting, GetParam().expected);
    } else {
        ASSERT_FALSE(meeting.has_value());
        EXPECT_EQ(meeting.error().message, GetParam().error);
    }
}

// Objects take fields by key and ignore unknown keys, including "ID" in another case; arrays take
// id then title by position. In objects the id is checked first, so a bad or missing id is
// reported even when the title is also wrong. In arrays a wrong element type is reported before a
// short length, as for [1]. Fewer than two elements reports "with 2 elements", and more than two
// reports "fewer elements" even when the third is not a string.
INSTANTIATE_TEST_SUITE_P(
    RecentMeetings, ReadMeeting,
    testing::Values(
        ReadCase{"Object", J{{"id", "a"}, {"title", "b"}}, "", {"a", "b"}},
        ReadCase{"ObjectWithExtraKeys", J{{"title", "b"}, {"id", "a"}, {"ID", 1}, {"when", {1, 2}}}, "", {"a", "b"}},
        ReadCase{"Pair", J::array({"a", "b"}), "", {"a", "b"}},
        ReadCase{"EmptyTexts", J::array({"", ""}), "", {"", ""}},
        ReadCase{"Number", J(3), "invalid type: integer `3`, expected struct RecentMeeting"},
        ReadCase{"Null", J(nullptr), "invalid type: null, expected struct RecentMeeting"},
        ReadCase{"String", J("a"), "invalid type: string \"a\", expected struct RecentMeeting"},
        ReadCase{"NumericId", J{{"id", 5}, {"title", "b"}}, "invalid type: integer `5`, expected a string"},
        ReadCase{"NullTitle", J{{"id", "a"}, {"title", nullptr}}, "invalid type: null, expected a string"},
        ReadCase{"BothWrongReportsId", J{{"id", true}, {"title", 2}}, "invalid type: boolean `true`, expected a string"},
        ReadCase{"WrongTitleWithoutId", J{{"title", 2}}, "invalid type: integer `2`, expected a string"},
        ReadCase{"NoId", J{{"title", "b"}, {"other", 1}}, "missing field `id`"},
        ReadCase{"Empty", J::object(), "missing field `id`"},
        ReadCase{"NoTitle", J{{"id", "a"}}, "missing field `title`"},
        ReadCase{"EmptyArray", J::array(), "invalid length 0, expected struct RecentMeeting with 2 elements"},
        ReadCase{"ArrayFirstNotText", J::array({1}), "invalid type: integer `1`, expected a string"},
        ReadCase{"ArrayOfOne", J::array({"a"}), "invalid length 1, expected struct RecentMeeting with 2 elements"},
        ReadCase{"ArraySecondNotText", J::array({"a", J::object()}), "invalid type: map, expected a string"},
        ReadCase{"ArrayOfThree", J::array({"a", "b", 3}), "invalid length 3, expected fewer elements in array"},
        ReadCase{"ArrayOfFour", J::array({"a", "b", "c", "d"}), "invalid length 4, expected fewer elements in array"}),
    [](const auto& info) { return std::string(info.param.name); });

class SubmitRecentMeetings : public dispatch_test::DispatchTest {
protected:
    // Ids run "id0", "id1", … and titles "title 0", …, so two calls with the same count compare
    // equal, and meetings(5) equals the first five of meetings(7).
    std::vector<RecentMeeting> meetings(int count) {
        std::vector<RecentMeeting> out;
        for (int i = 0; i < count; ++i) out.push_back({"id" + std::to_string(i), "title " + std::to_string(i)});
        return out;
    }
    // Creates the tray under CAPTURE_TRAY_ID; only when that tray exists does
    // submit_recent_meetings call the builder and set a menu.
    void install_tray() {
        auto tray = framework::TrayBuilder(std::string(CAPTURE_TRAY_ID)).build(handle());
        ASSERT_TRUE(tray.has_value()) << tray.error().message;
    }
    // A builder that lists what the list holds, as the tray's would.
    TrayMenuBuilder listing_builder() {
        // Reads the list when called, so the menu mirrors what submit_recent_meetings has already
        // stored. Each entry's id is "tray_recent::" plus the meeting id.
        return [this](const framework::AppHandle&) -> support::Result<framework::Menu> {
            framework::Menu menu;
            for (const auto& meeting : read_recent_meetings(list)) {
                menu.entries.push_back({framework::MenuItem{"tray_recent::" + meeting.id, meeting.title, true, std::nullopt}});
            }
            return menu;
        };
    }
    // Shared by listing_builder and the calls under test; tests poison it to reach the
    // locked-with-error path.
    RecentMeetingsList list;
};

TEST_F(SubmitRecentMeetings, WithoutTrayOnlyReplacesTheList) {
    int builds = 0;
    // This builder counts its calls: without the tray it must never run, yet the list is still
    // replaced with all three meetings.
    auto result = submit_recent_meetings(handle(), list, meetings(3), [&](const framework::AppHandle&) {
        ++builds;
        return support::Result<framework::Menu>(framework::Menu{});
    });
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(read_recent_meetings(list), meetings(3));
    EXPECT_EQ(builds, 0);
}

TEST_F(SubmitRecentMeetings, KeepsTheFirstFiveAndSetsTheNewMenu) {
    install_tray();
    // Of seven meetings only the first five are kept, in order, and the menu gets one entry for
    // each kept meeting.
    ASSERT_TRUE(submit_recent_meetings(handle(), list, meetings(7), listing_builder()).has_value());
    EXPECT_EQ(read_recent_meetings(list), meetings(5));
    auto tray = backend->tray(CAPTURE_TRAY_ID);
    ASSERT_TRUE(tray && tray->menu);
    EXPECT_EQ(tray->menu->entries.size(), 5u);

    // An empty submission empties both the list and the menu instead of leaving the old entries in
    // place.
    ASSERT_TRUE(submit_recent_meetings(handle(), list, {}, listing_builder()).has_value());
    EXPECT_TRUE(read_recent_meetings(list).empty());
    EXPECT_TRUE(backend->tray(CAPTURE_TRAY_ID)->menu->entries.empty());
}

TEST_F(SubmitRecentMeetings, DuplicatesAreKept) {
    // Two meetings with the same id are both stored; entries are not merged by id.
    std::vector<RecentMeeting> twice = {{"same", "a"}, {"same", "b"}};
    ASSERT_TRUE(submit_recent_meetings(handle(), list, twice, listing_builder()).has_value());
    EXPECT_EQ(read_recent_meetings(list), twice);
}

TEST_F(SubmitRecentMeetings, PoisonedListStaysAndIsReadEmpty) {
    ASSERT_TRUE(submit_recent_meetings(handle(), list, meetings(2), listing_builder()).has_value());
    install_tray();
    // Once poisoned, the submit still succeeds but the stored value stays at the first two
    // meetings. Reads return empty, so the menu built from them is empty too.
    list.poison();
    ASSERT_TRUE(submit_recent_meetings(handle(), list, meetings(4), listing_builder()).has_value());
    EXPECT_TRUE(read_recent_meetings(list).empty());
    EXPECT_TRUE(backend->tray(CAPTURE_TRAY_ID)->menu->entries.empty());
    auto guard = list.lock();
    ASSERT_FALSE(guard.has_value());
    EXPECT_EQ(*guard.error().guard, meetings(2));
}

TEST_F(SubmitRecentMeetings, BuildFailureIsAnsweredAfterTheListChanged) {
    install_tray();
    ASSERT_TRUE(submit_recent_meetings(handle(), list, meetings(1), listing_builder()).has_value());
    // The builder fails after the list has been replaced, so the error comes back while the list
    // holds the two new meetings. The menu keeps the one entry from the previous call.
    auto result = submit_recent_meetings(handle(), list, meetings(2), [](const framework::AppHandle&) {
        return support::Result<framework::Menu>(support::fail("menu item id taken"));
    });
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "menu item id taken");
    EXPECT_EQ(read_recent_meetings(list), meetings(2));
    EXPECT_EQ(backend->tray(CAPTURE_TRAY_ID)->menu->entries.size(), 1u);
}

TEST_F(SubmitRecentMeetings, SetMenuFailureIsAnswered) {
    install_tray();
    // When set_tray_menu fails, the backend's message is returned unchanged, and the list has
    // already been updated to the new meeting.
    backend->fail("set_tray_menu", "tray host went away");
    auto result = submit_recent_meetings(handle(), list, meetings(1), listing_builder());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "tray host went away");
    EXPECT_EQ(read_recent_meetings(list), meetings(1));
}

TEST_F(SubmitRecentMeetings, OnlyTheExactTrayIdCounts) {
    // A tray under an id that is not CAPTURE_TRAY_ID does not count as the capture tray, so the
    // builder is never called.
    auto other = framework::TrayBuilder("KV-capture-tray").build(handle());
    ASSERT_TRUE(other.has_value());
    int builds = 0;
    ASSERT_TRUE(submit_recent_meetings(handle(), list, meetings(1), [&](const framework::AppHandle&) {
                    ++builds;
                    return support::Result<framework::Menu>(framework::Menu{});
                }).has_value());
    EXPECT_EQ(builds, 0);
}

// Through the dispatcher: a bad element anywhere fails the whole call and
// changes nothing.
TEST_F(SubmitRecentMeetings, BadSeventhElementChangesNothing) {
    install_tray();
    services.build_tray_menu = listing_builder();
    // Aliasing constructor with an empty owner: the services point at the fixture's list without
    // owning it, so it is not deleted when they are released.
    services.recent_meetings = std::shared_ptr<RecentMeetingsList>(std::shared_ptr<void>(), &list);
    J entries = J::array();
    // Six valid pairs; a seventh pair with one element is appended after the baseline call.
    for (int i = 0; i < 6; ++i) entries.push_back(J::array({"id" + std::to_string(i), "t"}));
    // The baseline call stores a single meeting and a one-entry menu for the failing call to be
    // compared against.
    ASSERT_TRUE(call({"submit_recent_meetings", {{"entries", J::array({J::array({"keep", "me"})})}}}).has_value());
    entries.push_back(J::array({"only one"}));
    auto answer = call({"submit_recent_meetings", {{"entries", entries}}});
    ASSERT_FALSE(answer.has_value());
    // The dispatcher wraps the reader's message with the argument and command names.
    EXPECT_EQ(answer.error(), "invalid args `entries` for command `submit_recent_meetings`: invalid length 1, "
                              "expected struct RecentMeeting with 2 elements");
    // Because one bad element fails the whole call, neither the list nor the menu moves off the
    // baseline.
    EXPECT_EQ(read_recent_meetings(list), (std::vector<RecentMeeting>{{"keep", "me"}}));
    EXPECT_EQ(backend->tray(CAPTURE_TRAY_ID)->menu->entries.size(), 1u);
}

}  // namespace
}  // namespace kestrelvane::shell::native
