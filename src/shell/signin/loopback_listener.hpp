#pragma once

#include <cstdint>
#include <utility>

#include "support/error.hpp"

namespace kestrelvane::shell::signin {

// An owned socket descriptor, closed when released.
class OwnedSocket {
public:
    OwnedSocket() = default;
    explicit OwnedSocket(int fd) : fd_(fd) {}
    OwnedSocket(OwnedSocket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    OwnedSocket& operator=(OwnedSocket&& other) noexcept;
    OwnedSocket(const OwnedSocket&) = delete;
    OwnedSocket& operator=(const OwnedSocket&) = delete;
    ~OwnedSocket() { close(); }

    int get() const { return fd_; }
    bool is_open() const { return fd_ >= 0; }
    // Hands the descriptor over; this object no longer closes it.
    int release() { return std::exchange(fd_, -1); }
    void close();

private:
    int fd_ = -1;
};

// How many connections the system holds for the listener until they are accepted.
inline constexpr int LISTEN_BACKLOG = 128;

struct BoundListener {
    OwnedSocket socket;
    std::uint16_t port = 0;
};

// A listening IPv4 socket on 127.0.0.1 at a port the system picks: not
// inherited by child processes, no address reuse, backlog 128, non-blocking.
support::Result<BoundListener> open_loopback_listener();

// The local port the socket is bound to.
support::Result<std::uint16_t> local_port(const OwnedSocket& socket);

}  // namespace kestrelvane::shell::signin
