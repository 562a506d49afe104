// A request made for work that is being abandoned: stopped while it waits on
// the server, it ends at once; asked for after the stop, it sends nothing.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <stop_token>
#include <string>

#include "support/http_client.hpp"
#include "support/stop_scope.hpp"
#include "testing/tls/test_pki.hpp"
#include "testing/tls/tls_test_server.hpp"

namespace {

using namespace std::chrono_literals;
using support::http::Method;
using support::http::Request;
using testing_tls::http_response;

// Set once the server has the request.
class Asked {
public:
    // Sets the flag under the lock and wakes every waiter; a wait that starts later returns at
    // once through its predicate.
    void set() {
        std::lock_guard lock(mutex_);
        asked_ = true;
        changed_.notify_all();
    }
    // Returns true once set, or false after ten seconds without it, so the test fails instead of
    // hanging.
    bool wait() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return asked_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool asked_ = false;
};

class HttpCancel : public testing::Test {
protected:
    std::unique_ptr<support::http::Transport> client() {
        support::http::ClientOptions options;
        options.ca_file = pki_.ca_file;
        options.timeout = 30s;  // keeps a broken test from hanging
        auto made = support::http::make_curl_transport(options);
        EXPECT_TRUE(made.has_value());
        return std::move(*made);
    }

    testing_tls::TempDir dir_;
    // A test CA and server certificate made in the temporary directory, with the certificate
    // naming 127.0.0.1.
    testing_tls::TestPki pki_ = testing_tls::make_test_pki(dir_.path(), {"IP:127.0.0.1"});
};

TEST_F(HttpCancel, AStopEndsARequestThatWaitsOnTheServer) {
    // A head that announces a 100000-byte body, which the stalling and dripping answers never
    // finish.
    const std::string head = http_response(200, {"Content-Length: 100000"});
    struct Case {
        const char* name;
        testing_tls::StreamHandler answer;
        bool streamed;
    };
    // Three points at which to stop: before any answer, after the headers, and during the body.
    // Only the last is read through stream, so its chunks reach a receiver.
    const Case cases[] = {
        {"no answer yet", testing_tls::stall_after(""), false},
        {"headers then silence", testing_tls::stall_after(head), false},
        {"a body trickling in", testing_tls::drip_after(head, 10ms, 12), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Asked asked;
        testing_tls::TlsTestServer server(pki_, [&](const testing_tls::ReceivedRequest& request,
                                                    testing_tls::Connection& connection) {
            // Signals before answering, so the stop below comes only once the request is on the
            // server.
            asked.set();
            c.answer(request, connection);
        });
        auto http = client();
        std::stop_source stop;
        auto request = std::async(std::launch::async, [&] {
            // The scope is built inside the async task, on the same thread that then makes the
            // call.
            support::StopScope scope(stop.get_token());
            const Request get{Method::Get, server.url("/"), {}, {}};
            return c.streamed ? http->stream(get, [](std::string_view) { return true; }, {}) : http->send(get);
        });
        ASSERT_TRUE(asked.wait());
        const auto stopped = std::chrono::steady_clock::now();
        stop.request_stop();
        // Ten seconds bounds the wait, so a request that ignores the stop fails the test instead
        // of hanging it.
        ASSERT_EQ(request.wait_for(10s), std::future_status::ready);
        // libcurl looks at the stop after every read, and about once a second while nothing arrives.
        EXPECT_LT(std::chrono::steady_clock::now() - stopped, 2500ms);
        const auto answer = request.get();
        ASSERT_FALSE(answer.has_value());
        EXPECT_EQ(answer.error().message, "the request was cancelled");
    }
}

TEST_F(HttpCancel, ARequestAfterTheStopSendsNothing) {
    testing_tls::TlsTestServer server(pki_, [](const testing_tls::ReceivedRequest&) { return http_response(200); });
    std::stop_source stop;
    // The stop is requested before the scope is made, so the token is already stopped when send is
    // called.
    stop.request_stop();
    support::StopScope scope(stop.get_token());
    auto answer = client()->send(Request{Method::Get, server.url("/"), {}, {}});
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().message, "the request was cancelled");
    // Zero connections shows the request was dropped before connecting.
    EXPECT_EQ(server.connections(), 0);
}

}  // namespace
