#pragma once

// Runs sign-in waits on a real multi-threaded Asio pool, with a recording
// browser opener, and gives their answers as futures.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <asio/thread_pool.hpp>

#include "shell/signin/callback_answer.hpp"
#include "shell/signin/signin_wait.hpp"
#include "signin_clients.hpp"

namespace kestrelvane::shell::signin::testing {

using namespace std::chrono_literals;

inline const std::string kAppOrigin = "https://app.example.com";
inline const std::string kDesktopReq = "Req-Value_0123456789abcdefghijklmnopqrstuvw";
inline const std::string kGrant = "Grant-Value_0123456789abcdefghijklmnopqrstu";
inline const std::string kState = "state-Value_0123456789abcd";
inline const std::string kSigninUrl = kAppOrigin + "/api/v1/auth/oauth/google?desktop_req=" + kDesktopReq;

// Bounded wait for a test's real events.
inline constexpr auto kEventLimit = 10s;

inline std::string callback_head(std::uint16_t port, const std::string& query,
                                 const std::string& version = "HTTP/1.1") {
    return "GET /callback?" + query + " " + version + "\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
}

class SigninWaitTest : public ::testing::Test {
protected:
    using Answer = support::Result<SigninOutcome>;

    ~SigninWaitTest() override {
        pool_.stop();
        pool_.join();
    }

    std::uint16_t listen() {
        auto port = desktop_signin_listen(*slots_);
        EXPECT_TRUE(port.has_value());
        return port.value_or(0);
    }

    // Starts a wait; `opened` is fulfilled when the wait hands its URL to the browser.
    std::future<Answer> start_wait(std::string url = kSigninUrl, std::string state = kState) {
        auto answer = std::make_shared<std::promise<Answer>>();
        auto future = answer->get_future();
        spawn_desktop_signin_wait(pool_.get_executor(), environment(), std::move(url), std::move(state),
                                  [answer](Answer result) { answer->set_value(std::move(result)); });
        return future;
    }

    SigninEnvironment environment() {
        return SigninEnvironment{slots_, [origin = origin_] { return origin; },
                                 [this](const std::string& url) { return open(url); }, timings_};
    }

    // Waits until the `count`-th browser opening happened.
    bool wait_for_browser(std::size_t count = 1) {
        std::unique_lock lock(mutex_);
        return opened_changed_.wait_for(lock, kEventLimit, [&] { return opened_.size() >= count; });
    }

    std::vector<std::string> opened_urls() {
        std::lock_guard lock(mutex_);
        return opened_;
    }

    // The browser's callback on a connection of its own: it receives the
    // return page, and the wait ends with the grant.
    void expect_callback_answered(std::uint16_t port, std::future<Answer>& answer) {
        RawClient browser(port);
        ASSERT_TRUE(browser.send(callback_head(port, "state=" + kState + "&grant=" + kGrant)));
        EXPECT_EQ(browser.read_all(), build_http_response(kStatusOk, SIGNIN_RETURN_PAGE));
        auto result = get(answer);
        ASSERT_TRUE(result.has_value()) << result.error().message;
        EXPECT_EQ(result->grant, kGrant);
    }

    static Answer get(std::future<Answer>& answer) {
        if (answer.wait_for(kEventLimit) != std::future_status::ready) {
            ADD_FAILURE() << "the wait did not end";
            return support::fail("<no answer>");
        }
        return answer.get();
    }

    std::shared_ptr<SigninSlots> slots_ = std::make_shared<SigninSlots>();
    std::shared_ptr<const support::url::Url> origin_ =
        std::make_shared<const support::url::Url>(support::url::parse(kAppOrigin).value());
    // Long enough never to decide a test that does not set them.
    SigninTimings timings_{60s, 30s};
    std::optional<std::string> open_failure_;
    std::function<void()> on_open_;

private:
    support::Result<void> open(const std::string& url) {
        if (on_open_) on_open_();
        std::lock_guard lock(mutex_);
        opened_.push_back(url);
        opened_changed_.notify_all();
        if (open_failure_) return support::fail(*open_failure_);
        return {};
    }

    std::mutex mutex_;
    std::condition_variable opened_changed_;
    std::vector<std::string> opened_;
    asio::thread_pool pool_{2};
};

}  // namespace kestrelvane::shell::signin::testing
