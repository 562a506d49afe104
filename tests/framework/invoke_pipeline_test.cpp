/*
 * Tests how a command sent from a page travels through the app: the ACL check against the
 * fixture's authority, routing of plugin:<name>|<cmd> commands to the named plugin, routing of
 * other commands to the app's invoke handler, and the resolver that carries one answer back. The
 * handler built here logs each command and its origin kind in a shared HandlerLog. It answers in
 * several ways (at once, twice, from a worker or never), so tests can confirm each page call
 * settles once. Further tests cover channel fetches, an app without its own manifest, and argument
 * decoding.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "fixture.hpp"
#include "framework/channels.hpp"
#include "framework/app_core.hpp"
#include "testing/param_names.hpp"

namespace {

using namespace fwtest;
using framework::headless::PageCall;

class EchoPlugin final : public framework::Plugin {
public:
    std::string_view name() const override { return "echo"; }
    // Returning false tells the framework this plugin does not handle the command; only "say" is
    // answered, so "plugin:echo|missing" ends in a not-found error.
    bool invoke(const framework::AppHandle&, std::string_view command, framework::Invoke& call) override {
        if (command != "say") return false;
        calls++;
        // A missing "text" key yields an empty string in the answer.
        call.resolver.resolve({{"said", call.args().value("text", "")}});
        return true;
    }
    // Counts handled "say" calls so the refusal tests can show the plugin never ran.
    int calls = 0;
};

// Records what reached the app's invoke handler.
struct HandlerLog {
    std::vector<std::string> commands;
    std::vector<framework::RequestOrigin::Kind> origins;
};

framework::Builder app_with_handler(std::shared_ptr<HandlerLog> log, std::shared_ptr<EchoPlugin> echo) {
    framework::Builder builder;
    // The log is captured by shared pointer, so the handler and the fixture use the same record.
    builder.plugin(echo).invoke_handler([log](const framework::AppHandle& app, framework::Invoke& call) {
        log->commands.push_back(call.command());
        log->origins.push_back(call.origin.kind);
        if (call.command() == "greet") {
            call.resolver.resolve("hello " + call.args().value("name", std::string("?")));
            return true;
        }
        if (call.command() == "secret") {
            call.resolver.resolve(42);
            call.resolver.resolve(43);  // a second answer is ignored
            call.resolver.reject("late");
            return true;
        }
        if (call.command() == "slow") {
            // A resolver copy travels to a worker and answers from there; the answer still reaches
            // the page, as AnswerFromAWorkerThreadArrivesOnTheLoop checks.
            app.spawn([resolver = call.resolver] { resolver.resolve("from a worker"); });
            return true;
        }
        // Returning true claims the command without answering; once the resolver is gone the page
        // gets the "ended without an answer" error.
        if (call.command() == "forget") return true;  // keeps no resolver
        if (call.command() == "forget_later") {
            // The worker holds a resolver copy and drops it unanswered; the dropped-call error is
            // sent once no copy remains.
            app.spawn([resolver = call.resolver] { (void)resolver; });
            return true;
        }
        // Commands not matched above return false, which the pipeline reports as "Command <name>
        // not found".
        return false;
    });
    return builder;
}

struct PipelineTest : testing::Test {
    std::shared_ptr<HandlerLog> log = std::make_shared<HandlerLog>();
    std::shared_ptr<EchoPlugin> echo = std::make_shared<EchoPlugin>();
    TestApp test = started(app_with_handler(log, echo));

    PipelineTest() {
        open_window(test, "main");
        open_window(test, "panel");
    }

    // Sends a page call and requires one answer within five seconds. A missing answer becomes an
    // error value, so the test's own checks fail instead of crashing.
    framework::InvokeResponse call(const std::string& window, PageCall page) {
        auto pending = test.backend->invoke(window, std::move(page));
        auto answer = pending.wait(5s);
        EXPECT_TRUE(answer.has_value()) << "no answer";
        EXPECT_EQ(pending.answer_count(), 1);
        return answer.value_or(std::unexpected(std::string("no answer")));
    }
};

TEST_F(PipelineTest, GrantedOwnCommandReachesTheHandlerAndAnswers) {
    auto answer = call("main", {"greet", {{"name", "Ada"}}});
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, "hello Ada");
    EXPECT_EQ(log->commands, std::vector<std::string>{"greet"});
    EXPECT_EQ(log->origins, std::vector{framework::RequestOrigin::Kind::Local});
}

struct RefusalCase {
    const char* window;
    const char* command;
    const char* url;  // nullptr: the window's own local page
};

class RefusalTest : public PipelineTest, public testing::WithParamInterface<RefusalCase> {};

// Every case must be refused with the ACL message before any handler or plugin runs.
TEST_P(RefusalTest, RefusedWithTheAclTextAndNoHandlerRuns) {
    const auto& c = GetParam();
    PageCall page{c.command, {{"x", 1}}};
    if (c.url) page.url = c.url;
    auto answer = call(c.window, page);
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), std::string("Command ") + c.command + " not allowed by ACL");
    EXPECT_TRUE(log->commands.empty());
    EXPECT_EQ(echo->calls, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusalTest,
    testing::Values(RefusalCase{"panel", "secret", nullptr}, RefusalCase{"main", "secret", "https://app.example.test/"},
                    RefusalCase{"main", "greet", "https://evil.example.test/"},
                    RefusalCase{"main", "greet", "http://app.example.test/"},
                    RefusalCase{"main", "greet", "https://app.example.test:8443/"},
                    RefusalCase{"panel", "greet", "https://app.example.test/"},
                    RefusalCase{"main", "Greet", nullptr}, RefusalCase{"main", "no_such_command", nullptr},
                    RefusalCase{"main", "plugin:dialog|message", nullptr},
                    RefusalCase{"main", "plugin:echo|say", "https://app.example.test/"},
                    RefusalCase{"main", "plugin:echo", nullptr}),
    [](const testing::TestParamInfo<RefusalCase>& info) {
        // Names each instance from command, window and source, so a failure identifies its case.
        const auto& c = info.param;
        return param_names::readable(std::string(c.command) + " in " + c.window + " from " +
                                     (c.url ? c.url : "own page"));
    });

TEST_F(PipelineTest, RemotePageOfTheGrantedOriginPasses) {
    // Matches the granted origin despite a path, query and fragment, and the handler sees the call
    // marked Remote.
    auto answer = call("main", {"greet", {{"name", "web"}}, std::nullopt, "https://app.example.test/chat?cid=7#x"});
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(log->origins, std::vector{framework::RequestOrigin::Kind::Remote});
}

TEST_F(PipelineTest, LocalHostOverHttpOnAnyPortCountsAsLocal) {
    // secret has only a local grant, yet this http localhost-subdomain URL with a port counts as
    // the local page.
    auto answer = call("main", {"secret", {}, std::nullopt, "http://app.localhost:31337/index.html"});
    ASSERT_TRUE(answer.has_value());
}

TEST_F(PipelineTest, GrantedOwnCommandTheHandlerDoesNotKnowIsNotFound) {
    // Granted in the table, but the handler returns false, so the answer is not-found rather than
    // an ACL refusal.
    auto answer = call("main", {"unknown_to_handler"});
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), "Command unknown_to_handler not found");
}

TEST_F(PipelineTest, PlatformCommandsRouteToThePluginByName) {
    auto answer = call("main", {"plugin:echo|say", {{"text", "hi"}}});
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ((*answer)["said"], "hi");
    EXPECT_EQ(echo->calls, 1);
    EXPECT_TRUE(log->commands.empty());
}

TEST_F(PipelineTest, GrantedPlatformCommandsWithoutAnImplementationAnswerAnError) {
    // The echo plugin declines "missing", and no plugin named "app" is registered; both answer the
    // same not-found text.
    for (const char* command : {"plugin:echo|missing", "plugin:app|version"}) {
        auto answer = call("main", {command});
        ASSERT_FALSE(answer.has_value());
        EXPECT_EQ(answer.error(), std::string("Command ") + command + " not found");
    }
}

TEST_F(PipelineTest, AnswersExactlyOnce) {
    // The handler resolves 42, then 43, then rejects; the page sees only the first, and call()
    // checks that exactly one answer arrived.
    auto answer = call("main", {"secret"});
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, 42);
}

TEST_F(PipelineTest, AnswerFromAWorkerThreadArrivesOnTheLoop) {
    auto pending = test.backend->invoke("main", {"slow"});
    auto answer = pending.wait(5s);
    ASSERT_TRUE(answer.has_value());
    ASSERT_TRUE(answer->has_value());
    EXPECT_EQ(**answer, "from a worker");
    // One answer, even though resolve ran off the loop.
    EXPECT_EQ(pending.answer_count(), 1);
}

// A handler that drops its call, at once or later on a worker, still
// settles the page's promise, once.
TEST_F(PipelineTest, ADroppedCallAnswersThatItEndedWithoutAnAnswer) {
    // Both commands answer the text unanswered_text builds, shown here to be "command <name> ended
    // without an answer".
    for (const char* command : {"forget", "forget_later"}) {
        auto answer = call("main", {command});
        ASSERT_FALSE(answer.has_value()) << command;
        EXPECT_EQ(answer.error(), framework::unanswered_text(command));
        EXPECT_EQ(answer.error(), std::string("command ") + command + " ended without an answer");
    }
}

TEST_F(PipelineTest, ChannelFetchPassesWithoutAGrant) {
    // Opens a channel and queues two values directly through the app core, with no page involved.
    auto& channels = test.app.handle().core()->channels();
    auto id = channels.open();
    ASSERT_TRUE(channels.push(id, "first"));
    ASSERT_TRUE(channels.push(id, 2));
    // Fetched from an origin with no grant; the channel fetch passes without an ACL grant.
    auto answer = call("main", {std::string(framework::kChannelFetchCommand), {{"id", id}}, std::nullopt,
                                "https://evil.example.test/"});
    ASSERT_TRUE(answer.has_value());
    // A fetch returns every queued value in order and empties the channel, so the second fetch
    // gets an empty array.
    EXPECT_EQ(*answer, nlohmann::json::parse(R"(["first", 2])"));
    auto again = call("main", {std::string(framework::kChannelFetchCommand), {{"id", id}}});
    EXPECT_EQ(*again, nlohmann::json::array());
    // A channel id that was not opened answers an error naming it.
    auto missing = call("main", {std::string(framework::kChannelFetchCommand), {{"id", id + 100}}});
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), "channel " + std::to_string(id + 100) + " not found");
}

TEST(PipelineWithoutOwnManifest, LocalOwnCommandsSkipTheCheckButRemoteOnesDoNot) {
    auto log = std::make_shared<HandlerLog>();
    auto context = test_context();
    // With no own manifest, local own commands skip the table, so secret passes from panel where
    // it is not granted; remote own commands and platform commands are still checked.
    context.authority.own_manifest_present = false;
    TestApp test = started(app_with_handler(log, std::make_shared<EchoPlugin>()), std::move(context));
    open_window(test, "panel");
    auto local = test.backend->invoke("panel", {"secret"}).wait(5s);
    ASSERT_TRUE(local && local->has_value());
    auto remote = test.backend->invoke("panel", {"secret", {}, std::nullopt, "https://app.example.test/"}).wait(5s);
    ASSERT_TRUE(remote.has_value());
    EXPECT_EQ(remote->error(), "Command secret not allowed by ACL");
    // Platform commands are always checked.
    auto platform = test.backend->invoke("panel", {"plugin:dialog|message"}).wait(5s);
    EXPECT_EQ(platform->error(), "Command plugin:dialog|message not allowed by ACL");
}

TEST(InvokeResolver, ADroppedCommandStillGetsOneAnswer) {
    std::vector<framework::InvokeResponse> answers;
    {
        framework::InvokeResolver resolver("forgotten", [&](framework::InvokeResponse r) { answers.push_back(r); });
        // The copy and the original are both destroyed at the end of the block, yet only one
        // unanswered error is delivered.
        auto copy = resolver;
    }
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].error(), "command forgotten ended without an answer");
}

TEST(InvokeResolver, AnAnsweredCommandIsNotAnsweredAgainWhenDropped) {
    std::vector<framework::InvokeResponse> answers;
    {
        framework::InvokeResolver resolver("done", [&](framework::InvokeResponse r) { answers.push_back(r); });
        // Resolving first means destruction sends nothing more.
        resolver.resolve(true);
    }
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(*answers[0], framework::InvokeValue(true));
}

TEST(InvokeResolver, KeepsObjectMembersInTheOrderGiven) {
    std::vector<framework::InvokeResponse> answers;
    framework::InvokeResolver resolver("ordered", [&](framework::InvokeResponse r) { answers.push_back(r); });
    // resolve_ordered keeps members in the order given, zeta before alpha, as the dump shows.
    resolver.resolve_ordered(framework::InvokeValue{{"zeta", 1}, {"alpha", 2}});
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0]->dump(), R"({"zeta":1,"alpha":2})");
}

TEST(InvokeResolver, ConcurrentAnswersDeliverOnlyOne) {
    std::atomic<int> delivered{0};
    framework::InvokeResolver resolver("race", [&](framework::InvokeResponse) { delivered++; });
    std::vector<std::thread> threads;
    // Eight threads each hold a resolver copy and race to resolve with their own index; only one
    // delivery may happen.
    for (int i = 0; i < 8; ++i) threads.emplace_back([resolver, i] { resolver.resolve(i); });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(delivered.load(), 1);
    EXPECT_TRUE(resolver.answered());
}

TEST(CommandArg, DecodesOrExplainsWhatIsWrong) {
    framework::Invoke call;
    call.message.command = "offline_key_get";
    // count is a string, so decoding it as int fails; only the message prefix is checked, not the
    // detail after it.
    call.message.body = nlohmann::json{{"profileId", "abc"}, {"count", "x"}};
    EXPECT_EQ(framework::command_arg<std::string>(call, "profileId").value(), "abc");
    auto missing = framework::command_arg<std::string>(call, "other");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message, "invalid args `other` for command `offline_key_get`: missing required key");
    auto mistyped = framework::command_arg<int>(call, "count");
    ASSERT_FALSE(mistyped.has_value());
    EXPECT_TRUE(mistyped.error().message.starts_with("invalid args `count` for command `offline_key_get`: "));
}

}  // namespace
