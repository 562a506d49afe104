#include "shell/signin/request_head.hpp"

#include <array>

#include <asio/buffer.hpp>
#include <asio/experimental/deferred.hpp>
#include <asio/experimental/parallel_group.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include "support/utf8.hpp"

namespace kestrelvane::shell::signin {

asio::awaitable<std::optional<std::string>> read_request_head(asio::ip::tcp::socket& connection,
                                                              std::chrono::steady_clock::duration read_timeout) {
    using asio::experimental::deferred;

    std::string head;
    head.reserve(HEAD_READ_CHUNK);
    std::array<char, HEAD_READ_CHUNK> chunk;
    asio::steady_timer timer(connection.get_executor());

    while (true) {
        timer.expires_after(read_timeout);
        auto [order, read_error, read_size, timer_error] =
            co_await asio::experimental::make_parallel_group(connection.async_read_some(asio::buffer(chunk), deferred),
                                                             timer.async_wait(deferred))
                .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
        (void)order;
        (void)timer_error;
        // A read the time-out cut short reports operation_aborted.
        if (read_error || read_size == 0) co_return std::nullopt;
        head.append(chunk.data(), read_size);

        if (head.size() >= 4 && head.find("\r\n\r\n") != std::string::npos) {
            if (!support::is_valid_utf8(head)) co_return std::nullopt;
            co_return std::move(head);
        }
        if (head.size() > MAX_HEAD_BYTES) co_return std::nullopt;
    }
}

}  // namespace kestrelvane::shell::signin
