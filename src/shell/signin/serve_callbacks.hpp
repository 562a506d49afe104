#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>

#include "shell/signin/callback_request.hpp"
#include "support/error.hpp"

namespace kestrelvane::shell::signin {

// True for a peer of this machine: IPv4 127.0.0.0/8, or exactly IPv6 ::1.
bool is_loopback_peer(const asio::ip::address& address);

// Serves the listener one connection at a time until a request head is the
// expected callback; answers every connection and ends with the outcome, or
// with "accept failed: ..." when accepting fails. Owns the listener, which
// is closed whenever this ends, also when it is abandoned. Unbounded in time:
// the caller races it against its deadline and the cancel signal.
asio::awaitable<support::Result<SigninOutcome>> serve_callbacks(asio::ip::tcp::acceptor listener, std::uint16_t port,
                                                                std::string_view state,
                                                                std::chrono::steady_clock::duration head_read_timeout);

}  // namespace kestrelvane::shell::signin
