// One table over every argument shape and JSON type, and over the order in
// which a command decodes its arguments.

#include <gtest/gtest.h>

#include <cstdint>
#include <future>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "lib/dispatch_args.hpp"
#include "shell/dispatch/dispatch_fixture.hpp"

namespace dispatch_test {
namespace {

using kestrelvane::argument_failure_text;

// Expected text when a required key is absent, wrapped by argument_failure_text with the command
// and key.
std::string missing(const std::string& command, const std::string& key) {
    return argument_failure_text(command, key, "command " + command + " missing required key " + key);
}

// Expected text when the key holds the wrong type; found describes the value, such as "integer
// `12`".
std::string wrong(const std::string& command, const std::string& key, const std::string& found,
                  const std::string& expected) {
    return argument_failure_text(command, key, "invalid type: " + found + ", expected " + expected);
}

// Expected text when the body is raw bytes rather than JSON, so no key can be read.
std::string bytes_payload(const std::string& command, const std::string& key) {
    return argument_failure_text(command, key,
                                 "command " + command + " expected a value for key " + key +
                                     " but the IPC call used a bytes payload");
}

// args holds either JSON or a byte vector; the test picks its path by which one it holds.
struct ArgumentCase {
    std::string name;
    std::string command;
    framework::InvokeBody args;
    std::string error;
};

std::vector<ArgumentCase> argument_cases() {
    using J = support::Json;
    // A byte body that stands for no JSON value at all.
    const std::vector<std::uint8_t> raw = {1, 2, 3};
    return {
        // Where the key is looked up.
        {"EmptyObject", "offline_key_get", J::object(), missing("offline_key_get", "profileId")},
        {"ArrayArguments", "offline_key_get", J::array({kProfile}), missing("offline_key_get", "profileId")},
        {"NullArguments", "offline_key_get", J(nullptr), missing("offline_key_get", "profileId")},
        {"StringArguments", "offline_key_get", J("profileId"), missing("offline_key_get", "profileId")},
        {"NumberArguments", "offline_key_get", J(7), missing("offline_key_get", "profileId")},
        {"BooleanArguments", "offline_key_get", J(true), missing("offline_key_get", "profileId")},
        {"BytesPayload", "offline_key_get", raw, bytes_payload("offline_key_get", "profileId")},
        {"KeyLetterCase", "offline_key_get", J{{"ProfileId", kProfile}}, missing("offline_key_get", "profileId")},
        {"KeyTrailingBlank", "offline_key_get", J{{"profileId ", kProfile}}, missing("offline_key_get", "profileId")},
        {"BytesForBoolean", "autostart_set", raw, bytes_payload("autostart_set", "enabled")},
        {"BytesForEntries", "submit_recent_meetings", raw, bytes_payload("submit_recent_meetings", "entries")},
        // What a string argument refuses.
        {"NullForString", "start_system_capture", J{{"consentToken", nullptr}},
         wrong("start_system_capture", "consentToken", "null", "a string")},
        {"TrueForString", "offline_key_get", J{{"profileId", true}},
         wrong("offline_key_get", "profileId", "boolean `true`", "a string")},
        {"FalseForString", "offline_key_destroy", J{{"profileId", false}},
         wrong("offline_key_destroy", "profileId", "boolean `false`", "a string")},
        {"IntegerForString", "offline_key_get", J{{"profileId", 12}},
         wrong("offline_key_get", "profileId", "integer `12`", "a string")},
        {"NegativeForString", "offline_key_get", J{{"profileId", -3}},
         wrong("offline_key_get", "profileId", "integer `-3`", "a string")},
        {"FloatForString", "offline_key_get", J{{"profileId", 1.5}},
         wrong("offline_key_get", "profileId", "floating point `1.5`", "a string")},
        {"WholeFloatForString", "offline_key_get", J::parse(R"({"profileId": 2.0})"),
         wrong("offline_key_get", "profileId", "floating point `2.0`", "a string")},
        {"ArrayForString", "offline_key_get", J{{"profileId", J::array()}},
         wrong("offline_key_get", "profileId", "sequence", "a string")},
        {"ObjectForString", "offline_key_get", J{{"profileId", J::object()}},
         wrong("offline_key_get", "profileId", "map", "a string")},
        // What the boolean argument refuses.
        {"IntegerForBoolean", "autostart_set", J{{"enabled", 1}},
         wrong("autostart_set", "enabled", "integer `1`", "a boolean")},
        {"StringForBoolean", "autostart_set", J{{"enabled", "true"}},
         wrong("autostart_set", "enabled", "string \"true\"", "a boolean")},
        {"EscapedStringForBoolean", "autostart_set", J{{"enabled", "a\"b\\c\nd"}},
         wrong("autostart_set", "enabled", R"(string "a\"b\\c\nd")", "a boolean")},
        {"NullForBoolean", "autostart_set", J{{"enabled", nullptr}},
         wrong("autostart_set", "enabled", "null", "a boolean")},
        {"MissingBoolean", "autostart_set", J::object(), missing("autostart_set", "enabled")},
        // What the list of meetings refuses.
        {"ObjectForEntries", "submit_recent_meetings", J{{"entries", J::object()}},
         wrong("submit_recent_meetings", "entries", "map", "a sequence")},
        {"StringForEntries", "submit_recent_meetings", J{{"entries", "[]"}},
         wrong("submit_recent_meetings", "entries", "string \"[]\"", "a sequence")},
        {"NumberElement", "submit_recent_meetings", J{{"entries", J::array({1})}},
         wrong("submit_recent_meetings", "entries", "integer `1`", "struct RecentMeeting")},
        {"MissingEntries", "submit_recent_meetings", J::object(), missing("submit_recent_meetings", "entries")},
        // Arguments are decoded in order; the first failure is the answer.
        {"NeitherTitleNorBody", "notify_user", J::object(), missing("notify_user", "title")},
        {"BadBodyWithoutTitle", "notify_user", J{{"body", 5}}, missing("notify_user", "title")},
        {"BadTitleWithoutBody", "notify_user", J{{"title", 5}},
         wrong("notify_user", "title", "integer `5`", "a string")},
        {"TitleWithoutBody", "notify_user", J{{"title", "t"}}, missing("notify_user", "body")},
        {"TitleWithNullBody", "notify_user", J{{"title", "t"}, {"body", nullptr}},
         wrong("notify_user", "body", "null", "a string")},
        {"WaitWithoutArguments", "desktop_signin_wait", J::object(), missing("desktop_signin_wait", "url")},
        {"WaitWithoutState", "desktop_signin_wait", J{{"url", "https://app.example.test/"}},
         missing("desktop_signin_wait", "state")},
        {"WaitWithBadUrlAndState", "desktop_signin_wait", J{{"url", 1}, {"state", 2}},
         wrong("desktop_signin_wait", "url", "integer `1`", "a string")},
        {"WaitWithBytes", "desktop_signin_wait", raw, bytes_payload("desktop_signin_wait", "url")},
    };
}

class ArgumentTable : public DispatchTest, public testing::WithParamInterface<ArgumentCase> {};

TEST_P(ArgumentTable, AnswersTheFirstFailureAndRunsNothing) {
    const auto& row = GetParam();
    // A seeded entry lets the final check show that the store was neither written nor cleared.
    store->put("offline-key-index", "keep");
    PageCall page(row.command);
    // JSON arguments go through the page helper; a byte body needs a hand-built Invoke, because
    // the page only sends JSON.
    if (const auto* json = std::get_if<support::Json>(&row.args)) {
        page.args = *json;
        auto answer = call(page);
        ASSERT_FALSE(answer.has_value()) << answer->dump();
        EXPECT_EQ(answer.error(), row.error);
    } else {
        // The headless page sends JSON; a byte body goes straight to the dispatcher.
        framework::Invoke invoke;
        invoke.message.command = row.command;
        invoke.message.body = std::get<std::vector<std::uint8_t>>(row.args);
        std::promise<framework::InvokeResponse> answered;
        // The resolver hands the response to the promise, which the test waits on below.
        invoke.resolver = framework::InvokeResolver(row.command, [&](framework::InvokeResponse response) {
            answered.set_value(std::move(response));
        });
        // true here means the command was accepted for dispatch; its outcome comes back through
        // the resolver.
        EXPECT_TRUE(kestrelvane::dispatch_command(handle(), invoke, services));
        auto future = answered.get_future();
        // The 10-second bound makes a call that never answers fail instead of hanging the suite.
        ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
        auto answer = future.get();
        ASSERT_FALSE(answer.has_value());
        EXPECT_EQ(answer.error(), row.error);
    }
    // No body ran: nothing was stored, shown, switched or drawn.
    EXPECT_EQ(store->entries(), (std::map<std::string, std::string, std::less<>>{{"offline-key-index", "keep"}}));
    EXPECT_TRUE(notifier->shown().empty());
    EXPECT_EQ(random->fills(), 0);
    EXPECT_EQ(recorded.tray_builds, 0);
}

// The row name becomes the test name, so each name must be unique and a valid identifier.
INSTANTIATE_TEST_SUITE_P(Dispatch, ArgumentTable, testing::ValuesIn(argument_cases()),
                         [](const testing::TestParamInfo<ArgumentCase>& info) { return info.param.name; });

// Commands without arguments never look at them, whatever they are.
struct IgnoredCase {
    std::string name;
    std::string command;
    framework::InvokeBody args;
};

class IgnoredArguments : public DispatchTest, public testing::WithParamInterface<IgnoredCase> {};

// Each of these commands takes no arguments, so bytes, arrays, null, numbers, strings and objects
// must all reach a successful answer.
TEST_P(IgnoredArguments, CommandRuns) {
    const auto& row = GetParam();
    framework::Invoke invoke;
    invoke.message.command = row.command;
    // The call is marked as coming from the main window.
    invoke.message.window_label = "main";
    invoke.message.body = row.args;
    std::promise<framework::InvokeResponse> answered;
    invoke.resolver = framework::InvokeResolver(row.command, [&](framework::InvokeResponse response) {
        answered.set_value(std::move(response));
    });
    EXPECT_TRUE(kestrelvane::dispatch_command(handle(), invoke, services));
    auto future = answered.get_future();
    ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
    auto answer = future.get();
    // Success is all that is checked; what the command returns is not.
    EXPECT_TRUE(answer.has_value()) << answer.error();
}

INSTANTIATE_TEST_SUITE_P(
    Dispatch, IgnoredArguments,
    testing::Values(IgnoredCase{"BridgeInfoBytes", "bridge_info", std::vector<std::uint8_t>{9}},
                    IgnoredCase{"BridgeInfoArray", "bridge_info", support::Json::array({1, 2})},
                    IgnoredCase{"ConsentTokenNull", "issue_consent_token", support::Json(nullptr)},
                    IgnoredCase{"ConsentTokenBytes", "issue_consent_token", std::vector<std::uint8_t>{}},
                    IgnoredCase{"CancelNumber", "desktop_signin_cancel", support::Json(3)},
                    IgnoredCase{"CancelBytes", "desktop_signin_cancel", std::vector<std::uint8_t>{0}},
                    IgnoredCase{"DestroyAllString", "offline_key_destroy_all", support::Json("x")},
                    IgnoredCase{"HidePanelObject", "hide_capture_panel", support::Json{{"label", "main"}}}),
    [](const testing::TestParamInfo<IgnoredCase>& info) { return info.param.name; });

// Unknown keys, nested values and an "id" key do not change the answer.
TEST_F(DispatchTest, FurtherKeysAreIgnored) {
    auto alone = call({"offline_key_get", {{"profileId", kProfile}}});
    auto with_more = call({"offline_key_get", {{"profileId", kProfile}, {"extra", {{"deep", {1, 2}}}}, {"id", 3}}});
    ASSERT_TRUE(alone.has_value()) << alone.error();
    ASSERT_TRUE(with_more.has_value()) << with_more.error();
    EXPECT_EQ(*alone, *with_more);
}

// An empty string passes the type check and reaches the command's own validation, which refuses it
// with its own message.
TEST_F(DispatchTest, EmptyStringIsAStringArgument) {
    auto answer = call({"offline_key_get", {{"profileId", ""}}});
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), "invalid profile id");
}

}  // namespace
}  // namespace dispatch_test
