#include "shell/signin/serve_callbacks.hpp"

#include <optional>
#include <string>

#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>

#include "shell/signin/callback_answer.hpp"
#include "shell/signin/io_error.hpp"
#include "shell/signin/request_head.hpp"

namespace kestrelvane::shell::signin {

bool is_loopback_peer(const asio::ip::address& address) {
    if (address.is_v4()) return address.to_v4().is_loopback();
    // A v4-mapped address does not count; only ::1 itself.
    return address.to_v6() == asio::ip::address_v6::loopback();
}

asio::awaitable<support::Result<SigninOutcome>> serve_callbacks(asio::ip::tcp::acceptor listener, std::uint16_t port,
                                                                std::string_view state,
                                                                std::chrono::steady_clock::duration head_read_timeout) {
    while (true) {
        asio::ip::tcp::socket connection(listener.get_executor());
        std::error_code error;
        co_await listener.async_accept(connection, asio::redirect_error(asio::use_awaitable, error));
        if (error) co_return support::fail("accept failed: " + signin_io_error_text(error));

        const auto peer = connection.remote_endpoint(error);
        if (error || !is_loopback_peer(peer.address())) continue;  // closed without a word

        const std::optional<std::string> head = co_await read_request_head(connection, head_read_timeout);
        if (!head) {
            co_await write_http_response(connection, kStatusBadRequest, "");
            continue;
        }
        auto outcome = parse_callback_request(*head, port, state);
        if (!outcome) {
            co_await write_http_response(connection, kStatusNotFound, "");
            continue;
        }
        co_await write_http_response(connection, kStatusOk, SIGNIN_RETURN_PAGE);
        connection.close(error);
        listener.close(error);
        co_return std::move(*outcome);
    }
}

}  // namespace kestrelvane::shell::signin
