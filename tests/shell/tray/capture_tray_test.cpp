// Installing the capture tray: the switch, the icon, and what a failure
// leaves behind.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "menu/app_menu_actions.hpp"
#include "shell/menu/menu_shell.hpp"
#include "tray/capture_tray.hpp"
#include "tray/tray_menu.hpp"

namespace {

namespace tray = kestrelvane::tray;
using menutest::FrameworkEvent;
using menutest::Level;
using menutest::MenuShell;

// The log target the tray code writes under. shell.log filters lines by both level and target.
constexpr const char* kTrayTarget = "kestrelvane_desktop_lib::tray";
// The only line the installer logs when the switch is not exactly "1".
constexpr const char* kSkipped = "tray: KV_CAPTURE_V2_ENABLED not set \u2014 skipping tray install";

// Builds a fake environment that answers only for KV_CAPTURE_V2_ENABLED and reports every other
// name as unset. This keeps these tests from reading the real process environment.
tray::EnvironmentLookup environment(std::optional<std::string> value) {
    return [value](std::string_view name) -> std::optional<std::string> {
        if (name != "KV_CAPTURE_V2_ENABLED") return std::nullopt;
        return value;
    };
}

// One shared lookup for every test that needs the tray enabled.
const tray::EnvironmentLookup kSwitchedOn = environment("1");

// The shell with `capture:recent:request` recorded.
class CaptureTray : public testing::Test {
protected:
    // change lets a subclass edit the app context before the shell is built. Capture events are
    // listened to first and operations cleared afterwards, so a test sees only what the install
    // itself does.
    explicit CaptureTray(const MenuShell::ContextChange& change = {}) : shell(change) {
        shell.listen_to_capture_events();
        shell.backend->clear_operations();
    }

    MenuShell shell;
};

struct SwitchCase {
    std::string name;
    std::optional<std::string> value;
};

class TraySwitch : public CaptureTray, public testing::WithParamInterface<SwitchCase> {};

// A switch that is off still counts as success. There is no tray, no backend operation and no
// event, and the log holds only the single skip line.
TEST_P(TraySwitch, AnyValueButExactlyOneInstallsNoTray) {
    EXPECT_FALSE(tray::capture_tray_enabled(environment(GetParam().value)));
    auto installed = tray::install_capture_tray_with(shell.app(), environment(GetParam().value));
    EXPECT_TRUE(installed.has_value());
    EXPECT_FALSE(shell.app().tray_by_id("kv-capture-tray").has_value());
    EXPECT_TRUE(shell.backend->operations().empty());
    EXPECT_TRUE(shell.framework_events().empty());
    EXPECT_EQ(shell.log(Level::Info, kTrayTarget), std::vector<std::string>{kSkipped});
    EXPECT_EQ(shell.logger->lines().size(), 1u);
}

// Each value differs from "1" by whitespace, a word, extra digits, a lookalike character or a
// trailing NUL. The NUL case uses the two-argument string constructor because a plain literal
// would end at the NUL.
INSTANTIATE_TEST_SUITE_P(Values, TraySwitch,
                         testing::Values(SwitchCase{"Unset", std::nullopt}, SwitchCase{"Empty", ""},
                                         SwitchCase{"Zero", "0"}, SwitchCase{"True", "true"},
                                         SwitchCase{"LeadingZero", "01"}, SwitchCase{"BlankBefore", " 1"},
                                         SwitchCase{"BlankAfter", "1 "}, SwitchCase{"LineFeed", "1\n"},
                                         SwitchCase{"Eleven", "11"}, SwitchCase{"FullwidthOne", "\uff11"},
                                         SwitchCase{"OneAndNul", std::string("1\0", 2)}),
                         [](const auto& info) { return info.param.name; });

TEST_F(CaptureTray, ExactlyOneInstallsTheIcon) {
    EXPECT_TRUE(tray::capture_tray_enabled(kSwitchedOn));
    auto installed = tray::install_capture_tray_with(shell.app(), kSwitchedOn);
    ASSERT_TRUE(installed.has_value()) << installed.error().message;
    EXPECT_TRUE(shell.app().tray_by_id("kv-capture-tray").has_value());

    auto spec = shell.backend->tray("kv-capture-tray");
    ASSERT_TRUE(spec.has_value());
    EXPECT_EQ(spec->tooltip, "Kestrelvane Capture");
    EXPECT_FALSE(spec->show_menu_on_left_click);
    // The icon is the app's default window icon; CaptureTrayWithoutIcon removes it to reach the
    // failure path.
    EXPECT_EQ(spec->icon, shell.app().context().default_window_icon);
    kestrelvane::shell::native::RecentMeetingsList empty;
    // With no meetings, the installed menu must equal one built fresh from an empty list.
    EXPECT_EQ(spec->menu, tray::build_tray_menu_from(shell.app(), empty).value());

    // Installing emits exactly one capture:recent:request with a null payload and logs nothing.
    EXPECT_EQ(shell.framework_events(), (std::vector<FrameworkEvent>{{"capture:recent:request", "null"}}));
    EXPECT_TRUE(shell.logger->lines().empty());
}

TEST_F(CaptureTray, ItsHandlersAreAttached) {
    shell.open_main();
    shell.open_panel();
    ASSERT_TRUE(tray::install_capture_tray_with(shell.app(), kSwitchedOn).has_value());
    // Visibility is read from the backend each time, because every action below changes it.
    auto panel_visible = [&] { return shell.backend->window("capturePanel")->visible; };

    // A menu choice shows the panel, a left-button release on the icon hides it, and the voice
    // note item shows it again. Each step proves that a different handler was attached.
    shell.backend->choose_menu_item("tray_show_hide");
    EXPECT_TRUE(panel_visible());
    shell.backend->tray_icon_event({framework::TrayIconEvent::Kind::Click, "kv-capture-tray", framework::MouseButton::Left,
                                    framework::MouseButtonState::Up});
    EXPECT_FALSE(panel_visible());
    shell.backend->choose_menu_item("tray_voice_note");
    EXPECT_TRUE(panel_visible());

    // The first event comes from the install. Show/hide and the icon click emit show or hide
    // before toggle, and voice note emits show before its own event.
    const std::vector<FrameworkEvent> expected{
        {"capture:recent:request", "null"}, {"capture:panel:show", "null"}, {"capture:panel:toggle", "null"},
        {"capture:panel:hide", "null"},     {"capture:panel:toggle", "null"}, {"capture:panel:show", "null"},
        {"capture:voice-note", "null"}};
    EXPECT_EQ(shell.framework_events(), expected);
}

TEST_F(CaptureTray, BothMenuHandlersSeeEveryMenuEvent) {
    shell.open_main();
    shell.open_panel();
    // The app menu handler is registered before the tray installs its own, so both receive each
    // chosen item.
    shell.app().on_menu_event(kestrelvane::menu::on_app_menu_event);
    ASSERT_TRUE(tray::install_capture_tray_with(shell.app(), kSwitchedOn).has_value());

    // reload is handled by the app menu and logged as unhandled by the tray. tray_show_hide is the
    // other way round.
    shell.backend->choose_menu_item("reload");
    shell.backend->choose_menu_item("tray_show_hide");
    EXPECT_EQ(shell.backend->window("main")->evaluated_scripts, std::vector<std::string>{"location.reload()"});
    EXPECT_TRUE(shell.backend->window("capturePanel")->visible);
    EXPECT_EQ(shell.log(Level::Debug, kTrayTarget), std::vector<std::string>{"tray: unhandled menu event reload"});
    EXPECT_EQ(shell.log(Level::Debug, "kestrelvane_desktop_lib::menu"),
              std::vector<std::string>{"unhandled menu item tray_show_hide"});
}

TEST_F(CaptureTray, ASubmissionOfRecentMeetingsReplacesTheMenu) {
    ASSERT_TRUE(tray::install_capture_tray_with(shell.app(), kSwitchedOn).has_value());
    kestrelvane::shell::native::RecentMeetingsList meetings;
    // The builder callback rebuilds from the same list that submit_recent_meetings fills, so the
    // tray's menu is replaced by one that lists the submitted meeting.
    auto submitted = kestrelvane::shell::native::submit_recent_meetings(
        shell.app(), meetings, {{"m1", "Standup"}}, [&](const framework::AppHandle& app) {
            return tray::build_tray_menu_from(app, meetings);
        });
    ASSERT_TRUE(submitted.has_value()) << submitted.error().message;
    auto menu = shell.backend->tray("kv-capture-tray")->menu;
    ASSERT_TRUE(menu.has_value());
    // Entry 3 is the Recent meetings submenu, which comes after the three action items.
    const auto& recent = std::get<framework::Submenu>(menu->entries.at(3).value);
    EXPECT_EQ(recent.entries, (std::vector<framework::MenuEntry>{
                                  {framework::MenuItem{"tray_recent::m1", "Standup", true, std::nullopt}}}));
}

TEST_F(CaptureTray, AFailedMenuLeavesNoTray) {
    // Only the menu item whose id is tray_settings fails. Its error must reach the caller
    // unchanged, and create_tray is never reached because the menu is built before the icon.
    shell.backend->fail("create_menu_item", "menu refused", "tray_settings");
    auto installed = tray::install_capture_tray_with(shell.app(), kSwitchedOn);
    ASSERT_FALSE(installed.has_value());
    EXPECT_EQ(installed.error().message, "menu refused");
    EXPECT_TRUE(shell.operations({"create_tray"}).empty());
    EXPECT_FALSE(shell.app().tray_by_id("kv-capture-tray").has_value());
    EXPECT_TRUE(shell.framework_events().empty());
}

TEST_F(CaptureTray, AFailedIconLeavesNoTray) {
    shell.backend->fail("create_tray", "no notification area");
    auto installed = tray::install_capture_tray_with(shell.app(), kSwitchedOn);
    ASSERT_FALSE(installed.has_value());
    EXPECT_EQ(installed.error().message, "no notification area");
    EXPECT_FALSE(shell.app().tray_by_id("kv-capture-tray").has_value());
    EXPECT_TRUE(shell.framework_events().empty());
    // Nor are its handlers left behind.
    shell.backend->choose_menu_item("reload");
    EXPECT_TRUE(shell.log(Level::Debug, kTrayTarget).empty());
}

class CaptureTrayWithoutIcon : public CaptureTray {
protected:
    // Clears the context's default icon before the shell is built.
    CaptureTrayWithoutIcon() : CaptureTray([](framework::AppContext& context) { context.default_window_icon.reset(); }) {}
};

TEST_F(CaptureTrayWithoutIcon, FailsWithoutADefaultWindowIcon) {
    auto installed = tray::install_capture_tray_with(shell.app(), kSwitchedOn);
    ASSERT_FALSE(installed.has_value());
    // The missing icon gets its own error text, and it is detected before any create_tray
    // operation.
    EXPECT_EQ(installed.error().message, "tray: default_window_icon not available");
    EXPECT_TRUE(shell.operations({"create_tray"}).empty());
    EXPECT_FALSE(shell.app().tray_by_id("kv-capture-tray").has_value());
    EXPECT_TRUE(shell.framework_events().empty());
}

TEST_F(CaptureTray, ASecondInstallFailsAndKeepsTheFirst) {
    ASSERT_TRUE(tray::install_capture_tray_with(shell.app(), kSwitchedOn).has_value());
    EXPECT_FALSE(tray::install_capture_tray_with(shell.app(), kSwitchedOn).has_value());
    // The second install fails, and create_tray was recorded only once, so the first tray is still
    // the one in place.
    EXPECT_EQ(shell.operations({"create_tray"}), std::vector<std::string>{"create_tray kv-capture-tray"});
}

// This test uses the real environment through setenv and unsetenv. It saves the prior value first
// and puts it back at the end.
TEST_F(CaptureTray, ReadsTheProcessEnvironment) {
    const char* before = std::getenv("KV_CAPTURE_V2_ENABLED");
    const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;

    ::setenv("KV_CAPTURE_V2_ENABLED", "true", 1);
    // "true" is read back unchanged, but it is still not the exact "1" that enables the tray.
    EXPECT_EQ(tray::process_environment("KV_CAPTURE_V2_ENABLED"), "true");
    ASSERT_TRUE(tray::install_capture_tray(shell.app()).has_value());
    EXPECT_FALSE(shell.app().tray_by_id("kv-capture-tray").has_value());

    ::unsetenv("KV_CAPTURE_V2_ENABLED");
    EXPECT_EQ(tray::process_environment("KV_CAPTURE_V2_ENABLED"), std::nullopt);

    ::setenv("KV_CAPTURE_V2_ENABLED", "1", 1);
    ASSERT_TRUE(tray::install_capture_tray(shell.app()).has_value());
    EXPECT_TRUE(shell.app().tray_by_id("kv-capture-tray").has_value());

    // Restores the saved value, or removes the variable if there was none before.
    if (saved) {
        ::setenv("KV_CAPTURE_V2_ENABLED", saved->c_str(), 1);
    } else {
        ::unsetenv("KV_CAPTURE_V2_ENABLED");
    }
}

}  // namespace
