#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.hpp"
#include "support/url/host.hpp"
#include "support/url/origin.hpp"

namespace support::url {

namespace detail {
struct UrlRecord;
}

// A URL parsed by the WHATWG URL Standard. Immutable; holds its serialisation and the offsets
// of each component in it, so every accessor is a view into `href()`.
class Url {
public:
    std::string_view href() const { return href_; }
    std::string_view protocol() const { return view(0, scheme_end_ + 1); }  // "https:"
    std::string_view scheme() const { return view(0, scheme_end_); }        // "https"
    std::string_view username() const { return view(username_begin_, username_end_); }
    std::string_view password() const { return view(password_begin_, password_end_); }
    std::string_view host() const { return view(host_begin_, port_end_); }  // hostname[:port]
    std::string_view hostname() const { return view(host_begin_, host_end_); }
    std::string_view port() const { return port_ ? view(host_end_ + 1, port_end_) : std::string_view{}; }
    std::string_view pathname() const { return view(path_begin_, path_end()); }
    std::string_view search() const;  // "?query", or "" when the query is absent or empty
    std::string_view hash() const;    // "#fragment", or "" when the fragment is absent or empty

    // Absent when the port is the scheme's default or none was given.
    std::optional<std::uint16_t> port_number() const { return port_; }
    // The query and the fragment without their delimiters; absent and empty are told apart.
    std::optional<std::string_view> query() const;
    std::optional<std::string_view> fragment() const;

    bool is_special() const { return special_; }
    bool has_host() const { return host_kind_ != HostKind::None; }
    HostKind host_kind() const { return host_kind_; }
    bool has_opaque_path() const { return opaque_path_; }
    bool has_credentials() const { return username_end_ != username_begin_ || password_end_ != password_begin_; }
    // The path as a list of segments; empty for an opaque path.
    std::vector<std::string_view> path_segments() const;

    Origin origin() const;

    friend bool operator==(const Url& a, const Url& b) { return a.href_ == b.href_; }

private:
    friend Result<Url> make_url(detail::UrlRecord&& record);
    static constexpr std::uint32_t kNone = UINT32_MAX;

    Url() = default;
    std::string_view view(std::uint32_t begin, std::uint32_t end) const {
        return std::string_view(href_).substr(begin, end - begin);
    }
    std::uint32_t path_end() const;

    std::string href_;
    std::uint32_t scheme_end_ = 0;
    std::uint32_t username_begin_ = 0;
    std::uint32_t username_end_ = 0;
    std::uint32_t password_begin_ = 0;
    std::uint32_t password_end_ = 0;
    std::uint32_t host_begin_ = 0;
    std::uint32_t host_end_ = 0;
    std::uint32_t port_end_ = 0;
    std::uint32_t path_begin_ = 0;
    std::uint32_t query_begin_ = kNone;     // index of '?'
    std::uint32_t fragment_begin_ = kNone;  // index of '#'
    std::optional<std::uint16_t> port_;
    HostKind host_kind_ = HostKind::None;
    bool special_ = false;
    bool opaque_path_ = false;
};

// Parses `input`, resolved against `base` when one is given. The error text names the reason.
Result<Url> parse(std::string_view input, const Url* base = nullptr);
inline Result<Url> parse(std::string_view input, const Url& base) { return parse(input, &base); }

bool is_special_scheme(std::string_view scheme);
// 80 for http and ws, 443 for https and wss, 21 for ftp; absent for every other scheme.
std::optional<std::uint16_t> default_port(std::string_view scheme);

}  // namespace support::url
