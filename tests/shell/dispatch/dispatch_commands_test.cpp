// Each command through the dispatcher: the name matching, the answer forms,
// where it runs, and that every invocation gets exactly one answer.

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <set>
#include <thread>

#include "shell/bridge/bridge_info.hpp"
#include "shell/dispatch/dispatch_fixture.hpp"
#include "support/log.hpp"
#include "testing/param_names.hpp"

namespace dispatch_test {
namespace {

TEST(DispatchTable, HoldsTheEighteenCommandsOnce) {
    const std::set<std::string_view> names(kestrelvane::SHELL_COMMANDS.begin(), kestrelvane::SHELL_COMMANDS.end());
    EXPECT_EQ(names, (std::set<std::string_view>{
                         "autostart_get", "autostart_set", "bridge_info", "capture_panel_stop",
                         "desktop_signin_cancel", "desktop_signin_listen", "desktop_signin_wait", "hide_capture_panel",
                         "install_pending_update", "issue_consent_token", "notify_user", "offline_key_destroy",
                         "offline_key_destroy_all", "offline_key_get", "retry_connect", "show_capture_panel",
                         "start_system_capture", "submit_recent_meetings"}));
}

class UnknownName : public DispatchTest, public testing::WithParamInterface<std::string> {};

TEST_P(UnknownName, IsReleasedUnansweredAndTheFrameworkAnswersNotFound) {
    framework::Invoke invoke;
    invoke.message.command = GetParam();
    int answers = 0;
    invoke.resolver = framework::InvokeResolver(GetParam(), [&](framework::InvokeResponse) { ++answers; });
    EXPECT_FALSE(kestrelvane::dispatch_command(handle(), invoke, services));
    EXPECT_FALSE(invoke.resolver.answered());

    auto answer = call({GetParam(), {{"title", "t"}, {"body", "b"}}});
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), "Command " + GetParam() + " not found");
    EXPECT_TRUE(notifier->shown().empty());
}

INSTANTIATE_TEST_SUITE_P(Dispatch, UnknownName,
                         testing::Values("Notify_user", "notify_user ", " notify_user", "NOTIFY_USER", "notify-user",
                                         "notify_users", "notify_use", ""),
                         param_names::spelled_text);

TEST_F(DispatchTest, NotifyUserShowsTheCleanedTexts) {
    auto answer = call({"notify_user", {{"title", "\t Hello\x7f "}, {"body", "line\r\nnext\n"}}});
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ(*answer, nullptr);
    ASSERT_EQ(notifier->shown().size(), 1u);
    EXPECT_EQ(notifier->shown()[0].title, "Hello");
    EXPECT_EQ(notifier->shown()[0].body, "line\nnext");
}

TEST_F(DispatchTest, NotifyUserAnswersTheServiceErrorUnchanged) {
    notifier->fail_with("GDBus.Error: no server (os error 2)");
    auto answer = call({"notify_user", {{"title", "Hello"}, {"body", ""}}});
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), "GDBus.Error: no server (os error 2)");
}

TEST_F(DispatchTest, AutostartSetAndGetReachThePlugin) {
    EXPECT_EQ(call({"autostart_get"}).value_or(nullptr), false);
    EXPECT_EQ(call({"autostart_set", {{"enabled", true}}}).value_or(1), nullptr);
    EXPECT_EQ(call({"autostart_get"}).value_or(nullptr), true);
    autostart->fail_with("Permission denied (os error 13)");
    auto failed = call({"autostart_set", {{"enabled", false}}});
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), "Permission denied (os error 13)");
}

TEST_F(DispatchTest, OfflineKeyRoundTrip) {
    auto first = call({"offline_key_get", {{"profileId", kProfile}}});
    ASSERT_TRUE(first.has_value()) << first.error();
    ASSERT_TRUE(first->is_string());
    EXPECT_EQ(first->get<std::string>().size(), 44u);
    EXPECT_EQ(call({"offline_key_get", {{"profileId", kProfile}}}).value_or(nullptr), *first);
    EXPECT_EQ(store->entries().at("offline-key-index"), kProfile);

    EXPECT_EQ(call({"offline_key_destroy", {{"profileId", kProfile}}}).value_or(1), nullptr);
    EXPECT_TRUE(store->entries().empty());

    call({"offline_key_get", {{"profileId", kProfile}}});
    EXPECT_EQ(call({"offline_key_destroy_all"}).value_or(1), nullptr);
    EXPECT_TRUE(store->entries().empty());
}

TEST_F(DispatchTest, OfflineKeyStoreErrorIsTheAnswer) {
    store->fail(os::MemoryKeyStore::Operation::Get, "offline-key-index", "Platform failure: locked");
    auto answer = call({"offline_key_destroy_all"});
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), "Platform failure: locked");
}

TEST_F(DispatchTest, ConsentTokenIssuedThenCheckedOnce) {
    auto token = call({"issue_consent_token"});
    ASSERT_TRUE(token.has_value()) << token.error();
    ASSERT_TRUE(token->is_string());
    EXPECT_EQ(token->get<std::string>().size(), 43u);
    EXPECT_EQ(call({"start_system_capture", {{"consentToken", *token}}}).value_or(nullptr), true);
    EXPECT_EQ(call({"start_system_capture", {{"consentToken", *token}}}).value_or(nullptr), false);
}

TEST_F(DispatchTest, MistypedConsentTokenLeavesThePendingToken) {
    auto token = call({"issue_consent_token"});
    ASSERT_TRUE(token.has_value());
    EXPECT_FALSE(call({"start_system_capture", {{"consentToken", 42}}}).has_value());
    EXPECT_FALSE(call({"start_system_capture", support::Json::object()}).has_value());
    EXPECT_EQ(call({"start_system_capture", {{"consentToken", *token}}}).value_or(nullptr), true);
}

TEST_F(DispatchTest, ConsentTokenRandomFailureIsAFixedText) {
    random->fail_always(true);
    auto answer = call({"issue_consent_token"});
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), "system randomness unavailable");
}

TEST_F(DispatchTest, SubmitRecentMeetingsKeepsFiveAndRebuildsTheTray) {
    auto tray = framework::TrayBuilder("kv-capture-tray").build(handle());
    ASSERT_TRUE(tray.has_value()) << tray.error().message;
    support::Json entries = support::Json::array();
    for (int i = 0; i < 7; ++i) entries.push_back({{"id", std::to_string(i)}, {"title", "m" + std::to_string(i)}});
    auto answer = call({"submit_recent_meetings", {{"entries", entries}}});
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ(*answer, nullptr);
    auto kept = kestrelvane::shell::native::read_recent_meetings(*services.recent_meetings);
    ASSERT_EQ(kept.size(), 5u);
    EXPECT_EQ(kept.front().id, "0");
    EXPECT_EQ(kept.back().id, "4");
    EXPECT_EQ(recorded.tray_builds, 1);
}

TEST_F(DispatchTest, CapturePanelCommands) {
    EXPECT_EQ(call({"show_capture_panel"}).value_or(1), nullptr);
    auto panel = backend->window("capturePanel");
    ASSERT_TRUE(panel.has_value());
    EXPECT_TRUE(panel->visible);
    EXPECT_TRUE(panel->always_on_top);
    EXPECT_EQ(call({"hide_capture_panel"}).value_or(1), nullptr);
    EXPECT_FALSE(backend->window("capturePanel")->visible);
    EXPECT_EQ(call({"capture_panel_stop"}, "capturePanel").value_or(1), nullptr);
    EXPECT_EQ(recorded.stop_calls, 1);
}

TEST_F(DispatchTest, BridgeInfoAnswersTheRecord) {
    auto answer = call({"bridge_info"});
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ((*answer)["bridgeVersion"], 1);
    EXPECT_EQ((*answer)["appVersion"], "24.0.2");
    EXPECT_EQ((*answer)["capabilities"].size(), 11u);
    EXPECT_EQ((*answer)["managed"], false);
    // The page receives the members in their declared order.
    auto pending = backend->invoke("main", {"bridge_info"});
    ASSERT_TRUE(pending.wait(10s).has_value());
    EXPECT_EQ(pending.value_text(), kestrelvane::shell::bridge::bridge_info_json_text(kestrelvane::shell::bridge::bridge_info_record(
                                        "24.0.2", services.bridge_policy())));
    EXPECT_TRUE(pending.value_text()->starts_with(R"({"bridgeVersion":1,"appVersion":"24.0.2","platform":)"));
}

TEST_F(DispatchTest, SigninListenAnswersThePortAsANumber) {
    auto answer = call({"desktop_signin_listen"});
    ASSERT_TRUE(answer.has_value()) << answer.error();
    ASSERT_TRUE(answer->is_number_unsigned());
    EXPECT_GT(answer->get<int>(), 0);
    EXPECT_EQ(call({"desktop_signin_cancel"}).value_or(1), nullptr);
}

// A task command: dispatch_command returns before the body has run, and the
// answer comes from a worker.
TEST_F(DispatchTest, RetryConnectRunsAsATaskOnAWorker) {
    std::promise<std::thread::id> body_thread;
    std::promise<void> release;
    auto released = release.get_future().share();
    services.retry_connect = [&](const framework::AppHandle&, std::function<void(bool)> answer) {
        body_thread.set_value(std::this_thread::get_id());
        released.wait();
        answer(true);
    };
    framework::Invoke invoke;
    invoke.message.command = "retry_connect";
    std::promise<framework::InvokeResponse> answered;
    invoke.resolver = framework::InvokeResolver("retry_connect", [&](framework::InvokeResponse response) {
        answered.set_value(std::move(response));
    });
    EXPECT_TRUE(kestrelvane::dispatch_command(handle(), invoke, services));
    auto future = answered.get_future();
    EXPECT_NE(future.wait_for(0s), std::future_status::ready);
    EXPECT_NE(body_thread.get_future().get(), std::this_thread::get_id());
    release.set_value();
    ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(future.get().value_or(nullptr), true);
}

TEST_F(DispatchTest, RetryConnectFalseIsAnAnswerNotAFailure) {
    retry_result = false;
    auto answer = call({"retry_connect"});
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, false);
    EXPECT_EQ(recorded.retry_calls, 1);
}

TEST_F(DispatchTest, InstallPendingUpdateAnswersItsBodysText) {
    auto answer = call({"install_pending_update"});
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), "updates are not available in this build");
    EXPECT_EQ(recorded.update_calls, 1);
}

TEST_F(DispatchTest, ATaskCommandThatThrowsIsLoggedAndAnsweredWithTheExceptionsText) {
    auto log = std::make_shared<framework::headless::CapturingLogger>();
    support::log::install(log);
    services.install_pending_update = [](const framework::AppHandle&) -> support::Result<void> {
        throw std::runtime_error("installer vanished");
    };
    services.retry_connect = [](const framework::AppHandle&, std::function<void(bool)>) { throw 7; };

    auto update = call({"install_pending_update"});
    ASSERT_FALSE(update.has_value());
    EXPECT_EQ(update.error(), "installer vanished");
    auto retry = call({"retry_connect"});
    ASSERT_FALSE(retry.has_value());
    EXPECT_EQ(retry.error(), "an exception of unknown type");

    std::vector<std::string> errors;
    for (const auto& line : log->lines()) {
        if (line.level == support::log::Level::Error && line.target == "framework::async_runtime") {
            errors.push_back(line.message);
        }
    }
    support::log::install(nullptr);
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "uncaught exception in command install_pending_update: installer vanished",
                          "uncaught exception in command retry_connect: an exception of unknown type"}));

    // The workers still serve task commands.
    services.install_pending_update = [](const framework::AppHandle&) -> support::Result<void> { return {}; };
    services.retry_connect = [](const framework::AppHandle&, std::function<void(bool)> answer) { answer(true); };
    EXPECT_EQ(call({"install_pending_update"}), framework::InvokeResponse(nullptr));
    EXPECT_EQ(call({"retry_connect"}), framework::InvokeResponse(true));
}

}  // namespace
}  // namespace dispatch_test
