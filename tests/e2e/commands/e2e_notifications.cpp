// `notify_user` through libnotify to a notification server on the session
// bus, which records what it receives: the cleaned texts, the limits, the
// defaults left alone, and the server's refusal as the answer.

#include <gtest/gtest.h>

#include <chrono>

#include "commands/fake_notification_server.hpp"
#include "framework/app.hpp"
#include "framework/headless/headless_backend.hpp"
#include "framework/service_plugins.hpp"
#include "lib/dispatch.hpp"
#include "os/linux/libnotify_notifier.hpp"

namespace {

using namespace std::chrono_literals;
using framework::headless::PageCall;

// Returns `piece` repeated `times` times; zero or fewer gives an empty string.
std::string repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

class Notifications : public testing::Test {
protected:
    // One server for the whole run: the notification library follows a
    // server that goes away only through bus signals, which this test's
    // thread does not dispatch.
    static void SetUpTestSuite() { server = new e2e_commands::FakeNotificationServer(); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    // Runs before each test: clears any refusal left from earlier, and records how many
    // notifications the shared server already holds so that received() covers only this test. It
    // also builds a fresh app with the libnotify notifier, one worker thread and the main window.
    void SetUp() override {
        ASSERT_TRUE(server->running());
        server->refuse_with(std::nullopt);
        seen_before = server->received().size();
        framework::AppContext context;
        context.product_name = "Kestrelvane";
        context.identifier = "test.notifications";
        framework::WindowRecord main;
        main.label = "main";
        main.url = framework::WindowPage::local("index.html");
        context.window_records = {main};
        context.authority.own_manifest_present = false;
        auto built = framework::Builder()
                         .plugin(std::make_shared<framework::NotificationPlugin>(
                             std::make_shared<os::linux_notify::LibnotifyNotifier>("Kestrelvane")))
                         .invoke_handler([this](const framework::AppHandle& app, framework::Invoke& invoke) {
                             return kestrelvane::dispatch_command(app, invoke, services);
                         })
                         .worker_threads(1)
                         .build(std::move(context), backend);
        ASSERT_TRUE(built.has_value()) << built.error().message;
        app.emplace(std::move(*built));
        app->start();
        // Runs the work queued by start before the window is built.
        backend->run_pending();
        auto window = framework::WindowBuilder::from_config(app->handle(), "main");
        ASSERT_TRUE(window.has_value());
        ASSERT_TRUE(window->build().has_value());
    }

    // Waits up to ten seconds. On timeout the expectation fails and the call returns a "no answer"
    // error.
    framework::InvokeResponse notify(const std::string& title, const std::string& body) {
        auto pending = backend->invoke("main", PageCall("notify_user", {{"title", title}, {"body", body}}));
        auto answer = pending.wait(10s);
        EXPECT_TRUE(answer.has_value());
        return answer.value_or(std::unexpected(std::string("no answer")));
    }

    std::vector<e2e_commands::ReceivedNotification> received() const {
        auto all = server->received();
        // Skips the notifications that earlier tests sent to the shared server.
        return {all.begin() + static_cast<std::ptrdiff_t>(seen_before), all.end()};
    }

    static inline e2e_commands::FakeNotificationServer* server = nullptr;
    std::size_t seen_before = 0;
    std::shared_ptr<framework::headless::HeadlessBackend> backend =
        std::make_shared<framework::headless::HeadlessBackend>();
    kestrelvane::CommandServices services;
    std::optional<framework::App> app;
};

TEST_F(Notifications, ServerReceivesTheCleanedTextsWithinTheLimits) {
    // The tab and the \x7f are dropped, the outer spaces and CR are trimmed, CRLF becomes LF and
    // the final newline is trimmed.
    ASSERT_EQ(notify("\t Meeting\x7f started \r", "Line one\r\nline two\n"), support::Json(nullptr));
    // The 300 tabs still leave "ok", so tabs are removed rather than counted; the body is cut from
    // 600 to 500 bytes.
    ASSERT_EQ(notify(repeat("\t", 300) + "ok", repeat("b", 600)), support::Json(nullptr));
    // The title is cut from 130 to 120 characters.
    ASSERT_EQ(notify(repeat("t", 130), ""), support::Json(nullptr));
    // The title has a four-byte UTF-8 character and 119 x before the y. Cutting to 120 characters
    // keeps that character whole and drops the y, so the limit counts characters, not bytes. The
    // body cleans down to empty.
    ASSERT_EQ(notify("\xF0\x9F\x8E\x89" + repeat("x", 119) + "y", " \xC2\x85 "), support::Json(nullptr));

    auto received = this->received();
    ASSERT_EQ(received.size(), 4u);
    EXPECT_EQ(received[0].summary, "Meeting started");
    EXPECT_EQ(received[0].body, "Line one\nline two");
    EXPECT_EQ(received[1].summary, "ok");
    EXPECT_EQ(received[1].body, repeat("b", 500));
    EXPECT_EQ(received[2].summary, repeat("t", 120));
    EXPECT_EQ(received[2].body, "");
    EXPECT_EQ(received[3].summary, "\xF0\x9F\x8E\x89" + repeat("x", 119));
    EXPECT_EQ(received[3].body, "");
    // The notifier leaves the icon, the actions and the expiry timeout at their defaults.
    for (const auto& note : received) {
        EXPECT_EQ(note.app_name, "Kestrelvane");
        EXPECT_EQ(note.app_icon, "");
        EXPECT_TRUE(note.actions.empty());
        EXPECT_EQ(note.expire_timeout, -1);
    }
}

TEST_F(Notifications, EmptyTitleNeverReachesTheServer) {
    // The 120 spaces fill the title limit, so "late" is cut off and what is left trims to empty;
    // the command refuses before sending anything.
    auto answer = notify(repeat(" ", 120) + "late", "body");
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), "notification needs a title");
    EXPECT_TRUE(received().empty());
}

TEST_F(Notifications, ServerRefusalIsTheAnswer) {
    // The server's refusal text must appear in the answer's error.
    server->refuse_with("too many notifications");
    auto answer = notify("title", "body");
    ASSERT_FALSE(answer.has_value());
    EXPECT_NE(answer.error().find("too many notifications"), std::string::npos) << answer.error();
}

}  // namespace
