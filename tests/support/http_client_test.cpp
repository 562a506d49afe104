/*
 * Exercises the libcurl transport against local TLS and plain test servers that record each
 * request and connection. The tests cover statuses, methods, headers, request and streamed bodies,
 * redirects, and one transport shared by threads. They also check time, speed and size bounds with
 * their exact texts, unread bodies of failed answers, certificate trust, HTTPS-only rules,
 * environment proxies, and options refused at construction. Each test makes its transport through
 * make_curl_transport, checks the result, then inspects the response or the server's record.
 */
#include "support/http_client.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <openssl/pem.h>
#include <openssl/x509_vfy.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "support/ca_roots.hpp"
#include "testing/scoped_env.hpp"
#include "testing/tls/test_pki.hpp"
#include "testing/tls/tls_test_server.hpp"

namespace {

using namespace std::chrono_literals;
using support::http::ClientOptions;
using support::http::Method;
using support::http::Request;
using support::http::TrustRoots;
using testing_tls::http_response;
using testing_tls::ReceivedRequest;
using testing_tls::TlsTestServer;

class HttpClientTest : public testing::Test {
protected:
    // Trusts the test CA; everything else at the defaults.
    ClientOptions trusting_options() const {
        ClientOptions options;
        options.ca_file = pki_.ca_file;
        options.timeout = 10s;  // keeps a broken test from hanging
        return options;
    }

    // Records a failure with the error message when the options are refused.
    std::unique_ptr<support::http::Transport> client(ClientOptions options) {
        auto made = support::http::make_curl_transport(std::move(options));
        EXPECT_TRUE(made.has_value()) << made.error().message;
        return std::move(*made);
    }

    testing_tls::TempDir dir_;
    testing_tls::TestPki pki_ = testing_tls::make_test_pki(dir_.path(), {"IP:127.0.0.1"});
};

TEST_F(HttpClientTest, AnswersEveryStatusAsAResponse) {
    TlsTestServer server(pki_, [](const ReceivedRequest& request) {
        // The status is read from the path, so "/404" is answered with 404 and the body "status
        // 404".
        const int status = std::stoi(request.target.substr(1));
        return http_response(status, {}, fmt::format("status {}", status));
    });
    auto http = client(trusting_options());
    for (int status : {200, 201, 204, 304, 401, 404, 405, 500, 503}) {
        SCOPED_TRACE(status);
        auto response = http->send(Request{Method::Get, server.url(fmt::format("/{}", status)), {}, {}});
        ASSERT_TRUE(response.has_value()) << response.error().message;
        EXPECT_EQ(response->status, status);
        // 204 and 304 answers carry no body, so the client must report an empty one.
        const bool bodiless = status == 204 || status == 304;
        EXPECT_EQ(response->body, bodiless ? "" : fmt::format("status {}", status));
    }
}

TEST_F(HttpClientTest, HeadSendsHeadAndReadsNoBody) {
    TlsTestServer server(pki_, [](const ReceivedRequest&) {
        // A HEAD answer announces a length but carries no body.
        return http_response(404, {"Content-Length: 1234"});
    });
    // The server announces 1234 bytes but sends none; the client must not wait for them.
    auto response = client(trusting_options())->send(Request{Method::Head, server.url("/manifest.json"), {}, {}});
    ASSERT_TRUE(response.has_value()) << response.error().message;
    EXPECT_EQ(response->status, 404);
    EXPECT_EQ(response->body, "");
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "HEAD");
    EXPECT_EQ(seen[0].target, "/manifest.json");
}

TEST_F(HttpClientTest, DefaultRequestCarriesAcceptAndNoUserAgent) {
    TlsTestServer server(pki_, [](const ReceivedRequest&) { return http_response(200); });
    ASSERT_TRUE(client(trusting_options())->send(Request{Method::Get, server.url("/"), {}, {}}).has_value());
    const auto seen = server.requests().at(0);
    EXPECT_EQ(seen.header("Accept"), "*/*");
    EXPECT_EQ(seen.header("User-Agent"), std::nullopt);
}

TEST_F(HttpClientTest, UserAgentIsSentWhenSet) {
    TlsTestServer server(pki_, [](const ReceivedRequest&) { return http_response(200); });
    auto options = trusting_options();
    options.user_agent = "kv-test/1";
    ASSERT_TRUE(client(options)->send(Request{Method::Get, server.url("/"), {}, {}}).has_value());
    EXPECT_EQ(server.requests().at(0).header("User-Agent"), "kv-test/1");
}

TEST_F(HttpClientTest, PostDeliversBodyAndHeaders) {
    TlsTestServer server(pki_, [](const ReceivedRequest& request) { return http_response(200, {}, request.body); });
    auto http = client(trusting_options());
    // The large body would make a client wait for "100 Continue" the server never sends.
    for (std::size_t size : {std::size_t{0}, std::size_t{17}, std::size_t{2u << 20}}) {
        SCOPED_TRACE(size);
        std::string body(size, '\0');
        // Fills with i*7 truncated to a char, so NUL bytes and values over 127 are sent.
        for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>(i * 7);
        Request request{Method::Post, server.url("/v1/traces"),
                        {{"Content-Type", "application/x-protobuf"}, {"X-Extra", "a b"}}, body};
        auto response = http->send(request);
        ASSERT_TRUE(response.has_value()) << response.error().message;
        EXPECT_EQ(response->status, 200);
        EXPECT_EQ(response->body, body);
        // back() is the request just sent, since the server keeps every request in order.
        const auto seen = server.requests().back();
        EXPECT_EQ(seen.method, "POST");
        EXPECT_EQ(seen.target, "/v1/traces");
        EXPECT_EQ(seen.body, body);
        EXPECT_EQ(seen.header("Content-Type"), "application/x-protobuf");
        EXPECT_EQ(seen.header("X-Extra"), "a b");
        // No Expect header means the body went out at once instead of waiting for 100 Continue.
        EXPECT_EQ(seen.header("Expect"), std::nullopt);
    }
}

TEST_F(HttpClientTest, HeaderWithLineBreakIsRefusedBeforeSending) {
    TlsTestServer server(pki_, [](const ReceivedRequest&) { return http_response(200); });
    // The CR LF in the value would start a new header line; the request must fail before any
    // connection.
    auto response = client(trusting_options())
                        ->send(Request{Method::Get, server.url("/"), {{"X-Evil", "a\r\nInjected: yes"}}, {}});
    EXPECT_FALSE(response.has_value());
    EXPECT_EQ(server.connections(), 0);
}

// One framing of the answer body: a plain Content-Length body, or chunked with or without a
// Content-Length beside it.
struct StreamCase {
    const char* name;
    bool chunked;
    bool announce_length;
};

class HttpStreamTest : public HttpClientTest, public testing::WithParamInterface<StreamCase> {};

TEST_P(HttpStreamTest, StreamsBodyInChunksWithProgress) {
    // Values cycle through 0 to 250, so the body is not one repeated byte.
    std::string payload(300000, '\0');
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>((i * 31) % 251);
    const bool announce = GetParam().announce_length;
    const bool chunked = GetParam().chunked;
    TlsTestServer server(pki_, [&](const ReceivedRequest&) {
        if (!chunked) return http_response(200, {}, payload);
        // A single chunk: its size in hex (300000 is 493e0), CR LF, the bytes and CR LF, then the
        // zero-size last chunk and the empty line that ends it.
        std::string body = fmt::format("{:x}\r\n", payload.size()) + payload + "\r\n0\r\n\r\n";
        std::vector<std::string> lines{"Transfer-Encoding: chunked"};
        // The length announced beside a chunked body still counts as its total.
        if (announce) lines.push_back(fmt::format("Content-Length: {}", payload.size()));
        return http_response(200, lines, body);
    });

    std::string received;
    int chunks = 0;
    std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> progress;
    auto response = client(trusting_options())
                        ->stream(
                            Request{Method::Get, server.url("/file.bin"), {{"Accept", "application/octet-stream"}}, {}},
                            [&](std::string_view chunk) {
                                received.append(chunk);
                                ++chunks;
                                return true;
                            },
                            [&](std::uint64_t done, std::optional<std::uint64_t> total) {
                                progress.emplace_back(done, total);
                            });
    ASSERT_TRUE(response.has_value()) << response.error().message;
    EXPECT_EQ(response->status, 200);
    // A streamed answer hands its body to the receiver and leaves the response body empty.
    EXPECT_EQ(response->body, "");
    EXPECT_EQ(received, payload);
    EXPECT_GT(chunks, 1);
    // There must be exactly one progress report per delivered chunk.
    ASSERT_EQ(progress.size(), static_cast<std::size_t>(chunks));
    // Bytes done must rise strictly and end at the full payload.
    for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_GT(progress[i].first, progress[i - 1].first);
    EXPECT_EQ(progress.back().first, payload.size());
    // The total is known only when a Content-Length was sent; chunked alone gives nullopt at every
    // step.
    const std::optional<std::uint64_t> expected_total =
        announce ? std::optional<std::uint64_t>(payload.size()) : std::nullopt;
    for (const auto& step : progress) EXPECT_EQ(step.second, expected_total);
    EXPECT_EQ(server.requests().at(0).header("Accept"), "application/octet-stream");
}

// The lambda names each instance after its case, e.g. Chunked.
INSTANTIATE_TEST_SUITE_P(Framing, HttpStreamTest,
                         testing::Values(StreamCase{"ContentLength", false, true}, StreamCase{"Chunked", true, false},
                                         StreamCase{"ChunkedWithLength", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HttpClientTest, StreamStopsWhenTheReceiverRefuses) {
    TlsTestServer server(pki_, [](const ReceivedRequest&) { return http_response(200, {}, std::string(200000, 'x')); });
    std::size_t received = 0;
    auto response = client(trusting_options())
                        ->stream(
                            Request{Method::Get, server.url("/"), {}, {}},
                            [&](std::string_view chunk) {
                                received += chunk.size();
                                // Refusing the first chunk must abort the transfer with an error
                                // that names the receiver.
                                return false;
                            },
                            {});
    ASSERT_FALSE(response.has_value());
    EXPECT_EQ(response.error().message, "transfer aborted by the receiver");
    // Getting less than the full body shows the transfer stopped early.
    EXPECT_LT(received, 200000u);
}

// "/hop/N" redirects to "/hop/N-1"; "/hop/0" answers 200.
std::string redirect_chain(const ReceivedRequest& request) {
    // substr(5) drops "/hop/", so "/hop/3" gives 3 and takes three redirects to reach /hop/0.
    const int left = std::stoi(request.target.substr(5));
    if (left == 0) return http_response(200, {}, "arrived");
    return http_response(302, {fmt::format("Location: /hop/{}", left - 1)});
}

TEST_F(HttpClientTest, FollowsRedirectsUpToTheLimit) {
    struct Case {
        int hops;
        long limit;
        bool arrives;
    };
    TlsTestServer server(pki_, redirect_chain);
    // N hops need N redirects: 10 hops fit a limit of 10 and 11 do not; likewise 3 and 4 against
    // 3.
    for (const auto& c : {Case{10, 10, true}, Case{11, 10, false}, Case{3, 3, true}, Case{4, 3, false}}) {
        SCOPED_TRACE(fmt::format("{} hops, limit {}", c.hops, c.limit));
        auto options = trusting_options();
        options.max_redirects = c.limit;
        auto response = client(options)->send(Request{Method::Get, server.url(fmt::format("/hop/{}", c.hops)), {}, {}});
        // The error message is printed only when the call failed.
        ASSERT_EQ(response.has_value(), c.arrives) << (response ? "" : response.error().message);
        if (c.arrives) {
            EXPECT_EQ(response->body, "arrived");
        }
    }
}

TEST_F(HttpClientTest, HeadStaysHeadAcrossRedirects) {
    TlsTestServer server(pki_, redirect_chain);
    auto response = client(trusting_options())->send(Request{Method::Head, server.url("/hop/2"), {}, {}});
    ASSERT_TRUE(response.has_value()) << response.error().message;
    EXPECT_EQ(response->status, 200);
    const auto seen = server.requests();
    // /hop/2, /hop/1 and /hop/0 make three requests, all HEAD, so a 302 must not turn HEAD into
    // GET.
    ASSERT_EQ(seen.size(), 3u);
    for (const auto& request : seen) EXPECT_EQ(request.method, "HEAD");
}

TEST_F(HttpClientTest, NoRedirectLimitAnswersTheRedirectItself) {
    TlsTestServer server(pki_, redirect_chain);
    auto options = trusting_options();
    // A limit of 0 follows no redirect and returns the 302 itself, after a single request.
    options.max_redirects = 0;
    auto response = client(options)->send(Request{Method::Get, server.url("/hop/1"), {}, {}});
    ASSERT_TRUE(response.has_value()) << response.error().message;
    EXPECT_EQ(response->status, 302);
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(HttpClientTest, OneTransportServesSeveralThreadsAtOnce) {
    TlsTestServer server(pki_, [](const ReceivedRequest& request) { return http_response(200, {}, request.target); });
    auto http = client(trusting_options());
    std::vector<std::thread> workers;
    std::atomic<int> matched{0};
    // Four threads each send five requests through the same transport, 20 in all.
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i) {
                const std::string path = fmt::format("/worker/{}/{}", t, i);
                auto response = http->send(Request{Method::Get, server.url(path), {}, {}});
                // Counts only answers whose body is the thread's own path, so a reply handed to
                // the wrong thread does not count.
                if (response && response->body == path) ++matched;
            }
        });
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(matched.load(), 20);
    // The server must see 20 connections, one for each request.
    EXPECT_EQ(server.connections(), 20);
}

TEST_F(HttpClientTest, TimesOutOnAServerThatNeverAnswers) {
    testing_tls::SilentListener silent;
    auto options = trusting_options();
    // The whole-request time-out is cut to 200 ms, and the message quotes it in milliseconds.
    options.timeout = 200ms;
    const auto start = std::chrono::steady_clock::now();
    auto response = client(options)->send(
        Request{Method::Head, fmt::format("https://127.0.0.1:{}/manifest.json", silent.port()), {}, {}});
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(response.has_value());
    EXPECT_EQ(response.error().message, "the request did not complete within 200 ms");
    // Five seconds is far above 200 ms, so this only checks that the time-out took effect.
    EXPECT_LT(elapsed, 5s);
}

// A server for one case of the bounds table: a silent listener, or a TLS
// server with a hostile answer.
struct HostileServer {
    // The case's serve function sets one of these; url() uses silent when present and tls
    // otherwise.
    std::optional<testing_tls::SilentListener> silent;
    std::optional<TlsTestServer> tls;
    std::string url() const {
        // The silent listener has no url(), so its address is built from the port with https.
        return silent ? fmt::format("https://127.0.0.1:{}/", silent->port()) : tls->url("/");
    }
};

// One bound: how to serve, which option to set, the exact error expected, and the least time the
// request must last.
struct BoundCase {
    const char* name;
    std::function<void(HostileServer&, const testing_tls::TestPki&)> serve;
    std::function<void(ClientOptions&)> bound;
    std::string error;
    std::chrono::milliseconds limit;  // the bound that must end it
};

TEST_F(HttpClientTest, EachBoundEndsTheRequestWithItsOwnText) {
    // Turns a stream handler into a serve function that builds a TLS test server in place with the
    // fixture's PKI.
    const auto tls = [](testing_tls::StreamHandler handler) {
        return [handler](HostileServer& server, const testing_tls::TestPki& pki) { server.tls.emplace(pki, handler); };
    };
    // Fails a transfer that moves fewer than 1000 bytes a second for a whole second.
    const auto slow = [](ClientOptions& options) { options.low_speed = support::http::LowSpeedLimit{1000, 1s}; };
    // 1u<<20 is 1048576 bytes, the figure the size errors quote; the announced length of 1048577
    // is one over it.
    const auto ceiling = [](ClientOptions& options) { options.max_body_bytes = 1u << 20; };
    const std::string head = http_response(200, {"Content-Length: 100000"});
    // Cases with a limit of 0ms end on size, so for them only the upper bound on time applies.
    const std::vector<BoundCase> cases = {
        {"no TLS handshake", [](HostileServer& server, const testing_tls::TestPki&) { server.silent.emplace(); },
         [](ClientOptions& options) { options.connect_timeout = 300ms; },
         "the server did not complete the connection within 300 ms", 300ms},
        {"no answer to the request", tls(testing_tls::stall_after("")), slow,
         "the transfer stalled: fewer than 1000 bytes per second for 1 s", 1s},
        {"headers then silence", tls(testing_tls::stall_after(head)), slow,
         "the transfer stalled: fewer than 1000 bytes per second for 1 s", 1s},
        {"one byte at a time", tls(testing_tls::drip_after(head, 50ms)), slow,
         "the transfer stalled: fewer than 1000 bytes per second for 1 s", 1s},
        {"whole request", tls(testing_tls::stall_after(head)), [](ClientOptions& options) { options.timeout = 300ms; },
         "the request did not complete within 300 ms", 300ms},
        {"whole request, the body faster than the low-speed bound", tls(testing_tls::drip_after(head, 10ms, 100)),
         [](ClientOptions& options) {
             // Over a longer period than the whole request's bound, so that a
             // peer held back by a busy machine cannot meet it first.
             options.low_speed = support::http::LowSpeedLimit{1000, 5s};
             options.timeout = 1500ms;
         },
         "the request did not complete within 1500 ms", 1500ms},
        {"endless body", tls(testing_tls::endless_chunked(200)), ceiling,
         "the answer is larger than the limit of 1048576 bytes", 0ms},
        {"announced length over the ceiling",
         tls(testing_tls::stall_after(http_response(200, {"Content-Length: 1048577"}))), ceiling,
         "the answer is larger than the limit of 1048576 bytes", 0ms},
        {"longer than announced", tls(testing_tls::endless_chunked(200, {"Content-Length: 1000"})), [](ClientOptions&) {},
         "the answer is longer than its announced length of 1000 bytes", 0ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostileServer server;
        // The server is running before the client is made, so url() below has its port.
        c.serve(server, pki_);
        auto options = trusting_options();
        // Each case sets only its own bound on top of the trusting options.
        c.bound(options);
        const auto start = std::chrono::steady_clock::now();
        auto response = client(options)->send(Request{Method::Get, server.url(), {}, {}});
        const auto elapsed = std::chrono::steady_clock::now() - start;
        ASSERT_FALSE(response.has_value());
        EXPECT_EQ(response.error().message, c.error);
        // Not much sooner (libcurl rounds its clock to the millisecond) and not
        // much later (it looks at the low-speed bound about once a second, and
        // a busy machine can hold this process back for a second or two more);
        // far sooner than the whole-request bound of the options.
        EXPECT_GE(elapsed + 50ms, c.limit);
        EXPECT_LT(elapsed, c.limit + 3s);
    }
}

TEST_F(HttpClientTest, StreamedBodyIsHeldToTheSameBounds) {
    struct Case {
        const char* name;
        testing_tls::StreamHandler answer;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"endless body", testing_tls::endless_chunked(200), "the answer is larger than the limit of 65536 bytes"},
        {"longer than announced", testing_tls::endless_chunked(200, {"Content-Length: 1000"}),
         "the answer is longer than its announced length of 1000 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TlsTestServer server(pki_, c.answer);
        auto options = trusting_options();
        // The ceiling is 65536 bytes for both cases; the announced-length case fails sooner, past
        // byte 1000.
        options.max_body_bytes = 65536;
        std::uint64_t delivered = 0;
        std::uint64_t reported = 0;
        auto response = client(options)->stream(
            Request{Method::Get, server.url("/"), {}, {}},
            [&](std::string_view chunk) {
                delivered += chunk.size();
                return true;
            },
            [&](std::uint64_t received, std::optional<std::uint64_t>) { reported = received; });
        ASSERT_FALSE(response.has_value());
        EXPECT_EQ(response.error().message, c.error);
        // The receiver must never be handed more than the ceiling.
        EXPECT_LE(delivered, 65536u);
        // The last progress report must match what the receiver got, so no bytes are reported that
        // were not delivered.
        EXPECT_EQ(reported, delivered);
    }
}

TEST_F(HttpClientTest, StreamLeavesTheBodyOfAFailedAnswerUnread) {
    struct Case {
        int status;
        testing_tls::StreamHandler answer;
    };
    const Case cases[] = {
        {404, testing_tls::endless_chunked(404)},
        {500, testing_tls::endless_chunked(500)},
        {302, testing_tls::endless_chunked(302)},
        // A body that never comes is not waited for either.
        {503, testing_tls::stall_after(http_response(503, {"Content-Length: 4294967296"}))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        TlsTestServer server(pki_, c.answer);
        auto options = trusting_options();
        // With no redirect followed, the 302 comes back as the answer like the error statuses do.
        options.max_redirects = 0;
        int chunks = 0;
        int reports = 0;
        const auto start = std::chrono::steady_clock::now();
        auto response = client(options)->stream(
            Request{Method::Get, server.url("/file.bin"), {}, {}},
            [&](std::string_view) {
                ++chunks;
                return true;
            },
            [&](std::uint64_t, std::optional<std::uint64_t>) { ++reports; });
        ASSERT_TRUE(response.has_value()) << response.error().message;
        EXPECT_EQ(response->status, c.status);
        // A non-success answer reaches neither the receiver nor the progress callback.
        EXPECT_EQ(chunks, 0);
        EXPECT_EQ(reports, 0);
        // Five seconds rules out reading the endless bodies or waiting for the one that never
        // comes.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    }
}

TEST_F(HttpClientTest, ASettingLibcurlRefusesFailsTheRequestBeforeConnecting) {
    TlsTestServer server(pki_, [](const ReceivedRequest&) { return http_response(200); });
    auto options = trusting_options();
    // Beyond the longest text libcurl takes for a setting.
    options.user_agent = std::string(8'000'001, 'a');
    auto response = client(options)->send(Request{Method::Get, server.url("/"), {}, {}});
    ASSERT_FALSE(response.has_value());
    // The message names the libcurl option and gives libcurl's own error text.
    EXPECT_EQ(response.error().message,
              "the HTTP client could not apply its setting CURLOPT_USERAGENT: A libcurl function was given a bad argument");
    // The failure happens while the transfer is set up, so nothing reaches the server.
    EXPECT_EQ(server.connections(), 0);
}

TEST_F(HttpClientTest, HttpsOnlyRefusesPlainHttpWithoutConnecting) {
    TlsTestServer server(pki_, [](const ReceivedRequest&) { return http_response(200); });
    auto options = trusting_options();
    options.https_only = true;
    // A plain-http URL to the TLS server's port; with https_only the request must fail without
    // connecting.
    auto response = client(options)->send(Request{Method::Get, fmt::format("http://127.0.0.1:{}/", server.port()), {}, {}});
    ASSERT_FALSE(response.has_value());
    EXPECT_EQ(server.connections(), 0);
}

TEST_F(HttpClientTest, HttpsOnlyRefusesARedirectToPlainHttp) {
    // A plain HTTP server that the TLS server below redirects to.
    TlsTestServer plain(testing_tls::PlainHttp{}, [](const ReceivedRequest&) { return http_response(200, {}, "plain"); });
    TlsTestServer server(pki_, [&](const ReceivedRequest&) { return http_response(301, {"Location: " + plain.url("/")}); });
    for (bool https_only : {false, true}) {
        SCOPED_TRACE(https_only);
        auto options = trusting_options();
        options.https_only = https_only;
        // Connections are compared as differences, since both passes use the same servers.
        const int plain_before = plain.connections();
        auto response = client(options)->send(Request{Method::Get, server.url("/"), {}, {}});
        ASSERT_EQ(response.has_value(), !https_only);
        if (!https_only) {
            EXPECT_EQ(response->body, "plain");
        }
        // With https_only the redirect is not followed, and the plain server sees no new
        // connection.
        EXPECT_EQ(plain.connections() - plain_before, https_only ? 0 : 1);
    }
}

TEST_F(HttpClientTest, RefusesAServerItCannotVerify) {
    struct Case {
        const char* name;
        TrustRoots trust;
        bool use_test_ca;
        const char* host;
        bool via_https_proxy;  // the server is also the proxy, which the test CA must not vouch for
        const char* error;
    };
    TlsTestServer server(pki_, [](const ReceivedRequest&) { return http_response(200); });
    // The text libcurl gives when no trusted root completes the chain.
    const std::string untrusted = "SSL certificate problem: unable to get local issuer certificate";
    const Case cases[] = {
        {"system store lacks the test CA", TrustRoots::System, false, "127.0.0.1", false, untrusted.c_str()},
        {"built-in roots lack the test CA", TrustRoots::BuiltIn, false, "127.0.0.1", false, untrusted.c_str()},
        {"name not in the certificate", TrustRoots::System, true, "localhost", false,
         "no alternative certificate subject name matches target host name 'localhost'"},
        {"an HTTPS proxy keeps the system roots", TrustRoots::System, true, "127.0.0.1", true, untrusted.c_str()},
    };
    // Both spellings are cleared so that neither exempts any host from https_proxy during these
    // cases.
    testing_env::ScopedEnv no_proxy("no_proxy", std::nullopt);
    testing_env::ScopedEnv no_proxy_upper("NO_PROXY", std::nullopt);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Points https_proxy at the test server only in the proxy case and clears it otherwise,
        // for this pass only.
        testing_env::ScopedEnv proxy("https_proxy",
                                     c.via_https_proxy ? std::optional(server.url("")) : std::nullopt);
        // Fresh options rather than trusting_options, so the test CA is trusted only where
        // use_test_ca says.
        ClientOptions options;
        options.timeout = 10s;
        options.trust = c.trust;
        if (c.use_test_ca) options.ca_file = pki_.ca_file;
        // localhost misses the certificate's only name, 127.0.0.1.
        auto response = client(options)->send(
            Request{Method::Get, fmt::format("https://{}:{}/", c.host, server.port()), {}, {}});
        ASSERT_FALSE(response.has_value());
        EXPECT_THAT(response.error().message, testing::HasSubstr(c.error));
    }
    // Every case fails while verifying the server, so the handler never sees a request.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpClientTest, ACaFileIsTrustedAsLibcurlTrustsIt) {
    struct Case {
        const char* name;
        std::filesystem::path ca_file;
        std::optional<std::string> error;
    };
    // Any certificate of the file may end the chain, not only a root.
    const auto server_only = dir_.path() / "server-only.pem";
    {
        // fclose runs at the end of the block, so the file is complete before the client reads it.
        std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(server_only.c_str(), "w"), std::fclose);
        ASSERT_TRUE(file && PEM_write_X509(file.get(), pki_.server_cert.get()) == 1);
    }
    const auto no_certificate = dir_.path() / "no-certificate.pem";
    // The temporary stream writes and closes at the end of this statement.
    std::ofstream(no_certificate) << "not a certificate\n";
    TlsTestServer server(pki_, [](const ReceivedRequest&) { return http_response(200); });
    const Case cases[] = {
        {"the CA", pki_.ca_file, std::nullopt},
        {"the server's own certificate", server_only, std::nullopt},
        {"no certificate", no_certificate,
         "Problem with the SSL CA cert (path? access rights?): error setting certificate file: " +
             no_certificate.string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto options = trusting_options();
        options.ca_file = c.ca_file;
        auto response = client(options)->send(Request{Method::Get, server.url("/"), {}, {}});
        // Cases with an error text must fail with exactly that text; the others must get a 200.
        if (c.error) {
            ASSERT_FALSE(response.has_value());
            EXPECT_EQ(response.error().message, *c.error);
        } else {
            ASSERT_TRUE(response.has_value()) << response.error().message;
            EXPECT_EQ(response->status, 200);
        }
    }
}

// CPU time of the calling thread.
std::chrono::nanoseconds thread_cpu() {
    // Reads this thread's CPU clock and joins its seconds and nanoseconds into one duration.
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// What this thread spends on reading the built-in roots into a store: the
// least of a few tries.
std::chrono::nanoseconds builtin_roots_load_cpu() {
    const auto pem = support::builtin_ca_roots_pem();
    // Starts at the largest value so the first try always becomes the least.
    auto least = std::chrono::nanoseconds::max();
    // The least of three tries keeps a one-off delay from inflating the figure.
    for (int i = 0; i < 3; ++i) {
        const auto start = thread_cpu();
        X509_STORE* store = X509_STORE_new();
        BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
        STACK_OF(X509_INFO)* infos = PEM_X509_INFO_read_bio(bio, nullptr, nullptr, nullptr);
        for (int j = 0; j < sk_X509_INFO_num(infos); ++j) {
            // Entries of the bundle that hold no certificate are skipped.
            if (const X509_INFO* info = sk_X509_INFO_value(infos, j); info->x509) X509_STORE_add_cert(store, info->x509);
        }
        // Frees each info entry together with the stack.
        sk_X509_INFO_pop_free(infos, X509_INFO_free);
        BIO_free(bio);
        X509_STORE_free(store);
        least = std::min(least, thread_cpu() - start);
    }
    return least;
}

TEST_F(HttpClientTest, TheSystemAndBuiltInRootsAreLoadedOnceNotForEachTransfer) {
    // Untrusted by both: each transfer goes as far as verifying the server.
    TlsTestServer server(pki_, [](const ReceivedRequest&) { return http_response(200); });
    // The reference cost: parsing the whole bundle into a fresh store on this thread.
    const auto load = builtin_roots_load_cpu();
    // Records the figure in microseconds as a property of the test.
    RecordProperty("loading the built-in roots (us)", static_cast<int>(load.count() / 1000));
    for (const auto trust : {TrustRoots::BuiltIn, TrustRoots::System}) {
        const std::string name = trust == TrustRoots::BuiltIn ? "built-in" : "system";
        SCOPED_TRACE(name);
        ClientOptions options;
        options.timeout = 10s;
        options.trust = trust;
        // A first send runs before the measured loop, so a one-time load of the roots falls
        // outside it.
        const Request request{Method::Head, server.url("/manifest.json"), {}, {}};
        (void)client(options)->send(request);  // may be the first to load them
        // A client of its own for each, as each probe has.
        constexpr int kTransfers = 10;
        const auto start = thread_cpu();
        // Each pass makes a new client, so a load of the roots per client would show in the
        // average.
        for (int i = 0; i < kTransfers; ++i) {
            auto response = client(options)->send(request);
            ASSERT_FALSE(response.has_value());
            EXPECT_THAT(response.error().message, testing::HasSubstr("SSL certificate problem"));
        }
        const auto each = (thread_cpu() - start) / kTransfers;
        // A transfer averaging under a quarter of one parse of the roots cannot be parsing them
        // again each time.
        EXPECT_LT(each, load / 4) << "a transfer costs " << each.count() / 1000 << " us of CPU, loading the roots "
                                  << load.count() / 1000 << " us";
        RecordProperty("a transfer with the " + name + " roots (us)", static_cast<int>(each.count() / 1000));
    }
    EXPECT_TRUE(server.requests().empty());
}

// Sets an environment variable for one scope and restores it after.
class ScopedEnv {
public:
    // Saves the old value if there is one, then sets the variable, or unsets it when given
    // nullptr.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) saved_ = old;
        if (value) ::setenv(name, value, 1); else ::unsetenv(name);
    }
    // Puts back the saved value, or unsets the variable if it had none before.
    ~ScopedEnv() {
        if (saved_) ::setenv(name_, saved_->c_str(), 1); else ::unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Kept as given, not copied, so the name must outlive the object.
    const char* name_;
    std::optional<std::string> saved_;
};

TEST_F(HttpClientTest, EnvironmentProxySettingsAreHonoured) {
    struct Case {
        const char* variable;
        const char* url;
        const char* method;
        const char* target;
        bool answered;
    };
    // A plain HTTP proxy that records every request it gets.
    TlsTestServer proxy(testing_tls::PlainHttp{}, [](const ReceivedRequest& request) {
        // Refuse tunnels; answer forwarded plain requests.
        return request.method == "CONNECT" ? http_response(403) : http_response(200, {}, "via proxy");
    });
    const std::string proxy_url = proxy.url("");
    // Cleared so that no host bypasses the proxy during the test.
    ScopedEnv no_proxy("no_proxy", nullptr);
    ScopedEnv no_proxy_upper("NO_PROXY", nullptr);
    // Names under .invalid never resolve, so only the proxy can answer. https_proxy makes libcurl
    // ask for a CONNECT tunnel to host:443, which is refused with 403. http_proxy forwards a GET
    // with the full URL as its target.
    const Case cases[] = {
        {"https_proxy", "https://updates.example.invalid/feed", "CONNECT", "updates.example.invalid:443", false},
        {"http_proxy", "http://plain.example.invalid/page", "GET", "http://plain.example.invalid/page", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variable);
        // Set only for this pass; the destructor restores the earlier value before the next pass.
        ScopedEnv via(c.variable, proxy_url.c_str());
        auto response = client(trusting_options())->send(Request{Method::Get, c.url, {}, {}});
        ASSERT_EQ(response.has_value(), c.answered);
        if (c.answered) {
            EXPECT_EQ(response->body, "via proxy");
        }
        // back() is the last request the proxy saw, the one this pass sent.
        const auto seen = proxy.requests().back();
        EXPECT_EQ(seen.method, c.method);
        EXPECT_EQ(seen.target, c.target);
    }
}

TEST(HttpClientOptions, RejectsSettingsItCannotHonour) {
    struct Case {
        const char* name;
        ClientOptions options;
    };
    // Each case breaks one setting and keeps the rest at their defaults; make_curl_transport must
    // refuse all six.
    ClientOptions missing_ca;
    missing_ca.ca_file = "/nonexistent/ca.pem";
    ClientOptions zero_timeout;
    zero_timeout.timeout = std::chrono::milliseconds(0);
    ClientOptions negative_redirects;
    negative_redirects.max_redirects = -1;
    ClientOptions zero_connect_timeout;
    zero_connect_timeout.connect_timeout = std::chrono::milliseconds(0);
    ClientOptions zero_rate;
    zero_rate.low_speed = support::http::LowSpeedLimit{0, std::chrono::seconds(10)};
    ClientOptions zero_period;
    zero_period.low_speed = support::http::LowSpeedLimit{100, std::chrono::seconds(0)};
    for (const auto& c : {Case{"missing CA file", missing_ca}, Case{"zero time-out", zero_timeout},
                          Case{"negative redirect limit", negative_redirects},
                          Case{"zero connection time-out", zero_connect_timeout}, Case{"zero low-speed rate", zero_rate},
                          Case{"zero low-speed period", zero_period}}) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(support::http::make_curl_transport(c.options).has_value());
    }
}

TEST(HttpClientOptions, ConnectionRefusedIsAnError) {
    // The listener closes at the end of the block, leaving a port that should refuse connections.
    std::uint16_t port = 0;
    {
        testing_tls::SilentListener closed_soon;
        port = closed_soon.port();
    }
    // Default options must still make a transport; only the request is expected to fail.
    auto made = support::http::make_curl_transport({});
    ASSERT_TRUE(made.has_value());
    auto response = (*made)->send(Request{Method::Get, fmt::format("https://127.0.0.1:{}/", port), {}, {}});
    EXPECT_FALSE(response.has_value());
}

}  // namespace
