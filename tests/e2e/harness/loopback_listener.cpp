#include "harness/loopback_listener.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace e2e {

LoopbackListener::LoopbackListener() {
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0) throw std::runtime_error("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, which getsockname then reads back.
    address.sin_port = 0;
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(socket_, 16) != 0) {
        ::close(socket_);
        throw std::runtime_error("bind/listen");
    }
    socklen_t length = sizeof address;
    ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
        while (true) {
            int peer = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
            // After the shutdown in the destructor, accept fails and the thread returns.
            if (peer < 0) return;  // shut down
            connections_.fetch_add(1);
            ::close(peer);
        }
    });
}

LoopbackListener::~LoopbackListener() {
    ::shutdown(socket_, SHUT_RDWR);  // wakes the blocked accept
    thread_.join();
    ::close(socket_);
}

}  // namespace e2e
