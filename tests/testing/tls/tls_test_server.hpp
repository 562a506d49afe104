#pragma once

// A one-connection-at-a-time HTTPS (or plain HTTP) server on 127.0.0.1 for
// client tests. Every answer closes its connection. Requests are recorded for
// assertions.

#include <openssl/ssl.h>

#include <atomic>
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

// "HTTP/1.1 <status> X", the extra header lines, Content-Length of `body`
// (unless a header already frames the body), "Connection: close", then body.
std::string http_response(int status, const std::vector<std::string>& header_lines = {},
                          const std::string& body = {});

// A listening socket bound to 127.0.0.1 that accepts nothing.
class SilentListener {
public:
    SilentListener();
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
    bool answer(Read read, Write write);

    Handler handler_;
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
