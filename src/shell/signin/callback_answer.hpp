#pragma once

#include <string>
#include <string_view>

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>

namespace kestrelvane::shell::signin {

inline constexpr std::string_view kStatusOk = "200 OK";
inline constexpr std::string_view kStatusNotFound = "404 Not Found";
inline constexpr std::string_view kStatusBadRequest = "400 Bad Request";

// What the browser shows once the callback was accepted.
inline constexpr std::string_view SIGNIN_RETURN_PAGE =
    "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
    "content=\"width=device-width,initial-scale=1\"><title>Kestrelvane</title><style>body{font:16px "
    "system-ui,sans-serif;display:grid;place-items:center;min-height:100vh;margin:0;background:#faf9f6;"
    "color:#1c1c1a}main{text-align:center;padding:24px}h1{font-size:20px;margin:0 0 "
    "8px}p{color:#55534e;margin:0}</style></head><body><main><h1>Return to Kestrelvane</h1><p>You can "
    "close this tab. Sign-in continues in the app.</p></main></body></html>";

// The whole response: status line, the fixed header block, blank line, body.
std::string build_http_response(std::string_view status, std::string_view body);

// Writes one response and shuts down the sending direction. Failures are
// dropped: the caller's course never depends on the peer reading it.
asio::awaitable<void> write_http_response(asio::ip::tcp::socket& connection, std::string_view status,
                                          std::string_view body);

}  // namespace kestrelvane::shell::signin
