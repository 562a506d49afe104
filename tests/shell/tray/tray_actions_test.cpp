// What the capture tray's items and a click on its icon do.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/menu/menu_shell.hpp"
#include "support/json_read.hpp"
#include "tray/tray_actions.hpp"
#include "testing/param_names.hpp"

namespace {

namespace tray = kestrelvane::tray;
using menutest::FrameworkEvent;
using menutest::Level;
using menutest::MenuShell;

// The target under which the tray handler logs items it does not handle.
constexpr const char* kTrayActionsTarget = "kestrelvane_desktop_lib::tray";

// Which windows open() creates; by default it creates both.
struct Windows {
    bool main = true;
    bool panel = true;
};

// The shell with the windows asked for, the capture events recorded, and
// the operations cleared.
class TrayActions : public testing::Test {
protected:
    // Windows are opened before the listener is attached and the operations are cleared. Their
    // creation therefore never shows up in the events or in window_ops().
    void open(Windows windows = {}) {
        if (windows.main) shell.open_main();
        if (windows.panel) shell.open_panel();
        shell.listen_to_capture_events();
        shell.backend->clear_operations();
    }

    // Calls the tray handler directly, bypassing the backend's menu dispatch.
    void choose(std::string id) { tray::on_tray_menu_event(shell.app(), framework::MenuEvent{std::move(id)}); }

    // Keeps only the operations that act on windows, in the order the backend recorded them.
    std::vector<std::string> window_ops() const {
        return shell.operations({"show", "hide", "set_focus", "unminimize", "set_always_on_top", "navigate", "eval"});
    }

    bool panel_visible() const { return shell.backend->window("capturePanel")->visible; }

    MenuShell shell;
};

// ops and events are the exact sequences expected after choosing id with both windows open.
struct ItemCase {
    std::string name;
    std::string id;
    std::vector<std::string> ops;
    std::vector<FrameworkEvent> events;
};

class TrayItem : public TrayActions, public testing::WithParamInterface<ItemCase> {};

TEST_P(TrayItem, ActsInOrder) {
    open();
    choose(GetParam().id);
    // Runs whatever work the backend queued, so queued window operations are included before the
    // comparison.
    shell.backend->run_pending();
    EXPECT_EQ(window_ops(), GetParam().ops);
    EXPECT_EQ(shell.framework_events(), GetParam().events);
    EXPECT_TRUE(shell.logger->lines().empty());
}

// Settings and a recent meeting show and focus main. The three capture items show the panel and
// keep it on top, emitting capture:panel:show before their own event. The text after tray_recent::
// becomes a JSON string payload.
INSTANTIATE_TEST_SUITE_P(
    Items, TrayItem,
    testing::Values(
        ItemCase{"Settings", "tray_settings", {"show main", "set_focus main"}, {{"capture:settings:open", "null"}}},
        ItemCase{"ShowHide",
                 "tray_show_hide",
                 {"show capturePanel", "set_always_on_top capturePanel"},
                 {{"capture:panel:show", "null"}, {"capture:panel:toggle", "null"}}},
        ItemCase{"VoiceNote",
                 "tray_voice_note",
                 {"show capturePanel", "set_always_on_top capturePanel"},
                 {{"capture:panel:show", "null"}, {"capture:voice-note", "null"}}},
        ItemCase{"StartCapture",
                 "tray_start_capture",
                 {"show capturePanel", "set_always_on_top capturePanel"},
                 {{"capture:panel:show", "null"}, {"capture:start", "null"}}},
        ItemCase{"RecentMeeting", "tray_recent::abc", {"show main", "set_focus main"}, {{"capture:recent:open", "\"abc\""}}}),
    [](const auto& info) { return info.param.name; });

TEST_F(TrayActions, ShowHideHidesAShownPanel) {
    open();
    // The panel starts hidden, so the first choice shows it and the second finds it visible and
    // hides it, emitting hide then toggle.
    choose("tray_show_hide");
    ASSERT_TRUE(panel_visible());
    choose("tray_show_hide");
    EXPECT_FALSE(panel_visible());
    EXPECT_EQ(shell.framework_events(),
              (std::vector<FrameworkEvent>{{"capture:panel:show", "null"},
                                           {"capture:panel:toggle", "null"},
                                           {"capture:panel:hide", "null"},
                                           {"capture:panel:toggle", "null"}}));
}

TEST_F(TrayActions, WithoutThePanelTheTraysOwnEventsAreStillEmitted) {
    // With no panel window, voice note and start capture still emit their own events but no show,
    // and show/hide emits nothing at all.
    open({.main = true, .panel = false});
    choose("tray_voice_note");
    choose("tray_start_capture");
    choose("tray_show_hide");
    EXPECT_EQ(shell.framework_events(),
              (std::vector<FrameworkEvent>{{"capture:voice-note", "null"}, {"capture:start", "null"}}));
}

TEST_F(TrayActions, WithoutMainTheTraysOwnEventsAreStillEmitted) {
    open({.main = false, .panel = true});
    choose("tray_settings");
    choose("tray_recent::m1");
    // With no main window, no show or focus is attempted, yet both events are sent, the recent one
    // with its id as a quoted string.
    EXPECT_TRUE(shell.operations({"show", "set_focus"}).empty());
    EXPECT_EQ(shell.framework_events(),
              (std::vector<FrameworkEvent>{{"capture:settings:open", "null"}, {"capture:recent:open", "\"m1\""}}));
}

TEST_F(TrayActions, FailedWindowRequestsAreIgnored) {
    open();
    // Every show fails from here on. The failure is not logged, and capture:panel:show is still
    // emitted before the voice note event.
    shell.backend->fail("show", "cannot show");
    choose("tray_settings");
    choose("tray_voice_note");
    EXPECT_EQ(shell.framework_events(),
              (std::vector<FrameworkEvent>{
                  {"capture:settings:open", "null"}, {"capture:panel:show", "null"}, {"capture:voice-note", "null"}}));
    EXPECT_TRUE(shell.logger->lines().empty());
}

struct MeetingCase {
    std::string item_id;
    std::string meeting_id;
};

class RecentMeetingItem : public TrayActions, public testing::WithParamInterface<MeetingCase> {};

TEST_P(RecentMeetingItem, SendsTheMeetingIdAsAJsonString) {
    // meeting_id_of strips the prefix again when it repeats at the start, so
    // tray_recent::tray_recent::abc gives abc. A prefix later in the text stays, as in
    // a::tray_recent::b. The payload must parse as a JSON string equal to that id.
    EXPECT_EQ(tray::meeting_id_of(GetParam().item_id), GetParam().meeting_id);
    open();
    choose(GetParam().item_id);
    auto events = shell.framework_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "capture:recent:open");
    auto payload = support::read_json(events[0].payload);
    // If the payload does not parse, the raw text is printed with the failure.
    ASSERT_TRUE(payload.has_value()) << events[0].payload;
    ASSERT_TRUE(payload->is_string());
    EXPECT_EQ(payload->get<std::string>(), GetParam().meeting_id);
}

// Quotes, backslashes, a newline and surrounding spaces must all survive in the id exactly as
// given.
INSTANTIATE_TEST_SUITE_P(Ids, RecentMeetingItem,
                         testing::Values(MeetingCase{"tray_recent::abc", "abc"},
                                         MeetingCase{"tray_recent::tray_recent::abc", "abc"},
                                         MeetingCase{"tray_recent::", ""},
                                         MeetingCase{"tray_recent::tray_recent::", ""},
                                         MeetingCase{"tray_recent::a::tray_recent::b", "a::tray_recent::b"},
                                         MeetingCase{"tray_recent::say \"hi\" \\ bye\n", "say \"hi\" \\ bye\n"},
                                         MeetingCase{"tray_recent:: spaced ", " spaced "}),
                         param_names::by<&MeetingCase::item_id>);

TEST_F(TrayActions, TheRecentMeetingPayloadIsEscapedJson) {
    open();
    choose("tray_recent::a\"b\\c");
    ASSERT_EQ(shell.framework_events().size(), 1u);
    // The raw payload text is checked here: the quote and the backslash are each escaped, so a"b\c
    // becomes "a\"b\\c".
    EXPECT_EQ(shell.framework_events()[0].payload, R"("a\"b\\c")");
}

class UnhandledTrayItem : public TrayActions, public testing::WithParamInterface<const char*> {};

// An unhandled id produces exactly one debug line naming it. No window operation, event or quit
// request follows.
TEST_P(UnhandledTrayItem, IsLoggedAtDebugOnly) {
    open();
    choose(GetParam());
    EXPECT_EQ(shell.log(Level::Debug, kTrayActionsTarget),
              std::vector<std::string>{"tray: unhandled menu event " + std::string(GetParam())});
    EXPECT_EQ(shell.logger->lines().size(), 1u);
    EXPECT_TRUE(window_ops().empty());
    EXPECT_TRUE(shell.framework_events().empty());
    EXPECT_FALSE(shell.backend->quit_requested());
}

INSTANTIATE_TEST_SUITE_P(Ids, UnhandledTrayItem,
                         testing::Values("reload", "Tray_show_hide", "TRAY_QUIT", "tray_recent_empty", "tray_recent:",
                                         "tray_quit ", "tray_settings_x", "", "xtray_recent::abc"),
                         param_names::by_text);

TEST(TrayQuit, EndsTheApplicationWithStatusZero) {
    MenuShell shell({}, false);
    std::vector<std::string> seen;
    // Runs the real application loop. Choosing tray_quit on Ready must raise ExitRequested with
    // code 0 and make run() return 0.
    const int code = shell.application().run([&](const framework::AppHandle& app, framework::RunEvent& event) {
        if (event.kind == framework::RunEvent::Kind::Ready) {
            tray::on_tray_menu_event(app, framework::MenuEvent{"tray_quit"});
        }
        if (event.kind == framework::RunEvent::Kind::ExitRequested) {
            // exit_code is optional; "none" is recorded when it is absent.
            seen.push_back("exit requested with " + (event.exit_code ? std::to_string(*event.exit_code) : "none"));
        }
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(seen, std::vector<std::string>{"exit requested with 0"});
}

struct ClickCase {
    std::string name;
    framework::TrayIconEvent::Kind kind;
    framework::MouseButton button;
    framework::MouseButtonState state;
    bool toggles;
};

class TrayClick : public TrayActions, public testing::WithParamInterface<ClickCase> {};

// The panel starts hidden after open(), so a toggle makes it visible, while every other event
// leaves it hidden and produces nothing.
TEST_P(TrayClick, OnlyALeftReleaseToggles) {
    open();
    framework::TrayIconEvent event{GetParam().kind, "kv-capture-tray", GetParam().button, GetParam().state};
    tray::toggle_on_tray_click(shell.app(), event);
    EXPECT_EQ(panel_visible(), GetParam().toggles);
    if (GetParam().toggles) {
        EXPECT_EQ(shell.framework_events(),
                  (std::vector<FrameworkEvent>{{"capture:panel:show", "null"}, {"capture:panel:toggle", "null"}}));
    } else {
        EXPECT_TRUE(shell.framework_events().empty());
        EXPECT_TRUE(window_ops().empty());
    }
}

using Kind = framework::TrayIconEvent::Kind;
using Button = framework::MouseButton;
using State = framework::MouseButtonState;

// Only a Click with the left button Up toggles. Double clicks do not, even a left release, and
// neither do enter, move or leave.
INSTANTIATE_TEST_SUITE_P(
    Events, TrayClick,
    testing::Values(ClickCase{"LeftRelease", Kind::Click, Button::Left, State::Up, true},
                    ClickCase{"LeftPress", Kind::Click, Button::Left, State::Down, false},
                    ClickCase{"RightRelease", Kind::Click, Button::Right, State::Up, false},
                    ClickCase{"MiddleRelease", Kind::Click, Button::Middle, State::Up, false},
                    ClickCase{"LeftDoubleClickUp", Kind::DoubleClick, Button::Left, State::Up, false},
                    ClickCase{"LeftDoubleClickDown", Kind::DoubleClick, Button::Left, State::Down, false},
                    ClickCase{"Enter", Kind::Enter, Button::Left, State::Up, false},
                    ClickCase{"Move", Kind::Move, Button::Left, State::Up, false},
                    ClickCase{"Leave", Kind::Leave, Button::Left, State::Up, false}),
    [](const auto& info) { return info.param.name; });

TEST_F(TrayActions, EachLeftReleaseTogglesOnce) {
    open();
    const framework::TrayIconEvent press{Kind::Click, "kv-capture-tray", Button::Left, State::Down};
    const framework::TrayIconEvent release{Kind::Click, "kv-capture-tray", Button::Left, State::Up};
    // Presses do nothing, and each release flips the panel: hidden to shown, to hidden, to shown.
    // It ends visible after two events per release.
    for (const auto& event : {press, release, press, release, press, release}) {
        tray::toggle_on_tray_click(shell.app(), event);
    }
    EXPECT_TRUE(panel_visible());
    EXPECT_EQ(shell.framework_events().size(), 6u);  // show+toggle, hide+toggle, show+toggle
}

}  // namespace
