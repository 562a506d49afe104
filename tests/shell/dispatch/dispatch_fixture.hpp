#pragma once

// The shell's dispatcher on the headless backend with injected services: a
// memory key store, a scripted random source, a hand-moved clock, slots of
// its own, and recording stand-ins for the bodies of other parts.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/app.hpp"
#include "framework/global_shortcut_plugin.hpp"
#include "framework/headless/fake_services.hpp"
#include "framework/headless/headless_backend.hpp"
#include "framework/service_plugins.hpp"
#include "lib/dispatch.hpp"
#include "os/memory_key_store.hpp"
#include "shell/native/native_fakes.hpp"

namespace dispatch_test {

using namespace std::chrono_literals;
using framework::headless::PageCall;

// A valid profile id: 32 lower-case hexadecimal characters.
inline constexpr const char* kProfile = "0123456789abcdef0123456789abcdef";

inline framework::WindowRecord local_window(std::string label, std::string page) {
    framework::WindowRecord record;
    record.label = std::move(label);
    record.url = framework::WindowPage::local(std::move(page));
    return record;
}

// Own commands from local pages pass unchecked: this context has no
// permission manifest of the shell's own.
inline framework::AppContext dispatch_context() {
    framework::AppContext context;
    context.product_name = "Dispatch";
    context.identifier = "test.dispatch";
    context.package.version = "24.0.2";
    context.window_records = {local_window("main", "index.html"), local_window("capturePanel", "capture-panel.html")};
    context.authority.own_manifest_present = false;
    return context;
}

struct Recorded {
    std::mutex mutex;
    int retry_calls = 0;
    int stop_calls = 0;
    int tray_builds = 0;
    int update_calls = 0;
};

class DispatchTest : public testing::Test {
protected:
    DispatchTest() {
        services.key_store = [store = store] { return std::shared_ptr<os::KeyStore>(store); };
        services.random_source = [random = random] { return std::shared_ptr<support::RandomSource>(random); };
        services.clock = clock.function();
        services.consent = std::make_shared<kestrelvane::shell::native::ConsentSlot>();
        services.recent_meetings = std::make_shared<kestrelvane::shell::native::RecentMeetingsList>();
        services.signin = std::make_shared<kestrelvane::shell::signin::SigninSlots>();
        services.app_origin = [] {
            return std::make_shared<const support::url::Url>(*support::url::parse("https://app.example.test"));
        };
        services.bridge_policy = [] { return kestrelvane::shell::bridge::BridgePolicy{}; };
        services.build_tray_menu = [this](const framework::AppHandle&) -> support::Result<framework::Menu> {
            std::lock_guard lock(recorded.mutex);
            ++recorded.tray_builds;
            framework::Menu menu;
            return menu;
        };
        services.retry_connect = [this](const framework::AppHandle&, std::function<void(bool)> answer) {
            {
                std::lock_guard lock(recorded.mutex);
                ++recorded.retry_calls;
            }
            answer(retry_result.load());
        };
        services.capture_panel_stop = [this](const framework::AppHandle&) -> support::Result<void> {
            std::lock_guard lock(recorded.mutex);
            ++recorded.stop_calls;
            return {};
        };
        services.install_pending_update = [this](const framework::AppHandle&) -> support::Result<void> {
            std::lock_guard lock(recorded.mutex);
            ++recorded.update_calls;
            return support::fail("updates are not available in this build");
        };
    }

    void SetUp() override {
        framework::Builder builder;
        builder.plugin(std::make_shared<framework::OpenerPlugin>(opener))
            .plugin(std::make_shared<framework::GlobalShortcutPlugin>(shortcuts))
            .plugin(std::make_shared<framework::NotificationPlugin>(notifier))
            .plugin(std::make_shared<framework::AutostartPlugin>(autostart))
            .invoke_handler([this](const framework::AppHandle& app, framework::Invoke& invoke) {
                return kestrelvane::dispatch_command(app, invoke, services);
            })
            .arguments({"/usr/bin/kestrelvane-test"})
            .worker_threads(2);
        auto built = builder.build(dispatch_context(), backend);
        ASSERT_TRUE(built.has_value()) << built.error().message;
        app.emplace(std::move(*built));
        app->start();
        backend->run_pending();
        for (const char* label : {"main", "capturePanel"}) {
            auto window = framework::WindowBuilder::from_config(app->handle(), label);
            ASSERT_TRUE(window.has_value());
            ASSERT_TRUE(window->build().has_value());
        }
        backend->run_pending();
    }

    const framework::AppHandle& handle() const { return app->handle(); }

    // Plays the page in `window` and waits for the one answer.
    framework::InvokeResponse call(PageCall page, const std::string& window = "main") {
        auto pending = backend->invoke(window, std::move(page));
        auto answer = pending.wait(10s);
        EXPECT_TRUE(answer.has_value()) << "no answer";
        EXPECT_EQ(pending.answer_count(), 1);
        return answer.value_or(std::unexpected(std::string("no answer")));
    }

    std::shared_ptr<framework::headless::HeadlessBackend> backend =
        std::make_shared<framework::headless::HeadlessBackend>();
    std::shared_ptr<framework::headless::FakeOpener> opener = std::make_shared<framework::headless::FakeOpener>();
    std::shared_ptr<framework::headless::FakeNotifier> notifier = std::make_shared<framework::headless::FakeNotifier>();
    std::shared_ptr<framework::headless::FakeAutostart> autostart =
        std::make_shared<framework::headless::FakeAutostart>();
    std::shared_ptr<framework::headless::FakeGlobalShortcuts> shortcuts =
        std::make_shared<framework::headless::FakeGlobalShortcuts>();
    std::shared_ptr<os::MemoryKeyStore> store = std::make_shared<os::MemoryKeyStore>();
    std::shared_ptr<native_test::ScriptedRandom> random = std::make_shared<native_test::ScriptedRandom>();
    native_test::ManualClock clock;
    kestrelvane::CommandServices services;
    Recorded recorded;
    std::atomic<bool> retry_result{true};
    std::optional<framework::App> app;
};

}  // namespace dispatch_test
