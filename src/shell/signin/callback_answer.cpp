/*
 * Writes a complete HTTP/1.1 reply to the browser's sign-in callback connection.
 * build_http_response formats the status line, a fixed header block and the body.
 * write_http_response sends that text and then half-closes the socket.
 */
#include "shell/signin/callback_answer.hpp"

#include <fmt/format.h>

#include <asio/buffer.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

namespace kestrelvane::shell::signin {

std::string build_http_response(std::string_view status, std::string_view body) {
    // Content-Length is the body's byte count, so a body of 3 characters taking 5 UTF-8 bytes
    // announces 5.
    return fmt::format(
        "HTTP/1.1 {}\r\n"
        "Content-Type: text/html; charset=utf-8\r\n"
        "Content-Length: {}\r\n"
        "Cache-Control: no-store\r\n"
        "Referrer-Policy: no-referrer\r\n"
        "Content-Security-Policy: default-src 'none'; style-src 'unsafe-inline'\r\n"
        "X-Content-Type-Options: nosniff\r\n"
        "Connection: close\r\n"
        "\r\n"
        "{}",
        status, body.size(), body);
}

asio::awaitable<void> write_http_response(asio::ip::tcp::socket& connection, std::string_view status,
                                          std::string_view body) {
    const std::string response = build_http_response(status, body);
    // async_write repeats partial and interrupted writes; any other failure
    // ends it, and that failure is of no interest to the caller.
    std::error_code ignored;
    co_await asio::async_write(connection, asio::buffer(response), asio::redirect_error(asio::use_awaitable, ignored));
    // Shutting down only the send side ends the response for the browser while the caller still
    // owns the socket.
    connection.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
}

}  // namespace kestrelvane::shell::signin
