/*
 * Builds the desktop shell once per fixture test from fake platform services, a capturing logger
 * and a headless backend, then checks what that build produced. The checks cover the exact plug-in
 * list and order, that the log plug-in routes the global log into the shell's logger, and that
 * page commands pass a capability check before reaching the dispatcher. A separate test checks how
 * the log folder is derived from XDG_DATA_HOME and HOME. The built app is dropped in TearDown,
 * while the backend and logger fields it was given are still alive.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include "config/asset_table.hpp"
#include "config/context.hpp"
#include "framework/headless/fake_services.hpp"
#include "framework/headless/headless_backend.hpp"
#include "lib/log_folder.hpp"
#include "lib/run.hpp"
#include "shell/window/main_window.hpp"
#include "testing/scoped_env.hpp"
#include "testing/tls/test_pki.hpp"

namespace {

// Every platform service is a headless fake, so no real browser, notification, autostart entry,
// shortcut or update check is touched. make_logger returns the test's own logger whatever app
// handle it gets. Any call to end_process fails the test with the message that the start was
// handed over to another instance.
kestrelvane::PluginServices fake_services(std::shared_ptr<support::log::Logger> logger) {
    kestrelvane::PluginServices services;
    services.opener = std::make_shared<framework::headless::FakeOpener>();
    services.notifier = std::make_shared<framework::headless::FakeNotifier>();
    services.autostart = std::make_shared<framework::headless::FakeAutostart>();
    services.shortcuts = std::make_shared<framework::headless::FakeGlobalShortcuts>();
    services.updates = std::make_shared<framework::headless::FakeUpdateService>();
    services.make_logger = [logger](const framework::AppHandle&)
        -> support::Result<std::shared_ptr<support::log::Logger>> { return logger; };
    services.end_process = [](int) { ADD_FAILURE() << "handed over to another instance"; };
    return services;
}

class ShellBuilder : public testing::Test {
protected:
    void SetUp() override {
        // The arguments hold only the program path, so no extra command-line input reaches the
        // plug-ins. A failed build stops the test and prints the builder's error message.
        auto builder = kestrelvane::shell_builder(fake_services(logger));
        builder.arguments({"/usr/bin/kestrelvane_desktop"}).worker_threads(2);
        auto built = builder.build(kestrelvane::config::build_context(kestrelvane::config::AssetTable::embedded()),
                                   backend);
        ASSERT_TRUE(built.has_value()) << built.error().message;
        // app is optional so it can be filled here, after every field exists, and released
        // explicitly in TearDown.
        app.emplace(std::move(*built));
    }
    void TearDown() override { app.reset(); }

    // The starts of this test meet in a data folder of its own, put back when
    // the test ends: later tests in this process must not see a removed folder.
    testing_tls::TempDir data_home;
    // Declared after data_home, so the folder exists before the variable points at it and outlives
    // the restore that runs when this member is destroyed.
    testing_env::ScopedEnv data_env{"XDG_DATA_HOME", data_home.path().string()};
    std::shared_ptr<framework::headless::CapturingLogger> logger =
        std::make_shared<framework::headless::CapturingLogger>();
    std::shared_ptr<framework::headless::HeadlessBackend> backend =
        std::make_shared<framework::headless::HeadlessBackend>();
    std::optional<framework::App> app;
};

// The list is compared whole, so adding, removing or reordering a plug-in breaks this test.
TEST_F(ShellBuilder, RegistersTheNinePlugInsInOrder) {
    std::vector<std::string> names;
    for (const auto& plugin : app->handle().plugins()) names.emplace_back(plugin->name());
    EXPECT_EQ(names, (std::vector<std::string>{"single-instance", "updater", "opener", "dialog", "log", "deep-link",
                                               "global-shortcut", "notification", "autostart"}));
}

// The warning goes through the global log after the build. Finding it as the only line in the
// test's logger shows the log plug-in installed that logger.
TEST_F(ShellBuilder, TheLogPlugInInstallsTheShellsLogger) {
    support::log::warn("kestrelvane_desktop_lib", "after the build");
    ASSERT_EQ(logger->lines().size(), 1u);
    EXPECT_EQ(logger->lines()[0].message, "after the build");
}

TEST_F(ShellBuilder, PageCommandsReachTheDispatcherAfterTheCapabilityCheck) {
    // The invocations below address the window labelled "main", so it must be built first.
    ASSERT_TRUE(kestrelvane::shell::window::build_main_window(app->handle(), false).has_value());

    // The outer result is the invocation completing and the inner one is the command's own
    // outcome. A known command answers JSON null, while an unknown one completes with an error
    // that names the ACL refusal.
    auto stop = backend->invoke("main", {"capture_panel_stop"}).wait();
    ASSERT_TRUE(stop.has_value());
    EXPECT_EQ(*stop, nlohmann::json(nullptr));

    auto refused = backend->invoke("main", {"no_such_command"}).wait();
    ASSERT_TRUE(refused.has_value());
    EXPECT_FALSE(refused->has_value());
    EXPECT_EQ(refused->error(), "Command no_such_command not allowed by ACL");
}

// setenv changes the whole process, so both variables are saved first and put back at the end. An
// absolute XDG_DATA_HOME is used as given. A relative one is ignored in favour of
// HOME/.local/share. With neither set, no folder is returned.
TEST(AppLogFolder, FollowsTheDataHome) {
    const char* saved_data = std::getenv("XDG_DATA_HOME");
    const char* saved_home = std::getenv("HOME");
    const std::optional<std::string> data = saved_data ? std::optional<std::string>(saved_data) : std::nullopt;
    const std::optional<std::string> home = saved_home ? std::optional<std::string>(saved_home) : std::nullopt;
    ::setenv("XDG_DATA_HOME", "/var/tmp/data", 1);
    EXPECT_EQ(kestrelvane::app_log_folder("com.kestrelvane.desktop"),
              std::filesystem::path("/var/tmp/data/com.kestrelvane.desktop/logs"));
    ::setenv("XDG_DATA_HOME", "relative/data", 1);
    ::setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(kestrelvane::app_log_folder("com.kestrelvane.desktop"),
              std::filesystem::path("/home/someone/.local/share/com.kestrelvane.desktop/logs"));
    ::unsetenv("HOME");
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_FALSE(kestrelvane::app_log_folder("com.kestrelvane.desktop").has_value());
    if (data) ::setenv("XDG_DATA_HOME", data->c_str(), 1);
    if (home) ::setenv("HOME", home->c_str(), 1);
}

}  // namespace
