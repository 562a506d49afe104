#pragma once

// A listening TCP socket on the IPv4 loopback address, for a local peer such
// as the browser returning from a sign-in.

#include <cstdint>
#include <utility>

#include "support/error.hpp"

namespace os {

// A socket handle of the platform (a descriptor, or a Windows SOCKET).
using NativeSocket = std::intptr_t;
inline constexpr NativeSocket kNoSocket = -1;

// An owned socket, closed when released.
class Socket {
public:
    Socket() = default;
    explicit Socket(NativeSocket handle) : handle_(handle) {}
    Socket(Socket&& other) noexcept : handle_(std::exchange(other.handle_, kNoSocket)) {}
    Socket& operator=(Socket&& other) noexcept {
        if (this != &other) {
            close();
            handle_ = std::exchange(other.handle_, kNoSocket);
        }
        return *this;
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() { close(); }

    NativeSocket get() const { return handle_; }
    bool is_open() const { return handle_ != kNoSocket; }
    // Hands the socket over; this object no longer closes it.
    NativeSocket release() { return std::exchange(handle_, kNoSocket); }
    // The result of closing is of no use to anyone.
    void close();

private:
    NativeSocket handle_ = kNoSocket;
};

struct LoopbackListener {
    Socket socket;
    std::uint16_t port = 0;
};

// An IPv4 stream socket bound to 127.0.0.1 at a port the system picks, not
// inherited by child processes, without any address-reuse option, listening
// with `backlog`, in non-blocking mode. A failure to create, bind or listen
// reads "could not listen: " and the system's text; a later failure the
// system's text alone. System texts read "{message} (os error {code})".
support::Result<LoopbackListener> open_loopback_listener(int backlog);

// The local port the socket is bound to.
support::Result<std::uint16_t> local_port(const Socket& socket);

}  // namespace os
