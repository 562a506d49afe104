// The basic URL parser: scheme, authority, host, port and file states. The path, query and
// fragment states live in path.cpp; the result is serialised by make_url.

#include "support/url/ascii.hpp"
#include "support/url/percent_encoding.hpp"
#include "support/url/record.hpp"
#include "support/url/url.hpp"
#include "support/utf8.hpp"

namespace support::url {
namespace {

using detail::byte_at;
using detail::kEof;
using Status = Result<void>;

// This covers bytes 0x00 to 0x20. Bytes 0x80 and above compare higher as unsigned, so UTF-8 lead
// bytes are never stripped.
bool is_c0_control_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }
bool is_tab_or_newline(char c) { return c == '\t' || c == '\n' || c == '\r'; }
bool is_scheme_char(char c) {
    return detail::is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.';
}

// A one-shot state machine. Each state method takes the position where its state starts and
// returns the result of the next state. Fields go into url_, and run turns the finished record
// into a Url. in_ is only a view, so the text must outlive the Parser. base_ may be null.
class Parser {
public:
    Parser(std::string_view input, const Url* base) : in_(input), base_(base) {}

    Result<Url> run() {
        if (auto status = scheme_start(); !status) return std::unexpected(std::move(status.error()));
        return make_url(std::move(url_));
    }

private:
    // Callers compare out-of-range positions with kEof, which lets lookahead such as at(p + 1) run
    // at the end of the input.
    int at(std::size_t p) const { return byte_at(in_, p); }

    // A byte that ends the authority, host or port.
    bool ends_authority(int c) const {
        // Backslash ends the authority only for special schemes.
        return c == kEof || c == '/' || c == '?' || c == '#' || (url_.special && c == '\\');
    }

    // Any mix of '/' and '\\' is skipped. Callers use this only where backslash counts as a slash.
    std::size_t skip_slashes(std::size_t p) const {
        while (at(p) == '/' || at(p) == '\\') ++p;
        return p;
    }

    // special is recomputed each time the scheme is replaced, because ends_authority and path
    // parsing read it.
    void set_scheme(std::string_view scheme) {
        url_.scheme.assign(scheme);
        url_.special = is_special_scheme(url_.scheme);
    }

    void set_host(Host&& host) {
        url_.host_kind = host.kind;
        url_.host = std::move(host.text);
    }

    // The whole authority is inherited together: credentials, host kind and text, and port.
    void copy_base_authority() {
        url_.username.assign(base_->username());
        url_.password.assign(base_->password());
        url_.host_kind = base_->host_kind();
        url_.host.assign(base_->hostname());
        url_.port = base_->port_number();
    }

    void copy_base_query() {
        const auto query = base_->query();
        url_.has_query = query.has_value();
        // has_query keeps a URL ending in "?" apart from one without a query, since both store an
        // empty string.
        url_.query.assign(query.value_or(std::string_view{}));
    }

    Status scheme_start() {
        if (!in_.empty() && detail::is_ascii_alpha(in_[0])) {
            std::size_t q = 1;
            while (q < in_.size() && is_scheme_char(in_[q])) ++q;
            if (q < in_.size() && in_[q] == ':') {
                url_.scheme.reserve(q);
                detail::append_ascii_lower(url_.scheme, in_.substr(0, q));
                url_.special = is_special_scheme(url_.scheme);
                return after_scheme(q + 1);
            }
        }
        return no_scheme();
    }

    Status after_scheme(std::size_t p) {
        if (url_.is_file()) return file(p);
        if (url_.special) {
            const bool two_slashes = at(p) == '/' && at(p + 1) == '/';
            // A special scheme that matches the base and lacks "//", as in "http:foo" against an
            // http base, resolves against the base. Otherwise any slashes are skipped, so
            // "http:example.com" reads example.com as the host.
            if (base_ && base_->scheme() == url_.scheme && !two_slashes) return relative(p);
            return authority(skip_slashes(p));
        }
        // For a non-special scheme, "//" starts an authority, one '/' starts a hierarchical path,
        // and anything else, as in "mailto:x", becomes an opaque path.
        if (at(p) == '/') {
            if (at(p + 1) == '/') return authority(p + 2);
            detail::parse_path(url_, in_, p + 1);
            return {};
        }
        detail::parse_opaque_path(url_, in_, p);
        return {};
    }

    Status no_scheme() {
        if (!base_) return fail("relative URL without a base");
        const int c = at(0);
        if (base_->has_opaque_path()) {
            // Against an opaque-path base, only fragment-only input such as "#top" is accepted. It
            // keeps the base's scheme, path and query.
            if (c != '#') return fail("relative URL against a base with an opaque path");
            set_scheme(base_->scheme());
            url_.path.assign(base_->pathname());
            url_.opaque_path = true;
            copy_base_query();
            detail::parse_fragment(url_, in_, 1);
            return {};
        }
        // A non-file base resolves through the relative states. A file base takes the file states.
        if (base_->scheme() != "file") return relative(0);
        return file(0);
    }

    Status relative(std::size_t p) {
        set_scheme(base_->scheme());
        const int c = at(p);
        if (c == '/' || (url_.special && c == '\\')) return relative_slash(p + 1);
        // Without a leading slash, the base's authority, path and query are inherited first, and
        // the input then overrides from that point.
        copy_base_authority();
        url_.path.assign(base_->pathname());
        copy_base_query();
        if (c == '?') {
            detail::parse_query(url_, in_, p + 1);
        } else if (c == '#') {
            detail::parse_fragment(url_, in_, p + 1);
        } else if (c != kEof) {
            url_.has_query = false;
            url_.query.clear();
            // Other text drops the base query and the base's last segment. With base path "/a/b"
            // and input "c", the path becomes "/a" and then "/a/c".
            detail::shorten_path(url_);
            detail::parse_path(url_, in_, p);
        }
        return {};
    }

    Status relative_slash(std::size_t p) {
        const int c = at(p);
        // For special schemes a second slash of either kind starts a new authority.
        if (url_.special && (c == '/' || c == '\\')) return authority(skip_slashes(p + 1));
        if (c == '/') return authority(p + 1);
        // A single slash keeps the base authority but replaces the whole path.
        copy_base_authority();
        detail::parse_path(url_, in_, p);
        return {};
    }

    Status authority(std::size_t p) {
        std::size_t end = p;
        while (!ends_authority(at(end))) ++end;
        const std::string_view text = in_.substr(p, end - p);
        // The last '@' splits credentials from host, so "a@b@host" has userinfo "a@b", which is
        // stored as "a%40b".
        const std::size_t at_sign = text.rfind('@');
        if (at_sign == std::string_view::npos) return host(p);
        // Every '@' but the last belongs to the credentials and is encoded there.
        const std::string_view userinfo = text.substr(0, at_sign);
        // The first colon splits username from password. Later colons stay in the password,
        // encoded.
        const std::size_t colon = userinfo.find(':');
        append_percent_encoded(url_.username, userinfo.substr(0, colon), EncodeSet::Userinfo);
        if (colon != std::string_view::npos) {
            append_percent_encoded(url_.password, userinfo.substr(colon + 1), EncodeSet::Userinfo);
        }
        if (at_sign + 1 == text.size()) return fail("credentials without a host");
        return host(p + at_sign + 1);
    }

    Status host(std::size_t p) {
        std::size_t q = p;
        bool inside_brackets = false;
        while (true) {
            const int c = at(q);
            // A colon inside brackets belongs to an IPv6 literal, not to a port.
            if ((c == ':' && !inside_brackets) || ends_authority(c)) break;
            if (c == '[') inside_brackets = true;
            if (c == ']') inside_brackets = false;
            ++q;
        }
        const std::string_view buffer = in_.substr(p, q - p);
        const bool port_follows = at(q) == ':';
        // Special schemes need a host. Non-special ones may have an empty host, unless a port
        // follows.
        if (buffer.empty() && (port_follows || url_.special)) return fail("missing host");
        auto parsed = parse_host(buffer, url_.special);
        if (!parsed) return std::unexpected(std::move(parsed.error()));
        set_host(std::move(*parsed));
        return port_follows ? port(q + 1) : path_start(q);
    }

    Status port(std::size_t p) {
        std::size_t q = p;
        std::uint32_t value = 0;
        while (q < in_.size() && detail::is_ascii_digit(in_[q])) {
            value = value * 10 + static_cast<std::uint32_t>(in_[q] - '0');
            // The range is checked after each digit, so value never grows past 655359 and cannot
            // overflow.
            if (value > 65535) return fail("port out of range");
            ++q;
        }
        // Any byte other than a digit before the end of the authority, as in ":80a", fails.
        if (!ends_authority(at(q))) return fail("invalid port");
        // A bare ':' with no digits leaves the port unset.
        if (q > p) {
            const auto number = static_cast<std::uint16_t>(value);
            if (default_port(url_.scheme) == number) {
                url_.port.reset();
            } else {
                url_.port = number;
            }
        }
        return path_start(q);
    }

    Status path_start(std::size_t p) {
        const int c = at(p);
        if (url_.special) {
            // A special URL always gets a path. One leading slash or backslash is skipped because
            // parse_path writes its own '/'.
            detail::parse_path(url_, in_, c == '/' || c == '\\' ? p + 1 : p);
        } else if (c == '?') {
            detail::parse_query(url_, in_, p + 1);
        } else if (c == '#') {
            detail::parse_fragment(url_, in_, p + 1);
        } else if (c != kEof) {
            // A non-special URL gets a path only when some byte other than '?' or '#' follows.
            detail::parse_path(url_, in_, c == '/' ? p + 1 : p);
        }
        return {};
    }

    bool base_is_file() const { return base_ && base_->scheme() == "file"; }

    Status file(std::size_t p) {
        set_scheme("file");
        // A file URL starts with an empty host. Later states may fill in a host from the base or
        // the input.
        url_.host_kind = HostKind::Empty;
        url_.host.clear();
        const int c = at(p);
        if (c == '/' || c == '\\') return file_slash(p + 1);
        if (!base_is_file()) {
            detail::parse_path(url_, in_, p);
            return {};
        }
        // Like relative, a file base supplies host, path and query before the input overrides
        // them.
        url_.host_kind = base_->host_kind();
        url_.host.assign(base_->hostname());
        url_.path.assign(base_->pathname());
        copy_base_query();
        if (c == '?') {
            detail::parse_query(url_, in_, p + 1);
        } else if (c == '#') {
            detail::parse_fragment(url_, in_, p + 1);
        } else if (c != kEof) {
            url_.has_query = false;
            url_.query.clear();
            if (detail::starts_with_windows_drive_letter(in_.substr(p))) {
                url_.path.clear();
            } else {
                detail::shorten_path(url_);
            }
            detail::parse_path(url_, in_, p);
        }
        return {};
    }

    Status file_slash(std::size_t p) {
        const int c = at(p);
        if (c == '/' || c == '\\') return file_host(p + 1);
        if (base_is_file()) {
            url_.host_kind = base_->host_kind();
            url_.host.assign(base_->hostname());
            const auto segments = base_->path_segments();
            if (!detail::starts_with_windows_drive_letter(in_.substr(p)) && !segments.empty() &&
                detail::is_normalized_windows_drive_letter(segments.front())) {
                url_.path.push_back('/');
                url_.path.append(segments.front());
            }
        }
        detail::parse_path(url_, in_, p);
        return {};
    }

    Status file_host(std::size_t p) {
        std::size_t q = p;
        while (q < in_.size() && in_[q] != '/' && in_[q] != '\\' && in_[q] != '?' && in_[q] != '#') ++q;
        const std::string_view buffer = in_.substr(p, q - p);
        if (detail::is_windows_drive_letter(buffer)) {
            // "file://C:/x": the drive letter is the first path segment, not a host.
            detail::parse_path(url_, in_, p);
            return {};
        }
        if (!buffer.empty()) {
            auto parsed = parse_host(buffer, true);
            if (!parsed) return std::unexpected(std::move(parsed.error()));
            // Only a domain host spelled "localhost" becomes the empty host.
            if (parsed->kind == HostKind::Domain && parsed->text == "localhost") {
                parsed->kind = HostKind::Empty;
                parsed->text.clear();
            }
            set_host(std::move(*parsed));
        }
        return path_start(q);
    }

    // in_ views either the caller's input or parse's storage string.
    std::string_view in_;
    const Url* base_;
    detail::UrlRecord url_;
};

bool contains_tab_or_newline(std::string_view text) {
    return text.find('\t') != std::string_view::npos || text.find('\n') != std::string_view::npos ||
           text.find('\r') != std::string_view::npos;
}

// Strips leading and trailing C0 controls and spaces, drops tabs and newlines, and replaces
// invalid UTF-8 so that every later step sees well-formed text.
std::string_view clean_input(std::string_view input, std::string& storage) {
    while (!input.empty() && is_c0_control_or_space(input.front())) input.remove_prefix(1);
    while (!input.empty() && is_c0_control_or_space(input.back())) input.remove_suffix(1);
    // A copy is made only when there is something to drop.
    if (contains_tab_or_newline(input)) {
        storage.reserve(input.size());
        for (char c : input) {
            if (!is_tab_or_newline(c)) storage.push_back(c);
        }
        input = storage;
    }
    // Pure ASCII skips the UTF-8 check. Otherwise only invalid input is rebuilt, with the bad
    // sequences replaced.
    if (!detail::is_ascii(input) && !support::is_valid_utf8(input)) {
        std::string repaired;
        support::append_utf8_replacing_invalid(repaired, input);
        storage = std::move(repaired);
        input = storage;
    }
    return input;
}

}  // namespace

Result<Url> parse(std::string_view input, const Url* base) {
    // storage outlives the Parser, because cleaned may point into it.
    std::string storage;
    const std::string_view cleaned = clean_input(input, storage);
    return Parser(cleaned, base).run();
}

}  // namespace support::url
