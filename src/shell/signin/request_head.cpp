/*
 * Reads an HTTP request head from one connection as a coroutine, appending chunks of at most
 * HEAD_READ_CHUNK bytes until the blank line appears. Each read races a timer in a parallel group,
 * and the timer expires at the earlier of the per-read time-out and the overall deadline. Once the
 * deadline has passed, the socket is switched to non-blocking and only bytes already queued are
 * taken.
 */
#include "shell/signin/request_head.hpp"

#include <algorithm>
#include <array>

#include <asio/buffer.hpp>
#include <asio/experimental/deferred.hpp>
#include <asio/experimental/parallel_group.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include "support/utf8.hpp"

namespace kestrelvane::shell::signin {

asio::awaitable<std::optional<std::string>> read_request_head(asio::ip::tcp::socket& connection, HeadReadLimits limits,
                                                              const std::function<void()>& on_bytes) {
    using asio::experimental::deferred;
    using Clock = std::chrono::steady_clock;

    std::string head;
    head.reserve(HEAD_READ_CHUNK);
    std::array<char, HEAD_READ_CHUNK> chunk;
    asio::steady_timer timer(connection.get_executor());

    while (true) {
        std::error_code read_error;
        std::size_t read_size = 0;
        const auto now = Clock::now();
        // Past the deadline, a non-blocking read with nothing queued reports would_block, which
        // ends the head as none.
        if (now >= limits.deadline) {
            // Only what has already arrived: a read that would wait ends the head.
            connection.non_blocking(true, read_error);
            if (!read_error) read_size = connection.read_some(asio::buffer(chunk), read_error);
        } else {
            // The deadline cuts a read short like its own time-out.
            timer.expires_at(std::min(now + limits.read_timeout, limits.deadline));
            // Example: with read_timeout at 5s and the deadline 2s away, the timer is set to the
            // deadline; if the timer wins, the read is cancelled.
            auto [order, error, size, timer_error] =
                co_await asio::experimental::make_parallel_group(
                    connection.async_read_some(asio::buffer(chunk), deferred), timer.async_wait(deferred))
                    .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
            (void)order;
            (void)timer_error;
            // A read cut short reports operation_aborted; at the deadline,
            // look once more at what has arrived meanwhile.
            if (error == asio::error::operation_aborted && Clock::now() >= limits.deadline) continue;
            read_error = error;
            read_size = size;
        }
        // A read of zero bytes means the peer closed the stream.
        if (read_error || read_size == 0) co_return std::nullopt;
        head.append(chunk.data(), read_size);
        if (on_bytes) on_bytes();

        // The whole head is searched each time, so a blank line split across two chunks is still
        // found.
        if (head.size() >= 4 && head.find("\r\n\r\n") != std::string::npos) {
            if (!support::is_valid_utf8(head)) co_return std::nullopt;
            co_return std::move(head);
        }
        if (head.size() > MAX_HEAD_BYTES) co_return std::nullopt;
    }
}

}  // namespace kestrelvane::shell::signin
