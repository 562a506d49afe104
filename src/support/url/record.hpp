#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/error.hpp"
#include "support/url/host.hpp"

namespace support::url {

class Url;

namespace detail {

// The URL while it is being parsed: one member per component, serialised as the parser writes it.
struct UrlRecord {
    std::string scheme;
    bool special = false;
    std::string username;
    std::string password;
    HostKind host_kind = HostKind::None;
    std::string host;
    std::optional<std::uint16_t> port;
    // A list path is kept serialised: "/" before every segment ("" is the empty list).
    std::string path;
    bool opaque_path = false;
    bool has_query = false;
    std::string query;
    bool has_fragment = false;
    std::string fragment;

    bool is_file() const { return scheme == "file"; }
};

constexpr int kEof = -1;

inline int byte_at(std::string_view input, std::size_t p) {
    return p < input.size() ? static_cast<unsigned char>(input[p]) : kEof;
}

// Two code points: an ASCII letter and ':' or '|'.
bool is_windows_drive_letter(std::string_view text);
bool is_normalized_windows_drive_letter(std::string_view text);
// A drive letter followed by nothing or by '/', '\', '?' or '#'.
bool starts_with_windows_drive_letter(std::string_view text);

// Removes the last path segment, except a lone drive letter of a file URL.
void shorten_path(UrlRecord& url);

// The tail states. Each consumes the input from `p` to its end; none can fail.
void parse_path(UrlRecord& url, std::string_view input, std::size_t p);
void parse_opaque_path(UrlRecord& url, std::string_view input, std::size_t p);
void parse_query(UrlRecord& url, std::string_view input, std::size_t p);
void parse_fragment(UrlRecord& url, std::string_view input, std::size_t p);

}  // namespace detail

// Serialises the record and records the component offsets.
Result<Url> make_url(detail::UrlRecord&& record);

}  // namespace support::url
