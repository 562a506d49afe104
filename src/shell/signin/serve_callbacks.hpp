#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>

#include "shell/signin/callback_request.hpp"
#include "support/error.hpp"

namespace kestrelvane::shell::signin {

// True for a peer of this machine: IPv4 127.0.0.0/8, or exactly IPv6 ::1.
bool is_loopback_peer(const asio::ip::address& address);

// Serves the listener until a request head is the expected callback, and ends
// with its outcome once the browser was answered. Connections are served side
// by side (at most MAX_SERVED_CONNECTIONS, the idlest dropped beyond it), each
// read under its own per-read time-out and answered on its own.
//
// At the deadline nothing more is waited for: connections ready in the
// backlog are taken, every connection in service looks once more at the bytes
// that have arrived, and a callback complete among them still wins; otherwise
// "timed out waiting for the browser". A failed accept ends serving with
// "accept failed: ...". Owns the listener; whenever this ends, also when it is
// abandoned, the listener and every connection still in service are closed
// without an answer. Must run on a strand.
asio::awaitable<support::Result<SigninOutcome>> serve_callbacks(asio::ip::tcp::acceptor listener, std::uint16_t port,
                                                                std::string state,
                                                                std::chrono::steady_clock::time_point deadline,
                                                                std::chrono::steady_clock::duration head_read_timeout);

}  // namespace kestrelvane::shell::signin
