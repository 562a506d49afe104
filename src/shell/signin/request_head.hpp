#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>

namespace kestrelvane::shell::signin {

// The most one read of a request head asks for.
inline constexpr std::size_t HEAD_READ_CHUNK = 1024;
// A head that grew beyond this without its blank line is refused.
inline constexpr std::size_t MAX_HEAD_BYTES = 8192;
// Bound on each single read, counted afresh for every read.
inline constexpr std::chrono::seconds HEAD_READ_TIMEOUT{5};

struct HeadReadLimits {
    std::chrono::steady_clock::duration read_timeout = HEAD_READ_TIMEOUT;
    // From here on nothing more is waited for: only bytes that have already
    // arrived are read.
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
};

// Reads one request head: everything up to and including the first blank
// line, plus whatever came after it in the same read. None for a bad head:
// a read that times out, fails or meets the end of the stream; more than
// MAX_HEAD_BYTES without a blank line; a head that is not UTF-8; a head not
// complete by the deadline. `on_bytes` runs after every read that gave bytes.
asio::awaitable<std::optional<std::string>> read_request_head(asio::ip::tcp::socket& connection, HeadReadLimits limits,
                                                              const std::function<void()>& on_bytes = {});

}  // namespace kestrelvane::shell::signin
