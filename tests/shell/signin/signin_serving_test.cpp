/*
 * Drives the sign-in callback server end to end over real sockets. Each test calls listen() to put
 * a listener in the shared slot, then start_wait() to spawn a wait on the harness's pool. It then
 * talks to that port with curl or raw clients and reads the outcome from the returned future.
 * listen() must come first because the wait takes the listener out of the slot. The cases cover
 * grants and error codes, refused heads answered while serving goes on, the head size limit, any
 * loopback peer, per-read time-outs, the 32-connection bound that evicts the longest-idle peer,
 * and the overall deadline against silent and trickling peers.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>

#include "shell/signin/callback_answer.hpp"
#include "signin_clients.hpp"
#include "signin_wait_harness.hpp"
#include "socket_probe.hpp"

namespace kestrelvane::shell::signin::testing {
namespace {

// Replies are compared byte for byte against these: the 200 carries the return page as its body,
// while the 404 and 400 replies have an empty body.
const std::string kOkAnswer = build_http_response(kStatusOk, SIGNIN_RETURN_PAGE);
const std::string kNotFoundAnswer = build_http_response(kStatusNotFound, "");
const std::string kBadRequestAnswer = build_http_response(kStatusBadRequest, "");

// Each case needs its own listener and wait, because a finished callback closes the listener, as
// the last check in the loop shows. The swapped parameter order in some cases shows that order in
// the query does not matter.
TEST_F(SigninWaitTest, CurlCallbacksWithAGrantAndWithEachErrorCode) {
    struct Case {
        std::string query;
        SigninOutcome outcome;
    };
    const Case cases[] = {
        {"state=" + kState + "&grant=" + kGrant, {kGrant, std::nullopt}},
        {"grant=" + kGrant + "&state=" + kState, {kGrant, std::nullopt}},
        {"state=" + kState + "&error=expired", {std::nullopt, "expired"}},
        {"state=" + kState + "&error=unavailable", {std::nullopt, "unavailable"}},
        {"state=" + kState + "&error=mfa_required", {std::nullopt, "mfa_required"}},
        {"error=sign_in_failed&state=" + kState, {std::nullopt, "sign_in_failed"}},
    };
    // The harness records every opening for the fixture's whole life, so the n-th wait is known to
    // have reached the opener once n openings are seen.
    std::size_t opened = 0;
    for (const auto& c : cases) {
        const auto port = listen();
        auto answer = start_wait();
        ASSERT_TRUE(wait_for_browser(++opened));
        // The first curl case, for example, requests /callback?state=<kState>&grant=<kGrant> on
        // the port just returned by listen().
        const auto reply = curl_get("http://127.0.0.1:" + std::to_string(port) + "/callback?" + c.query);
        ASSERT_TRUE(reply.ok) << c.query;
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body, SIGNIN_RETURN_PAGE);
        // The header block is kOkAnswer minus its trailing body: for a body of N bytes, it is the
        // first size()-N bytes.
        EXPECT_EQ(reply.headers, kOkAnswer.substr(0, kOkAnswer.size() - SIGNIN_RETURN_PAGE.size()));
        auto result = get(answer);
        // The streamed message is only built when the assertion fails, so result.error() is read
        // only when there is no value.
        ASSERT_TRUE(result.has_value()) << c.query << ": " << result.error().message;
        EXPECT_EQ(*result, c.outcome);
        EXPECT_FALSE(can_connect(port)) << "the listener is closed after the callback";
    }
}

// One wait serves every bad request in turn. Heads that cannot be read get 400, and readable heads
// that are not the expected callback get 404. The future stays pending throughout, and a valid
// callback afterwards still completes it.
TEST_F(SigninWaitTest, MalformedHeadsAreAnsweredAndServingGoesOn) {
    const auto port = listen();
    const std::string p = std::to_string(port);
    const std::string host = "Host: 127.0.0.1:" + p + "\r\n";
    const std::string good = "?state=" + kState + "&grant=" + kGrant;
    struct Case {
        std::string name;
        std::string sent;
        bool close_sending_side;
        std::string answer;
    };
    // close_sending_side half-closes the client after sending, so the server sees end of stream
    // before any blank line. The other unfinished head instead runs past 8192 bytes with no blank
    // line. The grant must be exactly kGrant's length: one byte shorter or longer is refused.
    const Case cases[] = {
        {"nothing, then closed", "", true, kBadRequestAnswer},
        {"no blank line, then closed", "GET /callback" + good + " HTTP/1.1\r\n" + host, true, kBadRequestAnswer},
        {"over 8192 bytes without a blank line", "GET /callback HTTP/1.1\r\nX: " + std::string(8200, 'x'), false,
         kBadRequestAnswer},
        {"invalid UTF-8 in the head", "GET /callback" + good + " HTTP/1.1\r\n" + host + "X: \xC3\x28\r\n\r\n", false,
         kBadRequestAnswer},
        {"invalid UTF-8 after the blank line", callback_head(port, good.substr(1)) + "\xFF\xFE", false,
         kBadRequestAnswer},
        {"no Host", "GET /callback" + good + " HTTP/1.1\r\nAccept: */*\r\n\r\n", false, kNotFoundAnswer},
        {"Host localhost", "GET /callback" + good + " HTTP/1.1\r\nHost: localhost:" + p + "\r\n\r\n", false,
         kNotFoundAnswer},
        {"port with leading zeros", "GET /callback" + good + " HTTP/1.1\r\nHost: 127.0.0.1:00" + p + "\r\n\r\n",
         false, kNotFoundAnswer},
        {"double space", "GET  /callback" + good + " HTTP/1.1\r\n" + host + "\r\n", false, kNotFoundAnswer},
        {"another method", "POST /callback" + good + " HTTP/1.1\r\n" + host + "\r\n", false, kNotFoundAnswer},
        {"absolute-form target", "GET http://127.0.0.1:" + p + "/callback" + good + " HTTP/1.1\r\n" + host + "\r\n",
         false, kNotFoundAnswer},
        {"HTTP/2", "GET /callback" + good + " HTTP/2\r\n" + host + "\r\n", false, kNotFoundAnswer},
        {"repeated state", callback_head(port, "state=" + kState + "&state=" + kState + "&grant=" + kGrant), false,
         kNotFoundAnswer},
        {"unknown key", callback_head(port, "state=" + kState + "&grant=" + kGrant + "&code=1"), false,
         kNotFoundAnswer},
        {"wrong state", callback_head(port, "state=" + std::string(kState.size(), 'W') + "&grant=" + kGrant), false,
         kNotFoundAnswer},
        {"grant of 42", callback_head(port, "state=" + kState + "&grant=" + kGrant.substr(1)), false,
         kNotFoundAnswer},
        {"grant of 44", callback_head(port, "state=" + kState + "&grant=" + kGrant + "A"), false, kNotFoundAnswer},
        {"unknown error code", callback_head(port, "state=" + kState + "&error=denied"), false, kNotFoundAnswer},
    };
    auto answer = start_wait();
    for (const auto& c : cases) {
        // A fresh connection per case shows that each refused request ends only its own
        // connection, not the listener.
        RawClient client(port);
        ASSERT_TRUE(client.connected()) << c.name;
        ASSERT_TRUE(client.send(c.sent)) << c.name;
        if (c.close_sending_side) client.shutdown_send();
        EXPECT_EQ(client.read_all(), c.answer) << c.name;
        // wait_for(0s) polls without blocking; a timeout status means this bad request did not end
        // the wait.
        EXPECT_EQ(answer.wait_for(0s), std::future_status::timeout) << c.name;
    }

    // A valid callback over HTTP/1.0, split over many packets, the blank line
    // across two of them.
    RawClient client(port);
    // Same callback as the good query, but with HTTP/1.0 as the version, which is still accepted.
    const std::string head = callback_head(port, good.substr(1), "HTTP/1.0");
    // Each send carries at most 7 bytes, so the server has to gather the head across many reads
    // before it finds the end.
    for (std::size_t at = 0; at < head.size(); at += 7) ASSERT_TRUE(client.send(head.substr(at, 7)));
    EXPECT_EQ(client.read_all(), kOkAnswer);
    auto result = get(answer);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(result->grant, kGrant);
}

// The head is exactly 8192 bytes before its closing CRLFCRLF, and the terminator's 4 bytes beyond
// that are still accepted; the rejected 8200-byte case has no terminator at all.
TEST_F(SigninWaitTest, HeadWhoseBlankLineTakesItPast8192BytesIsAccepted) {
    const auto port = listen();
    const std::string base = callback_head(port, "state=" + kState + "&grant=" + kGrant);
    // For a base head of B bytes, the padding line is 3 + (8196 - B - 5) + 2 = 8196 - B bytes. The
    // head is then (B - 2) + (8196 - B) + 2 = 8196 bytes.
    const std::string padding = "X: " + std::string(8196 - base.size() - 5, 'x') + "\r\n";
    const std::string head = base.substr(0, base.size() - 2) + padding + "\r\n";
    ASSERT_EQ(head.size(), 8196u);
    auto answer = start_wait();
    RawClient client(port);
    ASSERT_TRUE(client.send(head));
    EXPECT_EQ(client.read_all(), kOkAnswer);
    EXPECT_TRUE(get(answer).has_value());
}

TEST_F(SigninWaitTest, AnyIpv4LoopbackPeerIsServed) {
    const auto port = listen();
    auto answer = start_wait();
    RawClient client(port, "127.0.0.2");
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(client.send(callback_head(port, "state=" + kState + "&error=expired")));
    // An error outcome is still answered with the 200 return page; the error reaches the caller
    // only through the future.
    EXPECT_EQ(client.read_all(), kOkAnswer);
    auto result = get(answer);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, (SigninOutcome{std::nullopt, "expired"}));
}

// The client closes right after sending, so writing the return page may find the peer gone. The
// outcome is still delivered through the future.
TEST_F(SigninWaitTest, BrowserGoneBeforeTheReturnPageStillEndsWithTheOutcome) {
    const auto port = listen();
    auto answer = start_wait();
    {
        RawClient client(port);
        ASSERT_TRUE(client.send(callback_head(port, "state=" + kState + "&grant=" + kGrant)));
    }  // closed without reading
    auto result = get(answer);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->grant, kGrant);
}

TEST_F(SigninWaitTest, SilentConnectionTimesOutAndACallbackAfterItIsServed) {
    // With a 50 ms per-read time-out, a peer that sends nothing gets the 400 answer instead of
    // holding the wait. The wait stays pending, so a later callback is still served.
    timings_.head_read_timeout = 50ms;
    const auto port = listen();
    auto answer = start_wait();
    RawClient silent(port);
    EXPECT_EQ(silent.read_all(), kBadRequestAnswer);
    EXPECT_EQ(answer.wait_for(0s), std::future_status::timeout);
    expect_callback_answered(port, answer);
}

// Connections are served side by side: however many local peers sit idle,
// the browser's callback is read and answered at once. Each peer here would
// hold a one-at-a-time server for the whole read limit of 30 s.
TEST_F(SigninWaitTest, SixtyFourIdleConnectionsNeitherStarveTheCallbackNorExceedTheBound) {
    const auto port = listen();
    auto answer = start_wait();
    ASSERT_TRUE(wait_for_browser());
    std::vector<std::unique_ptr<RawClient>> idle;
    for (int i = 0; i < 64; ++i) {
        idle.push_back(std::make_unique<RawClient>(port));
        ASSERT_TRUE(idle.back()->connected()) << i;
    }
    // 32 are served at once; each newcomer beyond them drops the connection
    // idle for longest, here the oldest.
    for (int i = 0; i < 32; ++i) EXPECT_TRUE(idle[i]->closed_without_answer()) << i;
    // The newest 32 stay connected with nothing written back, filling the bound.
    for (int i = 32; i < 64; ++i) EXPECT_TRUE(idle[i]->open_and_unanswered()) << i;

    expect_callback_answered(port, answer);
    // The rest go without an answer when the wait ends.
    for (int i = 32; i < 64; ++i) EXPECT_TRUE(idle[i]->closed_without_answer()) << i;
    // The listener is closed once the wait has ended.
    EXPECT_FALSE(can_connect(port));
}

// At the deadline nothing more is waited for, but what has already arrived
// counts: the deadline here has passed before serving starts, with the
// connection complete or not in the backlog.
TEST_F(SigninWaitTest, AtTheDeadlineOnlyAHeadThatHasArrivedWhole) {
    timings_.deadline = 0s;
    // 3000 bytes of padding make the head span several reads. Accepting it shows that everything
    // already buffered is read, not just one read's worth.
    const std::string padding = "X-Padding: " + std::string(3000, 'p') + "\r\n";  // several reads
    struct Case {
        std::string name;
        // A plain function pointer, so each lambda below must be capture-free; that is why padding
        // is passed in rather than captured.
        std::string (*sent)(std::uint16_t port, const std::string& padding);
        bool answered;
    };
    // Only a complete head that is a valid callback is answered. A head cut before its blank line,
    // and a complete request without a grant, both end in the time-out with the connection closed
    // unanswered.
    const Case cases[] = {
        {"callback",
         [](std::uint16_t port, const std::string&) {
             return callback_head(port, "state=" + kState + "&grant=" + kGrant);
         },
         true},
        {"long callback",
         [](std::uint16_t port, const std::string& padding) {
             const std::string head = callback_head(port, "state=" + kState + "&grant=" + kGrant);
             // Drops the head's final CRLF and inserts the padding line before it, giving a longer
             // head that is still complete.
             return head.substr(0, head.size() - 2) + padding + "\r\n";
         },
         true},
        {"callback without its blank line",
         [](std::uint16_t port, const std::string&) {
             const std::string head = callback_head(port, "state=" + kState + "&grant=" + kGrant);
             // Without its last two bytes the head has no blank line.
             return head.substr(0, head.size() - 2);
         },
         false},
        {"another request",
         [](std::uint16_t port, const std::string&) { return callback_head(port, "state=" + kState); }, false},
    };
    for (const auto& c : cases) {
        const auto port = listen();
        RawClient client(port);
        const std::string sent = c.sent(port, padding);
        ASSERT_TRUE(client.send(sent)) << c.name;
        // Blocks until the probe reports that the server side of this connection holds all
        // sent.size() bytes, so the data has fully arrived before the wait starts.
        ASSERT_TRUE(wait_until_server_holds(port, client.local_port(), static_cast<long>(sent.size()))) << c.name;

        auto answer = start_wait();
        auto result = get(answer);
        if (c.answered) {
            EXPECT_EQ(client.read_all(), kOkAnswer) << c.name;
            ASSERT_TRUE(result.has_value()) << c.name << ": " << result.error().message;
            EXPECT_EQ(result->grant, kGrant) << c.name;
        } else {
            EXPECT_TRUE(client.closed_without_answer()) << c.name;
            ASSERT_FALSE(result.has_value()) << c.name;
            EXPECT_EQ(result.error().message, "timed out waiting for the browser") << c.name;
        }
        EXPECT_FALSE(can_connect(port)) << c.name;
    }
}

// Sends one byte at every tick of its own timer until the peer is gone.
class TricklingClient {
public:
    // The timer chain is armed before runner_ calls io_.run(); without pending work, run() would
    // return at once.
    TricklingClient(std::uint16_t port, std::chrono::milliseconds every)
        : client_(port), timer_(io_), every_(every) {
        schedule();
        runner_ = std::thread([this] { io_.run(); });
    }
    // stop() ends run() even though a timer wait is pending. Joining before the members are
    // destroyed keeps the handler from touching client_ or timer_ after they are gone.
    ~TricklingClient() {
        io_.stop();
        runner_.join();
    }
    RawClient& client() { return client_; }
    int sent() const { return sent_.load(); }

private:
    // Each tick sends one byte and re-arms the timer. The chain ends when the wait completes with
    // an error, such as cancellation, or when a send fails because the peer has gone.
    void schedule() {
        timer_.expires_after(every_);
        timer_.async_wait([this](std::error_code error) {
            if (error || !client_.send("x")) return;
            ++sent_;
            schedule();
        });
    }

    RawClient client_;
    asio::io_context io_;
    asio::steady_timer timer_;
    std::chrono::milliseconds every_;
    // Atomic because it is incremented on runner_ and read from the test thread through sent().
    std::atomic<int> sent_{0};
    std::thread runner_;
};

TEST_F(SigninWaitTest, DeadlineEndsAWaitThatATricklingPeerHoldsOpen) {
    // Each byte comes well within the per-read time-out, so only the deadline
    // can end this; without it the wait would be held for as long as the peer likes.
    timings_.head_read_timeout = 30s;
    // At one byte per 10 ms, about 30 bytes can arrive before the 300 ms deadline, none of them
    // completing the head.
    timings_.deadline = 300ms;
    const auto port = listen();
    auto answer = start_wait();
    TricklingClient trickler(port, 10ms);
    // Begins a head that the trickled bytes extend without ever reaching a blank line.
    ASSERT_TRUE(trickler.client().send("GET /callback?state="));

    auto result = get(answer);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "timed out waiting for the browser");
    // Shows that bytes really kept arriving before the deadline ended the wait.
    EXPECT_GT(trickler.sent(), 0);
    EXPECT_FALSE(can_connect(port));
    // The trickling connection is closed with nothing written to it.
    EXPECT_EQ(trickler.client().read_all(), "");
}

// Neither a silent peer nor a trickling one delays the callback, and once the wait ends the silent
// one is closed unanswered.
TEST_F(SigninWaitTest, SilentAndTricklingPeersDoNotHoldBackTheCallback) {
    const auto port = listen();
    auto answer = start_wait();
    RawClient silent(port);
    TricklingClient trickler(port, 10ms);
    ASSERT_TRUE(trickler.client().send("GET /callback?state="));
    expect_callback_answered(port, answer);
    EXPECT_TRUE(silent.closed_without_answer());
}

}  // namespace
}  // namespace kestrelvane::shell::signin::testing
