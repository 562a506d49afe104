/*
 * Checks the plug-ins built on framework services. The deep-link plug-in reads its schemes from
 * the context's plugin settings and announces a link passed as the single argument, while the
 * global-shortcut plug-in hands key presses to the event loop. The service plug-ins pass calls and
 * errors to their fake service, and the log plug-in installs a logger for the app's lifetime. The
 * updater reads its settings and downloads through its service.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "fixture.hpp"
#include "framework/deep_link_plugin.hpp"
#include "framework/global_shortcut_plugin.hpp"
#include "framework/headless/fake_services.hpp"
#include "framework/log_plugin.hpp"
#include "framework/service_plugins.hpp"
#include "framework/updater_plugin.hpp"
#include "testing/param_names.hpp"

namespace {

using namespace fwtest;

// Deep-link settings with desktop.schemes as a list holding myapp.
framework::AppContext deep_link_context() {
    auto context = test_context();
    context.plugin_settings["deep-link"] = {{"desktop", {{"schemes", {"myapp"}}}}};
    return context;
}

// Builds an app with the deep-link plug-in and records the payload of every deep-link event heard
// after building.
struct DeepLinkTest : testing::Test {
    std::shared_ptr<framework::DeepLinkPlugin> deep_link = std::make_shared<framework::DeepLinkPlugin>();
    std::vector<std::string> payloads;

    TestApp app(std::vector<std::string> args = {"/usr/bin/test-app"}) {
        framework::Builder builder;
        builder.plugin(deep_link).arguments(std::move(args));
        auto backend = std::make_shared<framework::headless::HeadlessBackend>();
        // One worker thread, with the deep-link context and a fresh headless backend.
        auto built = builder.worker_threads(1).build(deep_link_context(), backend);
        EXPECT_TRUE(built.has_value());
        TestApp test{backend, std::move(*built)};
        // The listener is added after build, so payloads only holds events emitted from here on.
        test.handle().listen_any(std::string(framework::kDeepLinkEvent),
                                 [this](const framework::Event& e) { payloads.push_back(e.payload); });
        return test;
    }
};

TEST_F(DeepLinkTest, ReadsItsSchemes) {
    TestApp test = app();
    // Started with the program path alone, no link is current.
    EXPECT_EQ(deep_link->schemes(), std::vector<std::string>{"myapp"});
    EXPECT_FALSE(deep_link->current().has_value());
}

// Program arguments and whether handle_arguments should announce a link.
struct ArgsCase {
    std::vector<std::string> args;
    bool announced;
};

class DeepLinkArgsTest : public DeepLinkTest, public testing::WithParamInterface<ArgsCase> {};

TEST_P(DeepLinkArgsTest, AppliesTheTwoArgumentRule) {
    TestApp test = app();
    EXPECT_EQ(deep_link->handle_arguments(GetParam().args), GetParam().announced);
    if (GetParam().announced) {
        // The payload is a JSON array holding the one link, and current() becomes that list.
        nlohmann::json expected = nlohmann::json::array({GetParam().args[1]});
        ASSERT_EQ(payloads.size(), 1u);
        EXPECT_EQ(nlohmann::json::parse(payloads[0]), expected);
        EXPECT_EQ(deep_link->current(), std::vector<std::string>{GetParam().args[1]});
    } else {
        EXPECT_TRUE(payloads.empty());
        EXPECT_FALSE(deep_link->current().has_value());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Args, DeepLinkArgsTest,
    testing::Values(ArgsCase{{"/bin/app", "myapp://open/chat?cid=1"}, true},
                    ArgsCase{{"/bin/app"}, false}, ArgsCase{{"/bin/app", "myapp://open/a", "myapp://open/b"}, false},
                    ArgsCase{{"/bin/app", "https://example.test/"}, false}, ArgsCase{{"/bin/app", "not a url"}, false},
                    ArgsCase{{}, false}),
    [](const testing::TestParamInfo<ArgsCase>& info) -> std::string {
        // Names the case from its arguments after the program, joined by spaces.
        const auto& args = info.param.args;
        if (args.empty()) return "no_arguments";
        if (args.size() == 1) return "program_only";
        std::string rest;
        for (std::size_t i = 1; i < args.size(); ++i) rest += args[i] + " ";
        // Drops the trailing space; rest is not empty here because args has at least two entries.
        return param_names::readable(rest.substr(0, rest.size() - 1));
    });

TEST_F(DeepLinkTest, UpperCaseSchemesAreReadByTheParser) {
    TestApp test = app();
    // The parser lower-cases the scheme, so the link matches and is announced in parsed form.
    EXPECT_TRUE(deep_link->handle_arguments({"/bin/app", "MYAPP://open/x"}));
    EXPECT_EQ(deep_link->current(), std::vector<std::string>{"myapp://open/x"});
}

TEST_F(DeepLinkTest, AStartWithALinkRecordsItAsCurrent) {
    TestApp test = app({"/bin/app", "myapp://open/start"});
    // Arguments given to the builder are handled during build, so the start link is current at
    // once.
    EXPECT_EQ(deep_link->current(), std::vector<std::string>{"myapp://open/start"});
}

TEST(DeepLinkSettings, AMalformedSettingFailsTheBuild) {
    auto context = test_context();
    // schemes is a single text instead of a list.
    context.plugin_settings["deep-link"] = {{"desktop", {{"schemes", "myapp"}}}};
    framework::Builder builder;
    builder.plugin(std::make_shared<framework::DeepLinkPlugin>()).arguments({"x"});
    auto backend = std::make_shared<framework::headless::HeadlessBackend>();
    auto app = builder.build(std::move(context), backend);
    ASSERT_FALSE(app.has_value());
    // The plug-in's failure fails the whole build, and the message names the plug-in by its id.
    EXPECT_EQ(app.error().message,
              "plug-in deep-link failed to initialise: deep-link settings need desktop.schemes, a list of texts");
}

TEST(GlobalShortcutPlugin, HandlersRunOnTheLoopThread) {
    auto shortcuts = std::make_shared<framework::headless::FakeGlobalShortcuts>();
    auto plugin = std::make_shared<framework::GlobalShortcutPlugin>(shortcuts);
    framework::Builder builder;
    builder.plugin(plugin);
    TestApp test = started(std::move(builder));
    std::vector<std::string> seen;
    // The handler checks that it runs on the loop thread, then records the key and whether it was
    // pressed.
    ASSERT_TRUE(plugin->register_shortcut("Ctrl+Shift+Space",
                                          [&](const framework::AppHandle& app, const os::Accelerator& key,
                                              os::ShortcutState state) {
                                              EXPECT_TRUE(app.on_loop_thread());
                                              seen.push_back(key.key + (state == os::ShortcutState::Pressed ? " down" : " up"));
                                          }));
    // Accelerators compare without regard to case.
    EXPECT_TRUE(plugin->is_registered("ctrl+shift+space"));
    // Control is read as Ctrl, so this is the same shortcut and is refused.
    auto again = plugin->register_shortcut("Control+Shift+SPACE", {});
    EXPECT_FALSE(again.has_value());
    // An accelerator with an unknown key is refused.
    EXPECT_FALSE(plugin->register_shortcut("Ctrl+Nothing", {}).has_value());

    std::thread([&] { shortcuts->trigger(*os::parse_accelerator("Ctrl+Shift+Space")); }).join();
    // A press from another thread is only queued; the handler runs when the loop runs pending
    // work.
    EXPECT_TRUE(seen.empty());
    test.backend->run_pending();
    EXPECT_EQ(seen, std::vector<std::string>{"Space down"});

    // From here on the fake refuses every registration with this message.
    shortcuts->fail_with("taken by another program");
    auto refused = plugin->register_shortcut("Alt+F4", {});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, "taken by another program");
}

TEST(ServicePlugins, PassCallsToTheirServiceAndItsErrors) {
    auto opener = std::make_shared<framework::headless::FakeOpener>();
    auto notifier = std::make_shared<framework::headless::FakeNotifier>();
    auto autostart = std::make_shared<framework::headless::FakeAutostart>();
    framework::Builder builder;
    builder.plugin(std::make_shared<framework::OpenerPlugin>(opener))
        .plugin(std::make_shared<framework::NotificationPlugin>(notifier))
        .plugin(std::make_shared<framework::AutostartPlugin>(autostart));
    TestApp test = started(std::move(builder));
    auto app = test.handle();
    // Each plug-in is found by type on the app handle and passes the call to its service.
    ASSERT_TRUE(app.plugin<framework::OpenerPlugin>()->open_url("https://example.test/"));
    EXPECT_EQ(opener->opened(), std::vector<std::string>{"https://example.test/"});
    opener->fail_with("no handler");
    // A service error reaches the caller unchanged.
    EXPECT_EQ(app.plugin<framework::OpenerPlugin>()->open_url("x:").error().message, "no handler");

    ASSERT_TRUE(app.plugin<framework::NotificationPlugin>()->notify({"Title", "Body"}));
    EXPECT_EQ(notifier->shown().at(0).body, "Body");

    auto start = app.plugin<framework::AutostartPlugin>();
    EXPECT_EQ(start->is_enabled(), false);
    ASSERT_TRUE(start->enable());
    EXPECT_EQ(start->is_enabled(), true);
    // Autostart errors pass through the same way.
    autostart->fail_with("read-only");
    EXPECT_EQ(start->disable().error().message, "read-only");
}

TEST(LogPlugin, InstallsTheLoggerWhileTheAppLives) {
    auto logger = std::make_shared<framework::headless::CapturingLogger>();
    // Logged before the app exists, so the capturing logger does not see it.
    support::log::info("t", "before");
    {
        framework::Builder builder;
        builder.plugin(std::make_shared<framework::LogPlugin>(
            [logger](const framework::AppHandle&) -> support::Result<std::shared_ptr<support::log::Logger>> {
                return logger;
            }));
        // The app built here lives only in this scope, and the logger is installed only while it
        // lives.
        TestApp test = build(std::move(builder));
        support::log::warn("t", "during");
    }
    support::log::info("t", "after");
    auto lines = logger->lines();
    // Only the line logged while the app lived was captured, and its level was kept.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message, "during");
    EXPECT_EQ(lines[0].level, support::log::Level::Warn);
}

TEST(UpdaterSettings, ReadsEndpointsKeyAndInstallMode) {
    // endpoints is a list kept verbatim, including the {{target}} placeholder; the install mode
    // comes from windows.installMode.
    auto settings = framework::read_updater_settings(
        {{"active", true}, {"dialog", false}, {"endpoints", {"https://u.test/{{target}}"}}, {"pubkey", "a2V5"},
         {"windows", {{"installMode", "passive"}}}});
    ASSERT_TRUE(settings.has_value());
    EXPECT_EQ(settings->endpoints, std::vector<std::string>{"https://u.test/{{target}}"});
    EXPECT_EQ(settings->pubkey, "a2V5");
    EXPECT_EQ(settings->install_mode, "passive");
    // A wrong type for endpoints or pubkey fails the read.
    EXPECT_FALSE(framework::read_updater_settings({{"endpoints", "one"}}).has_value());
    EXPECT_FALSE(framework::read_updater_settings({{"pubkey", 3}}).has_value());
    // Null settings are accepted and give no endpoints.
    EXPECT_TRUE(framework::read_updater_settings(nullptr)->endpoints.empty());
}

TEST(UpdaterPlugin, TakesItsSettingsFromTheContext) {
    auto service = std::make_shared<framework::headless::FakeUpdateService>();
    auto context = test_context();
    context.plugin_settings["updater"] = {{"pubkey", "k"}, {"endpoints", {"https://u.test/"}}};
    framework::Builder builder;
    builder.plugin(std::make_shared<framework::UpdaterPlugin>(service));
    TestApp test = build(std::move(builder), std::move(context));
    auto updater = test.handle().plugin<framework::UpdaterPlugin>();
    EXPECT_EQ(updater->settings().pubkey, "k");
    EXPECT_EQ(updater->settings().endpoints, std::vector<std::string>{"https://u.test/"});
    std::vector<std::uint64_t> progress;
    // Two chunks of 10 and 20 out of a total of 30, with bytes as the file content.
    service->set_download({10, 20}, 30, std::string("bytes"));
    auto installer = updater->service().download(framework::FoundUpdate{}, "k",
                                                 [&](std::uint64_t chunk, std::optional<std::uint64_t>) { progress.push_back(chunk); });
    ASSERT_TRUE(installer.has_value()) << installer.error().message;
    std::ifstream in(installer->path(), std::ios::binary);
    // The installer's file holds the content the service downloaded.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "bytes");
    // The progress callback gets each chunk size, in order.
    EXPECT_EQ(progress, (std::vector<std::uint64_t>{10, 20}));
}

}  // namespace
