#pragma once

// Blocking HTTP client. Callers depend on `Transport` so tests can swap in
// their own; `make_curl_transport` builds the real one. Calls block, so run
// them on worker threads, never on the event loop.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.hpp"

namespace support::http {

enum class Method { Head, Get, Post };

struct Header {
    std::string name;
    std::string value;

    friend bool operator==(const Header&, const Header&) = default;
};

// Which roots a server certificate must chain to.
enum class TrustRoots {
    System,   // the operating system's store
    BuiltIn,  // the public roots compiled into the program (ca_roots.hpp)
};

// Settings of one client; fixed when the client is built.
// Too few bytes for too long: fewer than `bytes_per_second` on average over
// `period` (whole seconds) ends the transfer.
struct LowSpeedLimit {
    std::uint32_t bytes_per_second = 1;
    std::chrono::seconds period{1};
};

struct ClientOptions {
    // Whole request: connection, TLS, request and answer. None: no limit.
    std::optional<std::chrono::milliseconds> timeout;
    // Setting up the connection: name resolution, TCP and TLS handshakes.
    // None: libcurl's own default of 300 s.
    std::optional<std::chrono::milliseconds> connect_timeout;
    // Applies from the connection on, waiting for the answer included.
    std::optional<LowSpeedLimit> low_speed;
    // A longer answer body ends the request. None: no ceiling.
    std::optional<std::uint64_t> max_body_bytes;
    // Redirects followed before the request fails; 0 follows none and
    // answers the 3xx itself.
    long max_redirects = 10;
    // Refuse every URL (and redirect target) whose scheme is not https.
    bool https_only = false;
    TrustRoots trust = TrustRoots::System;
    // PEM file of roots used instead of `trust` (tests bring their own CA).
    std::optional<std::filesystem::path> ca_file;
    // Sent as User-Agent when not empty; otherwise no User-Agent header.
    std::string user_agent;
};

struct Request {
    Method method = Method::Get;
    std::string url;
    std::vector<Header> headers;  // e.g. {"Content-Type", "application/json"}
    std::string body;             // sent with Post only
};

struct Response {
    long status = 0;
    std::string body;  // empty for Head and for streamed bodies
};

// Body bytes as they arrive. Returning false aborts the transfer, which then
// fails with an error.
using ChunkSink = std::function<bool(std::string_view chunk)>;

// Bytes received so far and the total the answer announced in its
// Content-Length header, if any (also beside a chunked body).
using ProgressSink = std::function<void(std::uint64_t received, std::optional<std::uint64_t> total)>;

class Transport {
public:
    virtual ~Transport() = default;

    // Sends the request and collects the whole body. Any status is a
    // response. Errors: no answer (name, connection, TLS, redirect limit,
    // refused scheme), a bound of the options reached, a
    // body longer than the length its answer announced, or a setting that
    // libcurl refused.
    virtual Result<Response> send(const Request& request) = 0;

    // As `send`, but hands the body of a success (2xx) answer to `on_chunk`
    // instead of collecting it, and reports progress after each chunk;
    // `on_progress` may be empty. The body of any other status is neither
    // delivered nor read: the response carries only its status.
    virtual Result<Response> stream(const Request& request, const ChunkSink& on_chunk,
                                    const ProgressSink& on_progress) = 0;
};

// libcurl transport. The environment's proxy settings (http_proxy,
// https_proxy, no_proxy, ...) are honoured. Each call opens its own
// connection, so nothing carries over between calls and several threads may
// share one transport. The trusted roots are loaded once: the built-in and
// the system ones once for the process, a CA file's once for its client. A
// call whose thread's stop token (stop_scope.hpp) is stopped fails with "the
// request was cancelled" within about a second.
Result<std::unique_ptr<Transport>> make_curl_transport(ClientOptions options);

}  // namespace support::http
