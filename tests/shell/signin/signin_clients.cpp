#include "signin_clients.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include <curl/curl.h>

namespace kestrelvane::shell::signin::testing {

RawClient::RawClient(std::uint16_t port, const char* from) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // On failure fd_ stays negative and connected_ stays false. Later calls then act on -1 and
    // fail.
    if (fd_ < 0) return;
    // With these limits a blocked recv or send returns an error after 10 seconds rather than
    // hanging the test.
    timeval limit{10, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    // TCP_NODELAY disables Nagle batching, so small writes go out at once and can be seen in the
    // server's queue.
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) < 0) return;

    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    remote.sin_port = htons(port);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0;
}

RawClient::~RawClient() { close(); }

// Reads one byte. A return of 0 is an orderly close and ECONNRESET is a reset. A byte of data or a
// 10-second timeout gives false, and a byte read this way is consumed.
bool RawClient::closed_without_answer() {
    char byte;
    const auto got = ::recv(fd_, &byte, 1, 0);
    return got == 0 || (got < 0 && errno == ECONNRESET);
}

bool RawClient::open_and_unanswered() {
    char byte;
    // The peek neither consumes nor blocks. EAGAIN or EWOULDBLOCK means the connection is open
    // with nothing queued, while a close (0) or waiting data gives false.
    const auto got = ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

// Setting fd_ to -1 keeps the destructor from closing the descriptor a second time after an
// explicit close.
void RawClient::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// getsockname reports the port the kernel chose at bind time, which the wait helpers need as
// client_port.
std::uint16_t RawClient::local_port() const {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

bool RawClient::send(std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL makes a write to a closed peer fail with an error instead of raising
        // SIGPIPE in the test process. The loop resends whatever a partial send left.
        const auto sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

void RawClient::shutdown_send() { ::shutdown(fd_, SHUT_WR); }

std::string RawClient::read_all() {
    std::string received;
    char buffer[4096];
    while (true) {
        const auto got = ::recv(fd_, buffer, sizeof buffer, 0);
        // Stops on end of stream, on an error or reset, or on the 10-second timeout, and returns
        // whatever was gathered so far.
        if (got <= 0) return received;
        received.append(buffer, static_cast<std::size_t>(got));
    }
}

namespace {

// libcurl write callback. Returning size * count tells curl every byte was taken; any other value
// would abort the transfer.
std::size_t append_to(char* data, std::size_t size, std::size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

}  // namespace

CurlReply curl_get(const std::string& url) {
    CurlReply reply;
    CURL* curl = curl_easy_init();
    if (!curl) return reply;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // "*" bypasses any proxy set in the environment, so the request goes straight to loopback.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 10000L);
    // Stops libcurl from using signals for its timeout, which is required when other threads are
    // running.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_to);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, append_to);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply.headers);
    reply.ok = curl_easy_perform(curl) == CURLE_OK;
    // If no response arrived, the status stays 0.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    curl_easy_cleanup(curl);
    return reply;
}

namespace {

// Receive-queue size of the IPv4 socket with these local and remote loopback
// ports, from /proc/net/tcp; -1 when there is none.
long receive_queue(std::uint16_t local_port, std::uint16_t remote_port) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // column titles
    char local[32], remote[32];
    // The file prints addresses and ports in hex, with ports as four upper-case digits. For
    // example, port 4711 appears as "0100007F:1267".
    std::snprintf(local, sizeof local, "0100007F:%04X", local_port);
    std::snprintf(remote, sizeof remote, ":%04X", remote_port);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local_address, remote_address, state, queues;
        // The fifth column is "tx_queue:rx_queue" in hex, and the receive count is the part after
        // the colon.
        fields >> slot >> local_address >> remote_address >> state >> queues;
        if (local_address != local || !remote_address.ends_with(remote)) continue;
        const auto colon = queues.find(':');
        return std::stol(queues.substr(colon + 1), nullptr, 16);
    }
    return -1;
}

}  // namespace

// Polls with yield and no sleep for up to 10 seconds. The -1 returned for a missing line never
// equals a byte count, so the wait keeps going until the line appears.
bool wait_until_server_holds(std::uint16_t server_port, std::uint16_t client_port, long bytes) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < give_up) {
        if (receive_queue(server_port, client_port) == bytes) return true;
        std::this_thread::yield();
    }
    return false;
}

bool wait_until_server_read(std::uint16_t server_port, std::uint16_t client_port) {
    return wait_until_server_holds(server_port, client_port, 0);
}

}  // namespace kestrelvane::shell::signin::testing
