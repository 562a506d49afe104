/*
 * Tests the shell's setup hook by running it inside a HeadlessShell with fake steps from a
 * Recorder. The Recorder notes each step into a list guarded by a mutex and counts the two
 * background tasks, so a test can run the loop until both have run. The tests check that the menu,
 * tray, hotkey and capture panel steps run in that order on the hook. They also check that the
 * main window and update tasks run off the loop thread, that capture events become scripts in the
 * main window, and that deep links navigate. Finally they check that a failing menu stops the hook
 * while failing optional steps only log warnings.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "lib/setup.hpp"
#include "shell/window/capture_panel.hpp"
#include "shell/window/desktop_events.hpp"
#include "support/json.hpp"
#include "shell/window/headless_shell.hpp"
#include "shell/window/main_window.hpp"

namespace {

using shelltest::HeadlessShell;
using shelltest::Level;

// The log target that setup's start-up warnings are expected under.
constexpr const char* kStartupTarget = "kestrelvane_desktop_lib";

// A single File submenu holding one "reload" item. The first test compares this value with the
// menu the backend holds and chooses "reload" from it.
framework::Menu test_menu() {
    framework::Menu menu;
    menu.entries.push_back({framework::Submenu{"File", true, {{framework::MenuItem{"reload", "Reload", true, {}}}}}});
    return menu;
}

// Fake steps that record what ran, in order.
struct Recorder {
    // Guards calls, which both the loop thread and the worker threads append to.
    std::mutex mutex;
    std::vector<std::string> calls;
    std::vector<std::string> menu_events;
    // Counts the background tasks that have run, and is atomic because they run on worker threads.
    std::atomic<int> tasks{0};

    void note(std::string call) {
        std::lock_guard lock(mutex);
        calls.push_back(std::move(call));
    }
    std::vector<std::string> seen() {
        std::lock_guard lock(mutex);
        return calls;
    }

    // Every lambda captures this, so the Recorder must outlive the shell that runs these steps.
    kestrelvane::SetupSteps steps() {
        kestrelvane::SetupSteps steps;
        steps.build_app_menu = [this](const framework::AppHandle&) -> support::Result<framework::Menu> {
            note("menu");
            return test_menu();
        };
        steps.on_app_menu_event = [this](const framework::AppHandle&, const framework::MenuEvent& event) {
            menu_events.push_back(event.id);
        };
        steps.install_capture_tray = [this](const framework::AppHandle&) -> support::Result<void> {
            note("tray");
            return {};
        };
        steps.register_quick_ask_hotkey = [this](const framework::AppHandle&) { note("hotkey"); };
        // Calls the real panel creation, so a capturePanel window exists afterwards.
        steps.create_capture_panel = [this](const framework::AppHandle& app) {
            note("panel");
            return kestrelvane::shell::window::create_capture_panel(app);
        };
        // Expects to run off the loop thread, meaning it was spawned rather than called from the
        // hook. The empty post wakes the loop, so run_until checks its predicate again.
        steps.main_window_task = [this](const framework::AppHandle& app) {
            EXPECT_FALSE(app.on_loop_thread());
            note("main_window_task");
            ++tasks;
            app.post([] {});  // wakes the loop the test runs
        };
        steps.silent_update_check = [this](const framework::AppHandle& app) {
            EXPECT_FALSE(app.on_loop_thread());
            note("silent_update_check");
            ++tasks;
            app.post([] {});
        };
        return steps;
    }
};

// The first four calls must be menu, tray, hotkey and panel, in that order. The remaining two are
// the background tasks, whose order is not checked. No main window exists because only the faked
// task would create it.
TEST(Setup, RunsItsStepsInOrderAndSpawnsBothTasks) {
    Recorder recorder;
    auto steps = recorder.steps();
    HeadlessShell shell({.setup = [&](const framework::AppHandle& app) { return kestrelvane::setup(app, steps); }});
    ASSERT_TRUE(shell.run_until([&] { return recorder.tasks.load() == 2; }));

    auto calls = recorder.seen();
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 4),
              (std::vector<std::string>{"menu", "tray", "hotkey", "panel"}));
    EXPECT_EQ(shell.backend->app_menu(), test_menu());
    EXPECT_TRUE(shell.backend->has_window("capturePanel"));
    EXPECT_FALSE(shell.backend->window("capturePanel")->visible);
    EXPECT_FALSE(shell.backend->has_window("main"));

    // Choosing the item reaches the recorder through on_app_menu_event.
    shell.backend->choose_menu_item("reload");
    EXPECT_EQ(recorder.menu_events, std::vector<std::string>{"reload"});
}

// The main window is built here because the fake task does not build it. Each capture event must
// produce one script, in the order emitted, carrying its name and payload. The deep link changes
// the main window's URL instead.
TEST(Setup, ForwardsEveryCaptureEventAndFollowsDeepLinks) {
    Recorder recorder;
    auto steps = recorder.steps();
    HeadlessShell shell({.setup = [&](const framework::AppHandle& app) { return kestrelvane::setup(app, steps); }});
    ASSERT_TRUE(kestrelvane::shell::window::build_main_window(shell.app(), true).has_value());

    for (auto name : kestrelvane::shell::window::CAPTURE_EVENTS) {
        ASSERT_TRUE(shell.app().emit(name, support::Json{{"n", 1}}).has_value());
    }
    ASSERT_TRUE(shell.app().emit("deep-link://new-url", support::Json::array({"kestrelvane://open/inbox"})));
    shell.backend->run_pending();

    auto scripts = shell.backend->window("main")->evaluated_scripts;
    ASSERT_EQ(scripts.size(), 8u);
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        EXPECT_NE(scripts[i].find(R"({"name":")" + std::string(kestrelvane::shell::window::CAPTURE_EVENTS[i]) +
                                  R"(","payload":{"n":1}})"),
                  std::string::npos)
            << scripts[i];
    }
    EXPECT_EQ(shell.url_of("main"), shelltest::kOrigin + "/inbox");
}

// The tray step builds the main window and emits the request during setup. No script may reach the
// main window as a result.
TEST(Setup, TheTraysRecentRequestReachesNoForwarder) {
    Recorder recorder;
    auto steps = recorder.steps();
    steps.install_capture_tray = [](const framework::AppHandle& app) -> support::Result<void> {
        EXPECT_TRUE(kestrelvane::shell::window::build_main_window(app, true).has_value());
        (void)app.emit("capture:recent:request", nullptr);
        return {};
    };
    HeadlessShell shell({.setup = [&](const framework::AppHandle& app) { return kestrelvane::setup(app, steps); }});
    shell.backend->run_pending();
    EXPECT_TRUE(shell.backend->window("main")->evaluated_scripts.empty());
}

// The menu's error is returned unchanged, and no later step runs, even after pending work is
// drained. So no capture panel exists.
TEST(Setup, AFailedMenuFailsTheHookBeforeAnythingElse) {
    Recorder recorder;
    auto steps = recorder.steps();
    steps.build_app_menu = [](const framework::AppHandle&) -> support::Result<framework::Menu> {
        return support::fail("menu item refused");
    };
    HeadlessShell shell;
    auto done = kestrelvane::setup(shell.app(), steps);
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error().message, "menu item refused");
    shell.backend->run_pending();
    EXPECT_TRUE(recorder.seen().empty());
    EXPECT_FALSE(shell.backend->has_window("capturePanel"));
}

// The menu is built, as the single "menu" call shows, but when the backend refuses to set it the
// hook fails with the backend's message and stops there.
TEST(Setup, AMenuThatCannotBeSetFailsTheHook) {
    Recorder recorder;
    HeadlessShell shell;
    shell.backend->fail("set_app_menu", "no menu bar");
    auto done = kestrelvane::setup(shell.app(), recorder.steps());
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error().message, "no menu bar");
    EXPECT_EQ(recorder.seen(), std::vector<std::string>{"menu"});
}

// The tray failure and the panel failure each become one warning, in that order. Setup still
// succeeds, the hotkey is still registered and both tasks still run.
TEST(Setup, OptionalStepsFailWithoutStoppingTheStart) {
    Recorder recorder;
    auto steps = recorder.steps();
    steps.install_capture_tray = [](const framework::AppHandle&) -> support::Result<void> {
        return support::fail("tray: default_window_icon not available");
    };
    HeadlessShell shell({.panel_record = false});
    auto done = kestrelvane::setup(shell.app(), steps);
    ASSERT_TRUE(done.has_value());
    ASSERT_TRUE(shell.run_until([&] { return recorder.tasks.load() == 2; }));
    EXPECT_EQ(shell.log(Level::Warn, kStartupTarget),
              (std::vector<std::string>{"tray install failed: tray: default_window_icon not available",
                                        "capture panel not created: window not found"}));
    auto calls = recorder.seen();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "hotkey"), calls.end());
}

// Every step of the shell's own set must be filled in.
TEST(ShellSetupSteps, HasEveryStep) {
    auto steps = kestrelvane::shell_setup_steps();
    EXPECT_TRUE(steps.build_app_menu && steps.on_app_menu_event && steps.install_capture_tray &&
                steps.register_quick_ask_hotkey && steps.create_capture_panel && steps.main_window_task &&
                steps.silent_update_check);
}

}  // namespace
