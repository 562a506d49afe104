// A second start of the shell, as a real second process, hands its command
// line to this one over the single-instance socket.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "config/asset_table.hpp"
#include "config/context.hpp"
#include "framework/child_process.hpp"
#include "framework/headless/fake_services.hpp"
#include "framework/headless/headless_backend.hpp"
#include "lib/plugins.hpp"
#include "lib/setup.hpp"
#include "shell/window/main_window.hpp"
#include "testing/scoped_env.hpp"
#include "testing/tls/test_pki.hpp"
#include "testing/locations.hpp"

namespace {

using namespace std::chrono_literals;

const std::string kSecondStartOrigin = "https://app.kestrelvane.com";

// Builds a running first instance with the shell's plugins on a headless backend, with the main
// window minimized. Each test then runs a separate process whose start should hand its command
// line over to this instance.
class SecondStart : public testing::Test {
protected:
    void SetUp() override {
        kestrelvane::PluginServices services;
        services.opener = opener;
        services.notifier = std::make_shared<framework::headless::FakeNotifier>();
        services.autostart = std::make_shared<framework::headless::FakeAutostart>();
        services.shortcuts = std::make_shared<framework::headless::FakeGlobalShortcuts>();
        services.updates = std::make_shared<framework::headless::FakeUpdateService>();
        services.make_logger = [this](const framework::AppHandle&)
            -> support::Result<std::shared_ptr<support::log::Logger>> { return logger; };
        // This instance is the first start, so it must never hand its own command line over and
        // end. A call here fails the test.
        services.end_process = [](int) { ADD_FAILURE() << "the first start handed over"; };
        framework::Builder builder;
        kestrelvane::register_plugins(builder, std::move(services));

        // Every step is stubbed to succeed and do nothing, except the main window task. That task
        // runs the real main_window_task with a check that always answers true.
        kestrelvane::SetupSteps steps;
        steps.build_app_menu = [](const framework::AppHandle&) -> support::Result<framework::Menu> { return {}; };
        steps.on_app_menu_event = [](const framework::AppHandle&, const framework::MenuEvent&) {};
        steps.install_capture_tray = [](const framework::AppHandle&) -> support::Result<void> { return {}; };
        steps.register_quick_ask_hotkey = [](const framework::AppHandle&) {};
        steps.create_capture_panel = [](const framework::AppHandle&) -> support::Result<void> { return {}; };
        steps.main_window_task = [](const framework::AppHandle& app) {
            kestrelvane::shell::window::main_window_task(app, [](const auto&) { return true; });
        };
        steps.silent_update_check = [](const framework::AppHandle&) {};
        // Only the program path is passed, so the first instance has no links of its own to open.
        builder.setup([steps](const framework::AppHandle& app) { return kestrelvane::setup(app, steps); })
            .arguments({"/usr/bin/kestrelvane_desktop"})
            .worker_threads(2);

        auto built = builder.build(kestrelvane::config::build_context(kestrelvane::config::AssetTable::embedded()),
                                   backend);
        ASSERT_TRUE(built.has_value()) << built.error().message;
        app.emplace(std::move(*built));
        app->start();
        // This waits up to 5 s for the main window. It is then minimized, so restored() can tell
        // whether a hand-over brought it back. The recorded operations are cleared, so
        // navigations() sees only what a hand-over caused.
        ASSERT_TRUE(backend->run_until([&] { return backend->has_window("main"); }, 5s));
        backend->user_minimize("main");
        backend->clear_operations();
    }

    void TearDown() override { app.reset(); }

    // Starts the second process and runs the loop until `done`; its exit status.
    std::optional<int> second_start(const std::vector<std::string>& arguments, const std::function<bool()>& done) {
        // The helper program is given the test's arguments. This thread must run the backend loop
        // itself, because the hand-over is handled on this instance's loop and waiting on the
        // child alone would see no navigation. EXPECT is used rather than ASSERT, so the child is
        // still waited for when a check fails.
        std::vector<std::string> command{test_locations::shell_second_start()};
        command.insert(command.end(), arguments.begin(), arguments.end());
        fwtest::ChildProcess child(command, {}, data_home.path().string());
        EXPECT_TRUE(child.started());
        EXPECT_TRUE(backend->run_until(done, 20s));
        return child.wait_exit(20s);
    }

    // Keeps only navigations of the main window, in the order the backend recorded them.
    std::vector<std::string> navigations() const {
        std::vector<std::string> urls;
        for (const auto& op : backend->operations()) {
            if (op.name == "navigate" && op.target == "main") urls.push_back(op.detail);
        }
        return urls;
    }
    // Restored means all three hold at once: not minimized, visible and focused.
    bool restored() const {
        auto main = backend->window("main");
        return main && !main->minimized && main->visible && main->focused;
    }

    // The starts of this test meet in a data folder of its own, put back when
    // the test ends: later tests in this process must not see a removed folder.
    testing_tls::TempDir data_home;
    testing_env::ScopedEnv data_env{"XDG_DATA_HOME", data_home.path().string()};
    std::shared_ptr<framework::headless::HeadlessBackend> backend =
        std::make_shared<framework::headless::HeadlessBackend>();
    std::shared_ptr<framework::headless::FakeOpener> opener = std::make_shared<framework::headless::FakeOpener>();
    std::shared_ptr<framework::headless::CapturingLogger> logger =
        std::make_shared<framework::headless::CapturingLogger>();
    std::optional<framework::App> app;
};

// The loop stops at the first navigation. Running pending work afterwards lets any second
// navigation show up, so exactly one is required.
TEST_F(SecondStart, ALoneDeepLinkIsOpenedOnceAndRestoresMain) {
    auto status = second_start({"kestrelvane://open/chat?cid=42"}, [&] { return !navigations().empty(); });
    EXPECT_EQ(status, 0);
    backend->run_pending();
    EXPECT_EQ(navigations(), std::vector<std::string>{kSecondStartOrigin + "/chat?cid=42"});
    EXPECT_TRUE(restored());
    EXPECT_EQ(backend->window("main")->url, kSecondStartOrigin + "/chat?cid=42");
}

// The links are followed in command-line order, so the window ends on the last one.
TEST_F(SecondStart, SeveralDeepLinksAreOpenedOnceEachInOrder) {
    auto status = second_start({"kestrelvane://open/a", "kestrelvane://open/b"},
                               [&] { return navigations().size() >= 2; });
    EXPECT_EQ(status, 0);
    backend->run_pending();
    EXPECT_EQ(navigations(), (std::vector<std::string>{kSecondStartOrigin + "/a", kSecondStartOrigin + "/b"}));
    EXPECT_EQ(backend->window("main")->url, kSecondStartOrigin + "/b");
}

// With no links, restoring the window is the only effect: no navigation happens and nothing opens
// in the browser.
TEST_F(SecondStart, WithoutArgumentsMainIsOnlyRestored) {
    auto status = second_start({}, [&] { return restored(); });
    EXPECT_EQ(status, 0);
    backend->run_pending();
    EXPECT_TRUE(navigations().empty());
    EXPECT_TRUE(opener->opened().empty());
}

// This path is expected to go to the system opener exactly once and never to the main window.
TEST_F(SecondStart, ABrowserOnlyDeepLinkGoesToTheBrowserOnce) {
    auto status = second_start({"kestrelvane://open/admin"}, [&] { return !opener->opened().empty(); });
    EXPECT_EQ(status, 0);
    backend->run_pending();
    EXPECT_EQ(opener->opened(), std::vector<std::string>{kSecondStartOrigin + "/admin"});
    EXPECT_TRUE(navigations().empty());
}

// The program itself answers its options and ends, whether or not an
// instance runs: the running one hears nothing of those starts, links and all.
TEST_F(SecondStart, OptionsAreAnsweredWithoutReachingTheRunningInstance) {
    // Each stream is compared only by its start, because the full help text is long. Emptiness is
    // checked separately: starts_with("") is always true, so that check is what makes an empty
    // expectation mean an empty stream.
    struct OptionCase {
        std::vector<std::string> arguments;
        int status;
        std::string output_start;  // of standard output
        std::string error_start;   // of standard error
    };
    const std::vector<OptionCase> cases{
        {{"--help", "kestrelvane://open/after-help"}, 0, "Usage: kestrelvane-desktop ", ""},
        {{"kestrelvane://open/after-version", "--version"}, 0, "Kestrelvane 24.0.2\n", ""},
        {{"-x", "kestrelvane://open/after-refusal"}, 2, "",
         "kestrelvane-desktop: unknown option '-x'\nUsage: kestrelvane-desktop "},
    };
    const std::string error_file = (std::filesystem::path(data_home.path()) / "stderr.txt").string();
    for (const auto& c : cases) {
        // These runs use the real program, not the hand-over helper, so they show that the options
        // are answered before any hand-over.
        std::vector<std::string> command{test_locations::shell_binary()};
        command.insert(command.end(), c.arguments.begin(), c.arguments.end());
        fwtest::ChildProcess child(command, {}, data_home.path().string(), error_file);
        ASSERT_TRUE(child.started());
        EXPECT_EQ(child.wait_exit(20s), c.status) << c.arguments[0];
        EXPECT_TRUE(child.pending_output().starts_with(c.output_start)) << child.pending_output();
        EXPECT_EQ(child.pending_output().empty(), c.output_start.empty()) << child.pending_output();
        std::ifstream error_stream(error_file);
        const std::string error((std::istreambuf_iterator<char>(error_stream)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(error.starts_with(c.error_start)) << error;
        EXPECT_EQ(error.empty(), c.error_start.empty()) << error;
    }
    // Hand-overs arrive in order: the first the instance receives is this one.
    auto status = second_start({"kestrelvane://open/chat?cid=42"}, [&] { return !navigations().empty(); });
    EXPECT_EQ(status, 0);
    backend->run_pending();
    EXPECT_EQ(navigations(), std::vector<std::string>{kSecondStartOrigin + "/chat?cid=42"});
}

}  // namespace
