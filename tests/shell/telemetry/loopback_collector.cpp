#include "shell/telemetry/loopback_collector.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace telemetry_test {
namespace {

// Binds port 0 so the kernel chooses a free port, then reads it back with getsockname into `port`.
// Throws on failure, closing the socket first if bind or listen failed.
int listen_on_loopback(std::uint16_t& port, int backlog) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, backlog) != 0) {
        ::close(fd);
        throw std::runtime_error("bind/listen failed");
    }
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Strips leading spaces, and trailing spaces and carriage returns, from header names and values.
std::string_view trim(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

std::string loopback_url(std::uint16_t port, std::string_view path) {
    return "http://127.0.0.1:" + std::to_string(port) + std::string(path);
}

}  // namespace

LoopbackCollector::LoopbackCollector(int status) : status_(status) {
    listener_ = listen_on_loopback(port_, 16);
    // The pipe must exist before the thread starts, because serve polls its read end.
    if (::pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    thread_ = std::thread([this] { serve(); });
}

LoopbackCollector::~LoopbackCollector() {
    (void)!::write(wake_[1], "x", 1);
    thread_.join();
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

std::string LoopbackCollector::url(std::string_view path) const { return loopback_url(port_, path); }

std::vector<ReceivedRequest> LoopbackCollector::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

bool LoopbackCollector::wait_for_requests(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    // Rechecks the count on each notify_all from handle; returns false if the limit passes first.
    return arrived_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
}

void LoopbackCollector::serve() {
    for (;;) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        // A timeout of -1 waits indefinitely; a failed poll, such as one interrupted by a signal,
        // is simply retried.
        if (::poll(fds, 2, -1) < 0) continue;
        // A wake takes priority over a pending connection.
        if (fds[1].revents != 0) return;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        handle(connection);
        ::close(connection);
    }
}

// Reads one request (headers, then a Content-Length body), records it and
// answers with the configured status, closing the connection.
void LoopbackCollector::handle(int connection) {
    std::string data;
    std::size_t header_end = std::string::npos;
    std::size_t body_length = 0;
    char buffer[16384];
    for (;;) {
        // Reading is done once the blank line is found and header_end + 4 + body_length bytes are
        // in hand; for example, header_end 100 with Content-Length 20 needs 124 bytes.
        if (header_end != std::string::npos && data.size() >= header_end + 4 + body_length) break;
        pollfd fds[2] = {{connection, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 || fds[1].revents != 0) return;
        const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        data.append(buffer, static_cast<std::size_t>(n));
        // The header end is searched for only until found, and over all the data so far, so a
        // terminator split across two recv calls is still found.
        if (header_end == std::string::npos && (header_end = data.find("\r\n\r\n")) != std::string::npos) {
            const std::string head = lower(data.substr(0, header_end));
            if (auto at = head.find("\r\ncontent-length:"); at != std::string::npos) {
                // Names are compared in lowercase; 17 is the length of the searched prefix, and
                // stoul skips the space after the colon. Without this header the body is empty.
                body_length = std::stoul(head.substr(at + 17));
            }
        }
    }

    ReceivedRequest request;
    std::string_view head(data.data(), header_end);
    const auto line_end = head.find("\r\n");
    std::string_view request_line = head.substr(0, line_end);
    const auto first_space = request_line.find(' ');
    const auto second_space = request_line.find(' ', first_space + 1);
    request.method = std::string(request_line.substr(0, first_space));
    request.target = std::string(request_line.substr(first_space + 1, second_space - first_space - 1));
    // The remaining header lines are parsed; a line with no colon is skipped, and a repeated name
    // keeps its last value.
    std::string_view rest = line_end == std::string_view::npos ? std::string_view{} : head.substr(line_end + 2);
    while (!rest.empty()) {
        const auto end = rest.find("\r\n");
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 2);
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        request.headers[lower(std::string(trim(line.substr(0, colon))))] = std::string(trim(line.substr(colon + 1)));
    }
    // Bytes beyond the declared length are not kept.
    request.body = data.substr(header_end + 4, body_length);

    // Recorded before the answer goes out: a client that has its answer finds
    // the request here.
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(std::move(request));
    }
    arrived_.notify_all();
    // Only the status code varies. "Connection: close" matches serve closing the socket after each
    // request.
    const std::string answer = "HTTP/1.1 " + std::to_string(status_) +
                               " Status\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    (void)!::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
}

// There is no thread and no accept, so connections wait in the listen backlog and are never read.
SilentCollector::SilentCollector() { listener_ = listen_on_loopback(port_, 16); }

SilentCollector::~SilentCollector() { ::close(listener_); }

std::string SilentCollector::url(std::string_view path) const { return loopback_url(port_, path); }

// The port is free when returned, so a connection to it is refused unless something else binds it
// in the meantime.
std::uint16_t closed_loopback_port() {
    std::uint16_t port = 0;
    ::close(listen_on_loopback(port, 1));
    return port;
}

}  // namespace telemetry_test
