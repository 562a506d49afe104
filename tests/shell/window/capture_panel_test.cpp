/*
 * Exercises the capture panel window on a headless shell. The panel is created hidden with a blank
 * page and loads its own page when first shown; toggling, opening and stopping change its
 * visibility while announcing capture events. The fixture records each capture framework event and
 * also forwards it to main as a desktop event, which desktop_events() reads back from the scripts
 * evaluated in main. Without a panel record the panel operations do nothing, but stop still tells
 * main.
 */
#include <gtest/gtest.h>

#include "shell/window/capture_panel.hpp"
#include "shell/window/desktop_events.hpp"
#include "shell/window/headless_shell.hpp"
#include "shell/window/main_window.hpp"

namespace {

namespace window = kestrelvane::shell::window;
using shelltest::HeadlessShell;

// The shell with `main` on the hosted application, the panel built, and the
// capture events forwarded as the setup hook does.
class CapturePanel : public testing::Test {
protected:
    // Each capture event gets two listeners, one recording its name and one forwarding it to main.
    // The operations log is then cleared so each test sees only its own calls.
    void SetUp() override {
        ASSERT_TRUE(window::build_main_window(shell.app(), true).has_value());
        ASSERT_TRUE(window::create_capture_panel(shell.app()).has_value());
        for (auto name : window::CAPTURE_EVENTS) {
            shell.app().listen_any(std::string(name), [this, name](const framework::Event&) {
                framework_events.emplace_back(name);
            });
            shell.app().listen_any(std::string(name), window::forward_capture_event(shell.app(), std::string(name)));
        }
        shell.backend->clear_operations();
    }

    bool panel_visible() const { return shell.backend->window("capturePanel")->visible; }

    // Names of the desktop events `main` received.
    std::vector<std::string> desktop_events() const {
        std::vector<std::string> names;
        const auto main = shell.backend->window("main");
        for (const auto& script : main->evaluated_scripts) {
            // 8 is the length of the searched text "name":" so begin lands on the first character
            // of the name. For {"name":"capture:stop",...} the substring up to the next quote is
            // capture:stop.
            auto begin = script.find(R"("name":")") + 8;
            names.push_back(script.substr(begin, script.find('"', begin) - begin));
        }
        return names;
    }

    HeadlessShell shell;
    std::vector<std::string> framework_events;
};

TEST_F(CapturePanel, IsCreatedHiddenFromItsRecordAndLoadsItsPageWhenFirstShown) {
    auto panel = shell.backend->window("capturePanel");
    ASSERT_TRUE(panel.has_value());
    EXPECT_FALSE(panel->visible);
    // Nothing runs for it until it is wanted.
    EXPECT_EQ(panel->url, "about:blank");
    EXPECT_EQ(panel->record, *shell.app().context().window_record("capturePanel"));
    // Only the framework's own page scripts: the panel gets no bridge script.
    auto main_scripts = shell.backend->window("main")->init_scripts;
    EXPECT_EQ(panel->init_scripts.size() + 1, main_scripts.size());

    // The first show replaces about:blank with the panel page, and show is announced before
    // toggle.
    window::toggle_capture_panel(shell.app());
    EXPECT_EQ(shell.backend->window("capturePanel")->url, "app://localhost/capture-panel.html");
    EXPECT_EQ(framework_events, (std::vector<std::string>{"capture:panel:show", "capture:panel:toggle"}));
}

// Toggling a hidden panel shows it and keeps it above other windows; main receives the same two
// events in the same order.
TEST_F(CapturePanel, ToggleShowsAHiddenPanelOnTop) {
    window::toggle_capture_panel(shell.app());
    EXPECT_TRUE(panel_visible());
    EXPECT_TRUE(shell.backend->window("capturePanel")->always_on_top);
    EXPECT_EQ(framework_events, (std::vector<std::string>{"capture:panel:show", "capture:panel:toggle"}));
    EXPECT_EQ(desktop_events(), (std::vector<std::string>{"capture:panel:show", "capture:panel:toggle"}));
}

// The desktop events add up across both toggles, because main's evaluated scripts are not cleared
// in between.
TEST_F(CapturePanel, ToggleHidesAShownPanel) {
    window::toggle_capture_panel(shell.app());
    framework_events.clear();
    window::toggle_capture_panel(shell.app());
    EXPECT_FALSE(panel_visible());
    EXPECT_EQ(framework_events, (std::vector<std::string>{"capture:panel:hide", "capture:panel:toggle"}));
    EXPECT_EQ(desktop_events(), (std::vector<std::string>{"capture:panel:show", "capture:panel:toggle",
                                                          "capture:panel:hide", "capture:panel:toggle"}));
}

// When the visibility cannot be read, toggling treats the panel as hidden and shows it.
TEST_F(CapturePanel, AFailedVisibilityReadOpensThePanel) {
    shell.backend->fail("is_visible", "unknown", "capturePanel");
    window::toggle_capture_panel(shell.app());
    EXPECT_TRUE(panel_visible());
    EXPECT_EQ(framework_events, (std::vector<std::string>{"capture:panel:show", "capture:panel:toggle"}));
}

// Open is not a toggle: a second call on a shown panel sets it on top and announces show again,
// with no toggle event.
TEST_F(CapturePanel, OpenShowsAgainAndAnnouncesAgain) {
    window::open_capture_panel(shell.app());
    window::open_capture_panel(shell.app());
    EXPECT_TRUE(panel_visible());
    EXPECT_EQ(shell.operations("set_always_on_top", "capturePanel").size(), 2u);
    EXPECT_EQ(framework_events, (std::vector<std::string>{"capture:panel:show", "capture:panel:show"}));
}

// The panel is still set on top, with true, when showing fails, and show is still announced.
TEST_F(CapturePanel, OpenKeepsItOnTopWhenShowingFails) {
    shell.backend->fail("show", "refused", "capturePanel");
    window::open_capture_panel(shell.app());
    auto on_top = shell.operations("set_always_on_top", "capturePanel");
    ASSERT_EQ(on_top.size(), 1u);
    EXPECT_EQ(on_top[0].detail, "true");
    EXPECT_EQ(framework_events, std::vector<std::string>{"capture:panel:show"});
}

// The stop goes to main as a kv-desktop custom event with a null payload, and the panel ends
// hidden.
TEST_F(CapturePanel, StopSendsTheDesktopEventThenHides) {
    window::open_capture_panel(shell.app());
    auto stopped = window::capture_panel_stop(shell.app());
    EXPECT_TRUE(stopped.has_value());
    EXPECT_FALSE(panel_visible());
    EXPECT_EQ(shell.backend->window("main")->evaluated_scripts.back(),
              "window.dispatchEvent(new CustomEvent('kv-desktop', { detail: "
              R"({"name":"capture:stop","payload":null})"
              " }));");
    // The stop emits no framework event of its own.
    EXPECT_EQ(framework_events, std::vector<std::string>{"capture:panel:show"});
}

// Stop hides even a panel that is already hidden, so one hide call is made.
TEST_F(CapturePanel, StopOnAHiddenPanelHidesItAgain) {
    EXPECT_TRUE(window::capture_panel_stop(shell.app()).has_value());
    EXPECT_EQ(shell.operations("hide", "capturePanel").size(), 1u);
}

// The hide error comes back with a runtime error prefix, while the stop event has already reached
// main.
TEST_F(CapturePanel, StopAnswersTheHidingFailureAfterTheEvent) {
    shell.backend->fail("hide", "hide refused", "capturePanel");
    auto stopped = window::capture_panel_stop(shell.app());
    ASSERT_FALSE(stopped.has_value());
    EXPECT_EQ(stopped.error().message, "runtime error: hide refused");
    EXPECT_EQ(desktop_events(), std::vector<std::string>{"capture:stop"});
}

// Without a panel record, creation fails with window not found. Toggle and open then emit nothing
// and show nothing, yet stop succeeds and evaluates its event in main exactly once.
TEST(CapturePanelAbsent, OperationsDoNothingAndStopStillSendsItsEvent) {
    HeadlessShell shell({.panel_record = false});
    ASSERT_TRUE(window::build_main_window(shell.app(), true).has_value());
    auto created = window::create_capture_panel(shell.app());
    ASSERT_FALSE(created.has_value());
    EXPECT_EQ(created.error().message, "window not found");

    std::vector<std::string> events;
    for (auto name : window::CAPTURE_EVENTS) {
        shell.app().listen_any(std::string(name), [&events, name](const framework::Event&) { events.emplace_back(name); });
    }
    shell.backend->clear_operations();
    window::toggle_capture_panel(shell.app());
    window::open_capture_panel(shell.app());
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(shell.operations("show").empty());

    EXPECT_TRUE(window::capture_panel_stop(shell.app()).has_value());
    EXPECT_EQ(shell.operations("eval", "main").size(), 1u);
}

}  // namespace
