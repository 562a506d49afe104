// A sign-in through the dispatcher with well-formed arguments: the task's
// checks run on the arguments the invocation carried, after
// `dispatch_command` has returned and the invocation's own copy is gone.

#include <gtest/gtest.h>

#include <future>

#include "shell/dispatch/dispatch_fixture.hpp"
#include "shell/signin/callback_answer.hpp"
#include "shell/signin/listener_slot.hpp"
#include "shell/signin/loopback_listener.hpp"
#include "shell/signin/signin_clients.hpp"

namespace dispatch_test {
namespace {

namespace signin = kestrelvane::shell::signin;

const std::string kDesktopReq = "Dispatch-req_0123456789abcdefghijklmnopqrst";
const std::string kState = "dispatch-state_0123456789";
const std::string kGrant = "Dispatch-grant_0123456789abcdefghijklmnopqr";
const std::string kSigninPath = "/api/auth/sso/authorize?workspace=acme&desktop_req=" + kDesktopReq;

std::uint16_t listen_port(const framework::InvokeResponse& answer) {
    EXPECT_TRUE(answer.has_value() && answer->is_number_unsigned());
    return answer.has_value() && answer->is_number_unsigned() ? answer->get<std::uint16_t>() : 0;
}

TEST_F(DispatchTest, SigninWaitAnswersTheBrowsersGrantInKeyOrder) {
    const auto port = listen_port(call({"desktop_signin_listen"}));
    ASSERT_NE(port, 0);
    // Host in capitals and the default port spelled out: the browser gets the parser's form.
    auto pending = backend->invoke(
        "main", {"desktop_signin_wait", {{"url", "https://APP.example.test:443" + kSigninPath}, {"state", kState}}});

    // The browser's callback, from another thread: this one runs the loop
    // that hands the invocation to the dispatcher. It may connect before the
    // wait accepts; it then waits in the backlog.
    auto reply = std::async(std::launch::async, [port] {
        return signin::testing::curl_get("http://127.0.0.1:" + std::to_string(port) + "/callback?state=" + kState +
                                         "&grant=" + kGrant);
    });

    auto answer = pending.wait(10s);
    ASSERT_TRUE(answer.has_value()) << "no answer";
    ASSERT_TRUE(answer->has_value()) << answer->error();
    const auto browser = reply.get();
    ASSERT_TRUE(browser.ok);
    EXPECT_EQ(browser.status, 200);
    EXPECT_EQ(browser.body, signin::SIGNIN_RETURN_PAGE);
    EXPECT_EQ(pending.value_text(), "{\"grant\":\"" + kGrant + "\",\"error\":null}");
    EXPECT_EQ(pending.answer_count(), 1);
    EXPECT_EQ(opener->opened(), std::vector<std::string>{"https://app.example.test" + kSigninPath});
}

TEST_F(DispatchTest, SigninWaitAnswersTheOriginRefusalAndKeepsTheListener) {
    const auto port = listen_port(call({"desktop_signin_listen"}));
    ASSERT_NE(port, 0);
    for (const std::string& url : {"https://other.example.test" + kSigninPath,
                                  "https://user:secret@app.example.test" + kSigninPath,
                                  "https://app.example.test:8443" + kSigninPath,
                                  "http://app.example.test" + kSigninPath,
                                  "https://app.example.test" + kSigninPath + "#"}) {
        auto answer = call({"desktop_signin_wait", {{"url", url}, {"state", kState}}});
        ASSERT_FALSE(answer.has_value()) << url;
        EXPECT_EQ(answer.error(), "not the app origin") << url;
    }
    EXPECT_TRUE(opener->opened().empty());
    auto listener = signin::take_signin_listener(*services.signin);
    ASSERT_TRUE(listener.has_value());
    EXPECT_EQ(signin::local_port(*listener).value_or(0), port);
}

}  // namespace
}  // namespace dispatch_test
