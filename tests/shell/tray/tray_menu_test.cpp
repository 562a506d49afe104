// The capture tray's menu: its entries, the recent meetings and their
// labels, and its failure rule.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "shell/menu/menu_shell.hpp"
#include "tray/tray_menu.hpp"

namespace {

namespace tray = kestrelvane::tray;
using framework::MenuEntry;
using framework::MenuItem;
using kestrelvane::shell::native::RecentMeeting;
using kestrelvane::shell::native::RecentMeetingsList;
using menutest::MenuShell;

// Concatenates piece the given number of times; zero times gives an empty string.
std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

struct LabelCase {
    std::string name;
    std::string title;
    std::string label;
};

class RecentLabel : public testing::TestWithParam<LabelCase> {};

// Titles of up to 40 bytes are kept whole. A longer title keeps the longest prefix of whole
// characters that fits in 39 bytes, plus the 3-byte ellipsis, so a label is never longer than 42
// bytes.
TEST_P(RecentLabel, KeepsFortyBytesOrCutsAtACharacterBoundary) {
    const auto label = tray::recent_meeting_label(GetParam().title);
    EXPECT_EQ(label, GetParam().label);
    EXPECT_LE(label.size(), 42u);
}

const std::string kEllipsis = "\u2026";
const std::string kThreeByte = "\u20ac";  // euro sign
const std::string kTwoByte = "\u00e9";    // e with acute accent

// Traced examples: 41 ASCII bytes give 39 plus the ellipsis, 42 bytes. 38 c followed by a 2-byte
// character would cut that character at byte 39, so only the 38 c are kept. 14 three-byte
// characters are 42 bytes, and 13 of them fill exactly 39. 21 two-byte characters keep 19, which
// is 38 bytes.
INSTANTIATE_TEST_SUITE_P(
    Titles, RecentLabel,
    testing::Values(LabelCase{"Empty", "", ""}, LabelCase{"Short", "Weekly sync", "Weekly sync"},
                    LabelCase{"FortyAscii", repeat("a", 40), repeat("a", 40)},
                    LabelCase{"FortyOneAscii", repeat("a", 41), repeat("a", 39) + kEllipsis},
                    LabelCase{"Long", repeat("b", 200), repeat("b", 39) + kEllipsis},
                    LabelCase{"TwoByteAcrossTheCut", repeat("c", 38) + kTwoByte + "more text",
                              repeat("c", 38) + kEllipsis},
                    LabelCase{"ThirteenThreeByte", repeat(kThreeByte, 13), repeat(kThreeByte, 13)},
                    LabelCase{"FourteenThreeByte", repeat(kThreeByte, 14), repeat(kThreeByte, 13) + kEllipsis},
                    LabelCase{"TwentyOneTwoByte", repeat(kTwoByte, 21), repeat(kTwoByte, 19) + kEllipsis},
                    LabelCase{"FortyBytesEndingInTwoByte", repeat("d", 38) + kTwoByte, repeat("d", 38) + kTwoByte}),
    [](const auto& info) { return info.param.name; });

// A menu entry that is enabled by default, with the last MenuItem field left empty.
MenuEntry item(std::string id, std::string label, bool enabled = true) {
    return MenuEntry{MenuItem{std::move(id), std::move(label), enabled, std::nullopt}};
}

// The fixed layout: three action items, an enabled Recent meetings submenu holding the given
// entries, a separator, Settings and Quit.
framework::Menu expected_menu(std::vector<MenuEntry> recent) {
    return framework::Menu{{item("tray_show_hide", "Show / Hide capture panel"), item("tray_start_capture", "Start capture"),
                            item("tray_voice_note", "Voice note"),
                            MenuEntry{framework::Submenu{"Recent meetings", true, std::move(recent)}},
                            MenuEntry{framework::Separator{}}, item("tray_settings", "Settings\u2026"),
                            item("tray_quit", "Quit")}};
}

// An empty list gives one disabled placeholder item instead of an empty submenu.
TEST(TrayMenu, WithoutRecentMeetingsShowsOneDisabledItem) {
    MenuShell shell;
    RecentMeetingsList meetings;
    auto built = tray::build_tray_menu_from(shell.app(), meetings);
    ASSERT_TRUE(built.has_value()) << built.error().message;
    EXPECT_EQ(*built, expected_menu({item("tray_recent_empty", "No recent meetings", false)}));
}

// Order and duplicate ids are kept. An empty id and title give "tray_recent::" and "". The raw id
// is appended after the prefix with nothing escaped.
TEST(TrayMenu, ListsTheRecentMeetingsInOrder) {
    MenuShell shell;
    RecentMeetingsList meetings(std::vector<RecentMeeting>{{"m1", "Standup"},
                                                           {"m2", repeat("x", 41)},
                                                           {"m1", "Standup again"},
                                                           {"", ""},
                                                           {"a\"b\\c::d", "Odd id"}});
    auto built = tray::build_tray_menu_from(shell.app(), meetings);
    ASSERT_TRUE(built.has_value()) << built.error().message;
    EXPECT_EQ(*built, expected_menu({item("tray_recent::m1", "Standup"), item("tray_recent::m2", repeat("x", 39) + kEllipsis),
                                     item("tray_recent::m1", "Standup again"), item("tray_recent::", ""),
                                     item("tray_recent::a\"b\\c::d", "Odd id")}));
}

// A poisoned list is read as empty instead of failing the build, and reading it does not clear the
// poison.
TEST(TrayMenu, APoisonedListReadsAsEmptyAndStaysPoisoned) {
    MenuShell shell;
    RecentMeetingsList meetings(std::vector<RecentMeeting>{{"m1", "Standup"}});
    meetings.poison();
    auto built = tray::build_tray_menu_from(shell.app(), meetings);
    ASSERT_TRUE(built.has_value());
    EXPECT_EQ(*built, expected_menu({item("tray_recent_empty", "No recent meetings", false)}));
    EXPECT_TRUE(meetings.is_poisoned());
    auto held = meetings.lock();
    ASSERT_FALSE(held.has_value());
    // lock() still fails, and the guard in its error holds the original entries.
    EXPECT_EQ(*held.error().guard, (std::vector<RecentMeeting>{{"m1", "Standup"}}));
}

// Swaps one entry into the process-wide list and builds from the default source. It restores the
// saved contents before checking the result.
TEST(TrayMenu, ReadsTheProcessListByDefault) {
    MenuShell shell;
    auto& process_list = kestrelvane::shell::native::recent_meetings();
    std::vector<RecentMeeting> saved;
    {
        auto held = process_list.lock();
        ASSERT_TRUE(held.has_value());
        saved = std::exchange(**held, {{"p1", "From the page"}});
    }
    auto built = tray::build_tray_menu(shell.app());
    {
        auto held = process_list.lock();
        ASSERT_TRUE(held.has_value());
        **held = saved;
    }
    ASSERT_TRUE(built.has_value());
    EXPECT_EQ(*built, expected_menu({item("tray_recent::p1", "From the page")}));
}

// Items are created before their containers. The submenu's items sit between create_submenu and
// finish_submenu, the separator is made after Settings and Quit although it sits before them, and
// create_menu comes last. An empty argument leaves a trailing space.
const std::vector<std::string> kCreationOrder = {
    "create_menu_item tray_show_hide",    "create_menu_item tray_start_capture", "create_menu_item tray_voice_note",
    "create_submenu Recent meetings",     "create_menu_item tray_recent::m1",    "create_menu_item tray_recent::m2",
    "finish_submenu Recent meetings",     "create_menu_item tray_settings",      "create_menu_item tray_quit",
    "create_menu_separator ",             "create_menu ",
};

// Keeps only the operations that make menu parts, so other backend activity does not affect the
// comparison.
std::vector<std::string> creation_ops(const MenuShell& shell) {
    return shell.operations({"create_submenu", "create_menu_predefined", "create_menu_separator", "create_menu_item",
                             "finish_submenu", "create_menu"});
}

TEST(TrayMenu, MakesItsElementsInOrder) {
    MenuShell shell;
    RecentMeetingsList meetings(std::vector<RecentMeeting>{{"m1", "One"}, {"m2", "Two"}});
    shell.backend->clear_operations();
    ASSERT_TRUE(tray::build_tray_menu_from(shell.app(), meetings).has_value());
    EXPECT_EQ(creation_ops(shell), kCreationOrder);
    // Building only makes menu parts; it neither creates a tray nor attaches the menu to one.
    EXPECT_TRUE(shell.operations({"set_tray_menu", "create_tray"}).empty());
}

// Each step is failed in turn. The operation name is the text before the first space and its
// argument the rest. The build must return that step's error and record only the steps up to and
// including it, so nothing is attempted after a failure.
TEST(TrayMenu, TheFirstFailedElementStopsTheBuildWithItsError) {
    for (std::size_t index = 0; index < kCreationOrder.size(); ++index) {
        const std::string& op = kCreationOrder[index];
        const auto space = op.find(' ');
        const std::string error = "refused " + op;
        MenuShell shell;
        RecentMeetingsList meetings(std::vector<RecentMeeting>{{"m1", "One"}, {"m2", "Two"}});
        shell.backend->clear_operations();
        shell.backend->fail(op.substr(0, space), error, op.substr(space + 1));
        auto built = tray::build_tray_menu_from(shell.app(), meetings);
        ASSERT_FALSE(built.has_value()) << op;
        EXPECT_EQ(built.error().message, error);
        EXPECT_EQ(creation_ops(shell), std::vector<std::string>(kCreationOrder.begin(),
                                                                kCreationOrder.begin() + static_cast<std::ptrdiff_t>(index) + 1))
            << op;
    }
}

}  // namespace
