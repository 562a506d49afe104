#pragma once

#include <cstddef>
#include <string_view>

namespace kestrelvane::shell::signin {

// Length of `desktop_req` and of the callback's `grant`.
inline constexpr std::size_t kTokenLength = 43;

// Accepted byte length of the page's `state`.
inline constexpr std::size_t kMinStateLength = 22;
inline constexpr std::size_t kMaxStateLength = 128;

// True when `text` has between `min_length` and `max_length` bytes (both
// inclusive) and every byte is in the URL-safe base64 alphabet without '='.
bool is_token(std::string_view text, std::size_t min_length, std::size_t max_length);

// True for one lower-case DNS label: 1 to 63 bytes of a-z, 0-9 and '-',
// neither starting nor ending with '-'.
bool is_dns_label(std::string_view text);

// The check of the page's `state` argument.
inline bool is_valid_state(std::string_view state) {
    return is_token(state, kMinStateLength, kMaxStateLength);
}

}  // namespace kestrelvane::shell::signin
