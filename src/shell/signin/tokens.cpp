/*
 * Validates the short texts the sign-in flow accepts: tokens in the URL-safe base64 alphabet
 * within a length range, and lower-case DNS labels.
 */
#include "shell/signin/tokens.hpp"

#include <algorithm>

namespace kestrelvane::shell::signin {
namespace {

bool is_ascii_lower_or_digit(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

bool is_token_byte(char c) {
    return is_ascii_lower_or_digit(c) || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
}

}  // namespace

// With min and max both set to kTokenLength, exactly 43 bytes pass.
bool is_token(std::string_view text, std::size_t min_length, std::size_t max_length) {
    return text.size() >= min_length && text.size() <= max_length &&
           std::ranges::all_of(text, is_token_byte);
}

bool is_dns_label(std::string_view text) {
    return !text.empty() && text.size() <= 63 && text.front() != '-' && text.back() != '-' &&
           std::ranges::all_of(text, [](char c) { return is_ascii_lower_or_digit(c) || c == '-'; });
}

}  // namespace kestrelvane::shell::signin
