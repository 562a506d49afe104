/*
 * Tests the sign-in wait's refusals and its handling of the listener slot. State and URL are
 * checked before the listener is taken, so those refusals leave it in the slot, while a failed
 * opener, cancel and the deadline close it. A wait finding the slot empty or its lock poisoned is
 * refused. One cancel ends every serving wait and closes any listener left in the slot. A runtime
 * destroyed mid-wait closes the listener without calling the answer callback.
 */
#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include "signin_clients.hpp"
#include "signin_wait_harness.hpp"
#include "socket_probe.hpp"

namespace kestrelvane::shell::signin::testing {
namespace {

TEST_F(SigninWaitTest, BadStateIsRefusedFirstAndLeavesTheListener) {
    const auto port = listen();
    // Both arguments are bad, but the message names the state, so the state is checked before the
    // URL.
    auto answer = start_wait("not a url", "bad state");
    auto result = get(answer);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "invalid state");
    // Taking the listener back out proves the refused wait left it in the slot, still bound to the
    // same port.
    auto taken = take_signin_listener(*slots_);
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(local_port(*taken).value(), port);
}

TEST_F(SigninWaitTest, RefusalsBeforeTheListenerIsTaken) {
    struct Case {
        std::string url;
        std::string state;
        std::string message;
    };
    // State must be 22 to 128 bytes, so 21 and 129 are refused; it is also refused with '=' or
    // with bytes outside ASCII. The URL refusals carry check_signin_url's messages unchanged.
    const Case cases[] = {
        {kSigninUrl, std::string(21, 'a'), "invalid state"},
        {kSigninUrl, std::string(129, 'a'), "invalid state"},
        {kSigninUrl, std::string(30, 'a') + "=", "invalid state"},
        {kSigninUrl, std::string(30, 'a') + "\xC3\xA9", "invalid state"},
        {"/api/v1/auth/oauth/google", kState, "invalid url"},
        {"https://evil.example.com/api/v1/auth/oauth/google?desktop_req=" + kDesktopReq, kState,
         "not the app origin"},
        {kAppOrigin + "/login?desktop_req=" + kDesktopReq, kState, "not a sign-in path"},
        {kSigninUrl + "&x=1", kState, "unexpected parameter"},
        {kAppOrigin + "/api/auth/sso/authorize?desktop_req=" + kDesktopReq, kState, "missing parameter"},
    };
    listen();
    for (const auto& c : cases) {
        auto answer = start_wait(c.url, c.state);
        auto result = get(answer);
        ASSERT_FALSE(result.has_value()) << c.url;
        EXPECT_EQ(result.error().message, c.message) << c.url << " " << c.state;
    }
    // No refused wait reached the opener, and the listener is still available for a later wait.
    EXPECT_TRUE(opened_urls().empty());
    EXPECT_TRUE(take_signin_listener(*slots_).has_value());  // still in the slot
}

TEST_F(SigninWaitTest, BoundaryStateLengthsAreServed) {
    // These are the shortest and longest accepted lengths, next to the refused 21 and 129.
    for (std::size_t length : {22u, 128u}) {
        const std::string state(length, 's');
        const auto port = listen();
        auto answer = start_wait(kSigninUrl, state);
        // Openings accumulate over the loop, so the 128-byte round waits for the second one.
        ASSERT_TRUE(wait_for_browser(length == 22 ? 1 : 2));
        RawClient client(port);
        ASSERT_TRUE(client.send(callback_head(port, "state=" + state + "&grant=" + kGrant)));
        auto result = get(answer);
        ASSERT_TRUE(result.has_value()) << result.error().message;
        EXPECT_EQ(result->grant, kGrant);
    }
}

TEST_F(SigninWaitTest, WithoutAListenerTheWaitIsRefused) {
    auto answer = start_wait();
    auto result = get(answer);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "no pending sign-in listener");
}

TEST_F(SigninWaitTest, AfterListenAndCancelTheWaitIsRefused) {
    listen();
    desktop_signin_cancel(*slots_);
    auto answer = start_wait();
    auto result = get(answer);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "no pending sign-in listener");
}

TEST_F(SigninWaitTest, PoisonedLockIsRefusedAndTheSlotKeepsItsListener) {
    const auto port = listen();
    // With the slot's lock poisoned, the wait is refused without taking the listener, so the port
    // still accepts connections.
    slots_->listener.poison();
    auto answer = start_wait();
    auto result = get(answer);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "listener lock poisoned");
    EXPECT_TRUE(can_connect(port));
}

// While the first wait serves, the slot is empty, so a second wait is refused at once and the
// first still completes.
TEST_F(SigninWaitTest, SecondWaitWhileTheFirstServesFindsTheSlotEmpty) {
    const auto port = listen();
    auto first = start_wait();
    ASSERT_TRUE(wait_for_browser());
    auto second = start_wait();
    auto refused = get(second);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, "no pending sign-in listener");

    RawClient client(port);
    ASSERT_TRUE(client.send(callback_head(port, "state=" + kState + "&grant=" + kGrant)));
    EXPECT_TRUE(get(first).has_value());
}

TEST_F(SigninWaitTest, BrowserReceivesTheUrlAsTheParserWritesIt) {
    listen();
    auto answer = start_wait("https://APP.Example.com:443/api/v1/./auth/oauth/google?desktop_req=" + kDesktopReq);
    ASSERT_TRUE(wait_for_browser());
    // The browser gets the normalized href: host lower-cased, :443 dropped and the "." segment
    // removed, which is exactly kSigninUrl.
    EXPECT_EQ(opened_urls(), std::vector<std::string>{kSigninUrl});
    // Cancel ends the wait, so the future is ready within get's limit rather than at the 60 s
    // deadline.
    desktop_signin_cancel(*slots_);
    get(answer);
}

TEST_F(SigninWaitTest, OpenerFailureClosesTheListener) {
    open_failure_ = "no handler for https";
    const auto port = listen();
    auto answer = start_wait();
    auto result = get(answer);
    ASSERT_FALSE(result.has_value());
    // The opener's text is prefixed, and the listener, already taken, is closed, leaving the slot
    // empty for the retry below.
    EXPECT_EQ(result.error().message, "could not open the browser: no handler for https");
    EXPECT_FALSE(can_connect(port));

    auto again = start_wait();
    auto refused = get(again);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, "no pending sign-in listener");
}

TEST_F(SigninWaitTest, CancelDuringAcceptEndsTheWaitAndClosesTheListener) {
    const auto port = listen();
    auto answer = start_wait();
    ASSERT_TRUE(wait_for_browser());
    desktop_signin_cancel(*slots_);
    auto result = get(answer);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "sign-in cancelled");
    EXPECT_FALSE(can_connect(port));
}

TEST_F(SigninWaitTest, CancelWhileReadingAHeadClosesThatConnectionWithoutAnAnswer) {
    const auto port = listen();
    auto answer = start_wait();
    ASSERT_TRUE(wait_for_browser());
    RawClient client(port);
    ASSERT_TRUE(client.send("GET /callback?state=" + kState));
    // Makes sure the server has read the partial head first, so the cancel lands during the head
    // read. The client then sees end of stream with no bytes.
    ASSERT_TRUE(wait_until_server_read(port, client.local_port()));

    desktop_signin_cancel(*slots_);
    auto result = get(answer);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "sign-in cancelled");
    EXPECT_EQ(client.read_all(), "");
}

TEST_F(SigninWaitTest, CancelWhileTheBrowserIsBeingOpenedStillEndsTheWait) {
    // The cancel comes after the take, before serving begins.
    on_open_ = [this] { desktop_signin_cancel(*slots_); };
    listen();
    auto answer = start_wait();
    auto result = get(answer);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "sign-in cancelled");
}

// Two waits serve at once on different ports: each listen fills the slot afresh after the previous
// wait has taken its listener.
TEST_F(SigninWaitTest, OneCancelEndsEveryServingWait) {
    listen();
    auto first = start_wait();
    ASSERT_TRUE(wait_for_browser(1));
    const auto newer = listen();
    auto second = start_wait();
    ASSERT_TRUE(wait_for_browser(2));
    const auto unused = listen();  // sits in the slot and is closed too

    desktop_signin_cancel(*slots_);
    for (auto* answer : {&first, &second}) {
        auto result = get(*answer);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message, "sign-in cancelled");
    }
    EXPECT_FALSE(can_connect(newer));
    EXPECT_FALSE(can_connect(unused));
}

TEST_F(SigninWaitTest, ListenWhileServingLeavesTheServingWaitItsPort) {
    const auto serving = listen();
    auto answer = start_wait();
    ASSERT_TRUE(wait_for_browser());
    const auto next = listen();
    // The new listener gets its own port and stays open after the serving wait finishes.
    EXPECT_NE(next, serving);
    RawClient client(serving);
    ASSERT_TRUE(client.send(callback_head(serving, "state=" + kState + "&grant=" + kGrant)));
    EXPECT_TRUE(get(answer).has_value());
    EXPECT_TRUE(can_connect(next));
}

TEST_F(SigninWaitTest, DeadlineWithoutAConnection) {
    // With no connection at all, the 50 ms deadline alone ends the wait and closes the listener.
    timings_.deadline = 50ms;
    const auto port = listen();
    auto answer = start_wait();
    auto result = get(answer);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "timed out waiting for the browser");
    EXPECT_FALSE(can_connect(port));
}

// Runs the wait by hand on a single-threaded io_context instead of the pool. The context is
// destroyed while the task is suspended in its accept, which closes the listener but never calls
// the answer callback.
TEST(SigninWaitDropped, ARuntimeDroppingTheTaskClosesTheListenerAndAnswersNothing) {
    auto slots = std::make_shared<SigninSlots>();
    const auto port = desktop_signin_listen(*slots).value();
    bool opened = false;
    bool answered = false;
    {
        asio::io_context runtime;
        auto origin = std::make_shared<const support::url::Url>(support::url::parse(kAppOrigin).value());
        SigninEnvironment environment{slots, [origin] { return origin; },
                                      [&](const std::string&) -> support::Result<void> {
                                          opened = true;
                                          return {};
                                      },
                                      {}};
        spawn_desktop_signin_wait(runtime.get_executor(), environment, kSigninUrl, kState,
                                  [&](support::Result<SigninOutcome>) { answered = true; });
        // run_one() returns 0 once no work is left, so the loop also ends if the opener is never
        // reached, and the assertion then fails.
        while (!opened && runtime.run_one() > 0) {
        }
        ASSERT_TRUE(opened);
        runtime.poll();  // let serving reach its accept
        EXPECT_TRUE(can_connect(port));
    }
    // The answer callback was never called, even though the task did not finish.
    EXPECT_FALSE(answered);
    EXPECT_FALSE(can_connect(port));
}

// In both cases the missing side is written as null rather than left out, so the page always finds
// both keys.
TEST(SigninOutcomeJson, GrantAndErrorEachTextOrNull) {
    // "grant" comes first, as the page reads it.
    EXPECT_EQ(signin_outcome_json({kGrant, std::nullopt}).dump(),
              "{\"grant\":\"" + std::string(kGrant) + "\",\"error\":null}");
    EXPECT_EQ(signin_outcome_json({std::nullopt, "expired"}).dump(), R"({"grant":null,"error":"expired"})");
}

}  // namespace
}  // namespace kestrelvane::shell::signin::testing
