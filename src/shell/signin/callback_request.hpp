#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrelvane::shell::signin {

// What a sign-in through the browser produced: exactly one of the two is set
// by `parse_callback_request`.
struct SigninOutcome {
    std::optional<std::string> grant;
    std::optional<std::string> error;

    friend bool operator==(const SigninOutcome&, const SigninOutcome&) = default;
};

// True for the sign-in error codes the web application reports.
bool is_signin_error_code(std::string_view text);

// True when a header line before the head's blank line is a Host line whose
// trimmed value equals `expected_host` (A-Z folded on both sides).
// `header_lines` is the head after its request line and the CR LF ending it.
bool has_loopback_host(std::string_view header_lines, std::string_view expected_host);

// Judges one request head: the outcome when it is a GET of /callback for
// 127.0.0.1:`port` carrying `expected_state` and a grant or an error code;
// none for anything else. Values are compared raw, the state in constant time.
std::optional<SigninOutcome> parse_callback_request(std::string_view head, std::uint16_t port,
                                                    std::string_view expected_state);

}  // namespace kestrelvane::shell::signin
