#pragma once

#include <cstdint>

#include "os/loopback_socket.hpp"
#include "support/error.hpp"

namespace kestrelvane::shell::signin {

// An owned socket, closed when released.
using OwnedSocket = os::Socket;

// How many connections the system holds for the listener until they are accepted.
inline constexpr int LISTEN_BACKLOG = 128;

using BoundListener = os::LoopbackListener;

// A listening IPv4 socket on 127.0.0.1 at a port the system picks: not
// inherited by child processes, no address reuse, backlog 128, non-blocking.
support::Result<BoundListener> open_loopback_listener();

// The local port the socket is bound to.
using os::local_port;

}  // namespace kestrelvane::shell::signin
