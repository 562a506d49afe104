/*
 * Runs a loopback HTTP or HTTPS server on one background thread for tests. serve accepts
 * connections one at a time, and answer reads a whole request, records it under the mutex for
 * requests(), then replies with either a Handler's fixed response or a StreamHandler that drives a
 * Connection. An eventfd shared with every Connection is written by the destructor, which stops
 * the accept loop and makes pending sends and waits return. The stall, drip and endless-chunk
 * handlers build slow or unbounded answers for client time-out tests.
 */
#include "testing/tls/tls_test_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <stdexcept>

#include <fmt/format.h>

namespace testing_tls {
namespace {

// ASCII case-insensitive comparison; with a predicate, ranges::equal is also false when the
// lengths differ.
bool iequals(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

std::pair<int, std::uint16_t> bind_loopback(int backlog) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        throw std::runtime_error("bind or listen on 127.0.0.1");
    }
    return {fd, ntohs(address.sin_port)};
}

// Reads until the request head and its Content-Length body are in; nullopt
// when the peer goes away first.
template <class Read>
std::optional<ReceivedRequest> read_request(Read read) {
    // Bytes after the blank line may already hold part or all of the body, and they are kept.
    std::string data;
    char buffer[16384];
    std::size_t head_end = std::string::npos;
    while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
        const int got = read(buffer, static_cast<int>(sizeof buffer));
        if (got <= 0) return std::nullopt;
        data.append(buffer, static_cast<std::size_t>(got));
    }
    ReceivedRequest request;
    std::string_view head(data.data(), head_end);
    auto line_end = head.find("\r\n");
    const std::string_view request_line = head.substr(0, line_end);
    const auto first_space = request_line.find(' ');
    // When the request line has no second space, the length wraps to a huge value and substr
    // clamps it, so the target runs to the end of the line.
    const auto second_space = request_line.find(' ', first_space + 1);
    request.method = std::string(request_line.substr(0, first_space));
    request.target = std::string(request_line.substr(first_space + 1, second_space - first_space - 1));
    // Starts after the request line; lines without a colon are skipped, and only spaces before a
    // value are removed.
    while (line_end != std::string_view::npos) {
        head.remove_prefix(line_end + 2);
        line_end = head.find("\r\n");
        const auto line = head.substr(0, line_end);
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        auto value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        request.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    std::size_t body_length = 0;
    // Without Content-Length the body is whatever arrived with the head; a non-numeric value makes
    // std::stoul throw.
    if (auto length = request.header("Content-Length")) body_length = std::stoul(*length);
    request.body = data.substr(head_end + 4);
    while (request.body.size() < body_length) {
        const int got = read(buffer, static_cast<int>(sizeof buffer));
        if (got <= 0) return std::nullopt;
        request.body.append(buffer, static_cast<std::size_t>(got));
    }
    return request;
}

}  // namespace

// The first matching header wins when a name appears more than once.
std::optional<std::string> ReceivedRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (iequals(key, name)) return value;
    return std::nullopt;
}

// Adds Content-Length only when the caller gave no framing header, and always ends with
// Connection: close; for example, status 200 with body "ok" gives "HTTP/1.1 200
// X\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok".
std::string http_response(int status, const std::vector<std::string>& header_lines, const std::string& body) {
    std::string out = fmt::format("HTTP/1.1 {} X\r\n", status);
    bool framed = false;
    for (const auto& line : header_lines) {
        out += line + "\r\n";
        const auto name = std::string_view(line).substr(0, line.find(':'));
        framed = framed || iequals(name, "Content-Length") || iequals(name, "Transfer-Encoding");
    }
    if (!framed) out += fmt::format("Content-Length: {}\r\n", body.size());
    out += "Connection: close\r\n\r\n";
    return out + body;
}

// Sends the head, then holds the connection for up to 10 seconds or until the client closes or the
// server stops.
StreamHandler stall_after(std::string head) {
    return [head = std::move(head)](const ReceivedRequest&, Connection& connection) {
        if (connection.send(head)) connection.wait_while_open(std::chrono::seconds(10));
    };
}

// After the head, sends `bytes` copies of 'x' every `pace` until the client closes, the server
// stops or a write fails; for example, 100 ms and 1 gives one byte every 100 ms.
StreamHandler drip_after(std::string head, std::chrono::milliseconds pace, std::size_t bytes) {
    return [head = std::move(head), pace, step = std::string(bytes, 'x')](const ReceivedRequest&,
                                                                          Connection& connection) {
        if (!connection.send(head)) return;
        while (connection.wait_while_open(pace) && connection.send(step)) {
        }
    };
}

// Each chunk is "4000\r\n", then 16384 'z' bytes and a CRLF (16384 is hex 4000). Sending stops
// after 256 MiB or a failed write, and no closing zero-size chunk is ever sent.
StreamHandler endless_chunked(int status, std::vector<std::string> header_lines) {
    header_lines.push_back("Transfer-Encoding: chunked");
    return [head = http_response(status, header_lines)](const ReceivedRequest&, Connection& connection) {
        const std::string chunk = fmt::format("{:x}\r\n{}\r\n", 16384, std::string(16384, 'z'));
        if (!connection.send(head)) return;
        constexpr std::size_t give_up_after = std::size_t{256} << 20;
        for (std::size_t sent = 0; sent < give_up_after && connection.send(chunk); sent += chunk.size()) {
        }
    };
}

// Takes its descriptor and kernel-chosen port from bind_loopback and throws as it does.
SilentListener::SilentListener(int backlog) { std::tie(fd_, port_) = bind_loopback(backlog); }

SilentListener::~SilentListener() { ::close(fd_); }

// Checks the wake descriptor without waiting first, so once the server is stopping every send
// returns false; the loop then retries partial writes until all bytes are out.
bool Connection::send(std::string_view bytes) {
    pollfd wake{wake_fd_, POLLIN, 0};
    if (::poll(&wake, 1, 0) != 0) return false;
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const int wrote = write_(bytes.data() + sent, static_cast<int>(bytes.size() - sent));
        if (wrote <= 0) return false;
        sent += static_cast<std::size_t>(wrote);
    }
    return true;
}

// True only when the whole limit passes with nothing on either descriptor.
bool Connection::wait_while_open(std::chrono::milliseconds limit) {
    pollfd fds[2] = {{fd_, POLLIN | POLLRDHUP, 0}, {wake_fd_, POLLIN, 0}};
    // The client sends nothing after its request: anything readable is its
    // TLS close or its hang-up.
    return ::poll(fds, 2, static_cast<int>(limit.count())) == 0;
}

namespace {

// Loads the server certificate and key into a new context; failure throws.
SSL_CTX* server_context(const TestPki& pki) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx || SSL_CTX_use_certificate(ctx, pki.server_cert.get()) != 1 ||
        SSL_CTX_use_PrivateKey(ctx, pki.server_key.get()) != 1)
        throw std::runtime_error("server TLS context");
    return ctx;
}

}  // namespace

// The context is made before start, because the serving thread reads ctx_.
TlsTestServer::TlsTestServer(const TestPki& pki, Handler handler) : handler_(std::move(handler)) {
    ctx_ = server_context(pki);
    start();
}

TlsTestServer::TlsTestServer(const TestPki& pki, StreamHandler handler) : stream_handler_(std::move(handler)) {
    ctx_ = server_context(pki);
    start();
}

// Leaves the connection without TLS, so url() gives http and requests are read and answered in
// plain text.
TlsTestServer::TlsTestServer(PlainHttp, Handler handler) : handler_(std::move(handler)) { start(); }

// Ignoring SIGPIPE applies to the whole test process. The wake descriptor must exist before the
// thread starts polling it.
void TlsTestServer::start() {
    // A client that hangs up mid-answer must not kill the test process.
    std::signal(SIGPIPE, SIG_IGN);
    std::tie(listen_fd_, port_) = bind_loopback(16);
    wake_fd_ = ::eventfd(0, EFD_CLOEXEC);
    thread_ = std::thread([this] { serve(); });
}

// The eventfd counter is never read back, so it stays readable and every later poll sees it; the
// join comes before the closes because the thread still polls both descriptors.
TlsTestServer::~TlsTestServer() {
    const std::uint64_t one = 1;
    (void)!::write(wake_fd_, &one, sizeof one);
    thread_.join();
    ::close(wake_fd_);
    ::close(listen_fd_);
    if (ctx_) SSL_CTX_free(ctx_);
}

std::string TlsTestServer::url(std::string_view path) const {
    return fmt::format("{}://127.0.0.1:{}{}", ctx_ ? "https" : "http", port_, path);
}

// Returns a copy under the lock, so tests can read while the thread appends.
std::vector<ReceivedRequest> TlsTestServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// Connections are served one after another, so a second client waits in the backlog until the
// current handler returns. The wake descriptor is checked before accept, so shutdown wins over a
// waiting client.
void TlsTestServer::serve() {
    for (;;) {
        pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents) return;
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ++connections_;
        // Bounds a client that connects and then stalls.
        timeval limit{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        // Blocks until this connection's handler is done.
        serve_connection(fd);
        ::close(fd);
    }
}

// A failed TLS handshake is never recorded as a request. close_notify is sent only after a full
// answer, so a client that left early gets none.
void TlsTestServer::serve_connection(int fd) {
    if (!ctx_) {
        answer(
            fd, [fd](char* buffer, int size) { return static_cast<int>(::recv(fd, buffer, static_cast<std::size_t>(size), 0)); },
            [fd](const char* data, int size) {
                return static_cast<int>(::send(fd, data, static_cast<std::size_t>(size), MSG_NOSIGNAL));
            });
        return;
    }
    SSL* ssl = SSL_new(ctx_);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) == 1) {
        const bool answered = answer(fd, [ssl](char* buffer, int size) { return SSL_read(ssl, buffer, size); },
                                     [ssl](const char* data, int size) { return SSL_write(ssl, data, size); });
        if (answered) SSL_shutdown(ssl);
    }
    SSL_free(ssl);
}

// False when the peer left before a whole request arrived or a fixed response could not be sent; a
// stream handler's result always counts as answered. The request is recorded before any reply is
// attempted.
template <class Read, class Write>
bool TlsTestServer::answer(int fd, Read read, Write write) {
    auto request = read_request(read);
    if (!request) return false;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(*request);
    }
    // Borrows the socket and the wake descriptor only for the length of this call.
    Connection connection(fd, wake_fd_, write);
    if (!stream_handler_) return connection.send(handler_(*request));
    stream_handler_(*request, connection);
    return true;
}

}  // namespace testing_tls
