/*
 * Decides whether a raw request head from the loopback listener is a valid sign-in callback, and
 * extracts its grant or error code. parse_callback_request checks the request line and path, then
 * the Host header through has_loopback_host. It then reads the query through read_callback_query
 * and compares the state in constant time. split_once underlies every step, and no value is
 * URL-decoded.
 */
#include "shell/signin/callback_request.hpp"

#include <array>
#include <cstddef>

#include <fmt/format.h>

#include "shell/signin/tokens.hpp"
#include "support/crypto_compare.hpp"
#include "support/white_space.hpp"

namespace kestrelvane::shell::signin {
namespace {

constexpr std::string_view kCrLf = "\r\n";

// Splits off the text before the first `separator`; the rest is what follows
// it, or nothing (and `found` false) when there is no separator.
struct Split {
    std::string_view first;
    std::string_view rest;
    bool found;
};

Split split_once(std::string_view text, std::string_view separator) {
    const auto at = text.find(separator);
    if (at == std::string_view::npos) return {text, {}, false};
    return {text.substr(0, at), text.substr(at + separator.size()), true};
}

// Folds only A to Z, so names and hosts compare case-insensitively in ASCII with no locale
// involved.
char fold_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_folding_ascii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (fold_ascii(a[i]) != fold_ascii(b[i])) return false;
    }
    return true;
}

struct CallbackQuery {
    std::optional<std::string_view> state;
    std::optional<std::string_view> grant;
    std::optional<std::string_view> error;
};

// The three keys, raw and at most once each; anything else is no match.
std::optional<CallbackQuery> read_callback_query(std::string_view query) {
    CallbackQuery result;
    while (!query.empty()) {
        auto [piece, rest, more] = split_once(query, "&");
        query = rest;
        // Empty pieces from a&&b or a trailing & are skipped; a piece without = or with any other
        // key rejects the whole query.
        if (piece.empty()) continue;
        auto [key, value, has_equals] = split_once(piece, "=");
        if (!has_equals) return std::nullopt;
        std::optional<std::string_view>* slot = nullptr;
        if (key == "state") {
            slot = &result.state;
        } else if (key == "grant") {
            slot = &result.grant;
        } else if (key == "error") {
            slot = &result.error;
        } else {
            return std::nullopt;
        }
        // A repeated key rejects the query, so state=a&state=b cannot choose between two states.
        if (slot->has_value()) return std::nullopt;
        *slot = value;
    }
    return result;
}

}  // namespace

bool is_signin_error_code(std::string_view text) {
    return text == "expired" || text == "unavailable" || text == "mfa_required" || text == "sign_in_failed";
}

bool has_loopback_host(std::string_view header_lines, std::string_view expected_host) {
    std::string_view rest = header_lines;
    bool more = !rest.empty();
    while (more) {
        auto split = split_once(rest, kCrLf);
        const std::string_view line = split.first;
        rest = split.rest;
        more = split.found;
        // The first empty line is the blank line ending the head, so Host lines after it are never
        // searched.
        if (line.empty()) return false;
        auto [name, value, has_colon] = split_once(line, ":");
        if (!has_colon) continue;
        if (equal_folding_ascii(name, "host") && equal_folding_ascii(support::trim_white_space(value), expected_host)) {
            return true;
        }
    }
    return false;
}

std::optional<SigninOutcome> parse_callback_request(std::string_view head, std::uint16_t port,
                                                    std::string_view expected_state) {
    auto [request_line, header_lines, has_headers] = split_once(head, kCrLf);

    auto [method, after_method, has_target] = split_once(request_line, " ");
    auto [target, after_target, has_version] = split_once(after_method, " ");
    // Anything after a third space is dropped, so "GET /callback HTTP/1.1 x" still passes the
    // version check.
    const std::string_view version = split_once(after_target, " ").first;
    if (!has_target || !has_version || method != "GET" || (version != "HTTP/1.1" && version != "HTTP/1.0")) {
        return std::nullopt;
    }

    auto [path, query, has_query] = split_once(target, "?");
    if (path != "/callback") return std::nullopt;

    if (!has_headers || !has_loopback_host(header_lines, fmt::format("127.0.0.1:{}", port))) return std::nullopt;

    auto fields = read_callback_query(query);
    // The state is checked before grant or error, so a query without a matching state yields
    // nothing, whatever else it carries.
    if (!fields || !fields->state || !support::constant_time_equal(*fields->state, expected_state)) {
        return std::nullopt;
    }

    if (fields->grant) {
        // A grant must be a token of exactly kTokenLength and may not come with an error; an error
        // alone must be one of the known codes.
        if (fields->error || !is_token(*fields->grant, kTokenLength, kTokenLength)) return std::nullopt;
        return SigninOutcome{std::string(*fields->grant), std::nullopt};
    }
    if (!fields->error || !is_signin_error_code(*fields->error)) return std::nullopt;
    return SigninOutcome{std::nullopt, std::string(*fields->error)};
}

}  // namespace kestrelvane::shell::signin
