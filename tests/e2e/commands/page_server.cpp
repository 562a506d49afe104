/*
 * Serves fixed pages and collects report bodies over plain HTTP on a loopback port the kernel
 * picks. The constructor binds and listens, then starts a thread running serve(), which accepts
 * one connection at a time and hands it to answer(). answer() reads until the head and any
 * Content-Length body have arrived, replies once, and the connection is then closed. reports_ and
 * on_report_ are shared between that thread and callers and are guarded by mutex_. The destructor
 * shuts the socket down so accept4 fails and serve() returns, and joins the thread before closing
 * the socket.
 */
#include "commands/page_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace e2e_commands {
namespace {

// Loops because send may take only part of the buffer. MSG_NOSIGNAL turns a write to a peer that
// has gone away into an error return instead of SIGPIPE. Returns false on an error or a zero-byte
// send.
bool send_all(int fd, const std::string& text) {
    std::size_t sent = 0;
    while (sent < text.size()) {
        const auto n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Builds a whole response carrying Connection: close, which matches serve() closing each client
// after one answer. no-store asks clients not to cache pages between runs.
std::string response(int status, const std::string& reason, const std::string& type, const std::string& body) {
    return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Type: " + type +
           "\r\nCache-Control: no-store\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace

PageServer::PageServer(std::map<std::string, std::string> pages) : pages_(std::move(pages)) {
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0) throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // address still has port 0 from its zero initialisation, so bind takes any free loopback port,
    // and getsockname writes the chosen port back into address.
    socklen_t length = sizeof address;
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(socket_, 64) != 0 ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("cannot listen on loopback");
    }
    port_ = ntohs(address.sin_port);
    // Started last, after port_ is set, so serve() only ever sees a listening socket.
    thread_ = std::thread([this] { serve(); });
}

// shutdown makes the blocked accept4 fail, which ends serve(). The join comes before close so the
// thread never touches a closed descriptor.
PageServer::~PageServer() {
    ::shutdown(socket_, SHUT_RDWR);
    thread_.join();
    ::close(socket_);
}

std::string PageServer::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> PageServer::reports() const {
    std::lock_guard lock(mutex_);
    return reports_;
}

void PageServer::on_report(std::function<void(const std::string&)> ready) {
    std::lock_guard lock(mutex_);
    on_report_ = std::move(ready);
}

void PageServer::serve() {
    while (true) {
        const int client = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (errno == EINTR) continue;
            // Any accept error other than EINTR ends the loop; this is how the destructor stops
            // it.
            return;  // shut down
        }
        answer(client);
        ::close(client);
    }
}

void PageServer::answer(int client) {
    std::string request;
    char buffer[8192];
    std::size_t head_end = std::string::npos;
    std::size_t content_length = 0;
    while (true) {
        pollfd ready{client, POLLIN, 0};
        // Waits up to 10 s for more data. On a timeout, an error or a closed peer, the request is
        // dropped without an answer.
        if (::poll(&ready, 1, 10000) <= 0) return;
        const auto n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        request.append(buffer, static_cast<std::size_t>(n));
        // The head is parsed only once. Without a Content-Length header, content_length stays 0,
        // so a GET is complete at the blank line.
        if (head_end == std::string::npos) {
            head_end = request.find("\r\n\r\n");
            if (head_end == std::string::npos) continue;
            const std::string head = request.substr(0, head_end);
            for (const char* name : {"Content-Length:", "content-length:"}) {
                if (auto at = head.find(name); at != std::string::npos) {
                    content_length = std::strtoul(head.c_str() + at + std::strlen(name), nullptr, 10);
                }
            }
        }
        // Example: the blank line at index 100 with Content-Length 12 needs at least 100 + 4 + 12
        // = 116 bytes.
        if (request.size() >= head_end + 4 + content_length) break;
    }
    const auto line_end = request.find("\r\n");
    const std::string line = request.substr(0, line_end);
    const auto first_space = line.find(' ');
    const auto second_space = line.find(' ', first_space + 1);
    const std::string method = line.substr(0, first_space);
    // "GET /index.html?x=1 HTTP/1.1" yields "/index.html?x=1", and the next line cuts it to
    // "/index.html".
    std::string path = line.substr(first_space + 1, second_space - first_space - 1);
    if (auto query = path.find('?'); query != std::string::npos) path.resize(query);

    if (method == "POST" && path == "/report") {
        const std::string body = request.substr(head_end + 4, content_length);
        // The callback is copied under the lock and called outside it, so it may call reports() or
        // on_report() without deadlocking on mutex_. The 204 goes out first, so the page is
        // answered even if the callback is slow.
        std::function<void(const std::string&)> ready;
        {
            std::lock_guard lock(mutex_);
            reports_.push_back(body);
            ready = on_report_;
        }
        send_all(client, response(204, "No Content", "text/plain", ""));
        if (ready) ready(body);
        return;
    }
    auto page = pages_.find(path);
    // Any method other than GET, including a POST to a path other than /report, gets 404.
    if (method != "GET" || page == pages_.end()) {
        send_all(client, response(404, "Not Found", "text/plain", "not found"));
        return;
    }
    send_all(client, response(200, "OK", "text/html; charset=utf-8", page->second));
}

}  // namespace e2e_commands
