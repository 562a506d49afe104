#pragma once

// A one-connection-at-a-time HTTPS (or plain HTTP) server on 127.0.0.1 for
// client tests. Every answer closes its connection. Requests are recorded for
// assertions.

#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "testing/tls/test_pki.hpp"

namespace testing_tls {

struct ReceivedRequest {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The first header of that name (case-insensitive).
    std::optional<std::string> header(std::string_view name) const;
};

// Produces the raw bytes sent back for a request.
using Handler = std::function<std::string(const ReceivedRequest&)>;

// One accepted connection, for answers written piece by piece.
class Connection {
public:
    using Write = std::function<int(const char* data, int size)>;
    Connection(int fd, int wake_fd, Write write) : fd_(fd), wake_fd_(wake_fd), write_(std::move(write)) {}

    // False once the client has gone or the server is stopping.
    bool send(std::string_view bytes);
    // Waits up to `limit`; false when the client hung up or the server is
    // stopping first.
    bool wait_while_open(std::chrono::milliseconds limit);

private:
    int fd_;
    int wake_fd_;
    Write write_;
};

// Writes the answer for a request itself, as slowly or for as long as it likes.
using StreamHandler = std::function<void(const ReceivedRequest&, Connection&)>;

// "HTTP/1.1 <status> X", the extra header lines, Content-Length of `body`
// (unless a header already frames the body), "Connection: close", then body.
std::string http_response(int status, const std::vector<std::string>& header_lines = {},
                          const std::string& body = {});

// Answers of broken or hostile servers, each going on until the client goes
// or the server stops.
// `head` (status line and headers, maybe empty), then silence.
StreamHandler stall_after(std::string head);
// `head`, then `bytes` bytes of body every `pace`.
StreamHandler drip_after(std::string head, std::chrono::milliseconds pace, std::size_t bytes = 1);
// Status `status` with the extra header lines, then a chunked body that does
// not end while the client reads. The server gives up after 256 MiB, so that
// a client without a ceiling cannot take the machine's memory.
StreamHandler endless_chunked(int status, std::vector<std::string> header_lines = {});

// A listening socket bound to 127.0.0.1 that accepts nothing: up to
// `backlog` connections are set up by the kernel and then never read.
class SilentListener {
public:
    explicit SilentListener(int backlog = 1);
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    std::uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

struct PlainHttp {};

class TlsTestServer {
public:
    TlsTestServer(const TestPki& pki, Handler handler);
    TlsTestServer(PlainHttp, Handler handler);
    TlsTestServer(const TestPki& pki, StreamHandler handler);
    ~TlsTestServer();
    TlsTestServer(const TlsTestServer&) = delete;
    TlsTestServer& operator=(const TlsTestServer&) = delete;

    std::uint16_t port() const { return port_; }
    std::string url(std::string_view path) const;  // http(s)://127.0.0.1:<port><path>
    std::vector<ReceivedRequest> requests() const;
    int connections() const { return connections_.load(); }

private:
    void start();
    void serve();
    void serve_connection(int fd);
    template <class Read, class Write>
    bool answer(int fd, Read read, Write write);

    Handler handler_;
    StreamHandler stream_handler_;
    SSL_CTX* ctx_ = nullptr;
    int listen_fd_ = -1;
    int wake_fd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    std::vector<ReceivedRequest> requests_;
    std::thread thread_;
};

}  // namespace testing_tls
