// Serialisation of a parsed record into a Url, and the Url accessors that are not inline.
#include "support/url/url.hpp"

#include <array>
#include <charconv>

#include "support/url/record.hpp"

namespace support::url {

// Switches on the length so each scheme is compared only with the candidates of that length; ws,
// wss, ftp, http, https and file are the six special schemes.
bool is_special_scheme(std::string_view scheme) {
    switch (scheme.size()) {
        case 2:
            return scheme == "ws";
        case 3:
            return scheme == "ftp" || scheme == "wss";
        case 4:
            return scheme == "http" || scheme == "file";
        case 5:
            return scheme == "https";
        default:
            return false;
    }
}

// Gives nullopt for file, which is special but has no default port.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

Result<Url> make_url(detail::UrlRecord&& r) {
    // An upper bound on the serialisation: 3 for "://", 2 for the password ':' and the '@', 6 for
    // ':' plus at most five port digits, 2 for a "/." guard, 1 each for '?' and '#', and one
    // spare. Refusing anything at or above kNone keeps every offset a valid uint32_t that cannot
    // be mistaken for the absent-marker.
    const std::size_t size = r.scheme.size() + 3 + r.username.size() + r.password.size() + 2 + r.host.size() + 6 +
                             r.path.size() + 2 + r.query.size() + 1 + r.fragment.size() + 1;
    if (size >= Url::kNone) return fail("URL too long");
    Url url;
    std::string& href = url.href_;
    href.reserve(size);
    const auto here = [&href] { return static_cast<std::uint32_t>(href.size()); };

    href.append(r.scheme);
    url.scheme_end_ = here();
    href.push_back(':');
    url.special_ = r.special;
    url.host_kind_ = r.host_kind;
    url.port_ = r.port;
    url.opaque_path_ = r.opaque_path;
    if (r.host_kind != HostKind::None) {
        href.append("//");
        url.username_begin_ = here();
        href.append(r.username);
        url.username_end_ = url.password_begin_ = url.password_end_ = here();
        if (!r.password.empty()) {
            href.push_back(':');
            url.password_begin_ = here();
            href.append(r.password);
            url.password_end_ = here();
        }
        if (!r.username.empty() || !r.password.empty()) href.push_back('@');
        url.host_begin_ = here();
        href.append(r.host);
        url.host_end_ = url.port_end_ = here();
        if (r.port) {
            // Eight chars hold the at most five digits of a 16-bit value, so to_chars cannot run
            // out of room and its error code is ignored.
            std::array<char, 8> digits{};
            const auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), *r.port);
            (void)ec;
            href.push_back(':');
            href.append(digits.data(), end);
            url.port_end_ = here();
        }
    } else {
        // Without a host, every authority offset collapses to the position just after "scheme:",
        // so username(), password(), host() and hostname() all give empty views.
        url.username_begin_ = url.username_end_ = url.password_begin_ = url.password_end_ = here();
        url.host_begin_ = url.host_end_ = url.port_end_ = here();
        // Without this a path starting with an empty segment would reparse as a host.
        if (!r.opaque_path && r.path.size() > 1 && r.path[0] == '/' && r.path[1] == '/') href.append("/.");
    }
    // This offset is taken after any "/." guard, so pathname() still returns the record's path:
    // path "//x" with no host gives href "s:/.//x" and pathname "//x".
    url.path_begin_ = here();
    href.append(r.path);
    // query_begin_ and fragment_begin_ keep kNone when the component is absent, which is how an
    // absent query is told apart from an empty one written as a lone "?".
    if (r.has_query) {
        url.query_begin_ = here();
        href.push_back('?');
        href.append(r.query);
    }
    if (r.has_fragment) {
        url.fragment_begin_ = here();
        href.push_back('#');
        href.append(r.fragment);
    }
    return url;
}

std::uint32_t Url::path_end() const {
    if (query_begin_ != kNone) return query_begin_;
    if (fragment_begin_ != kNone) return fragment_begin_;
    return static_cast<std::uint32_t>(href_.size());
}

std::optional<std::string_view> Url::query() const {
    if (query_begin_ == kNone) return std::nullopt;
    const std::uint32_t end = fragment_begin_ != kNone ? fragment_begin_ : static_cast<std::uint32_t>(href_.size());
    // The +1 skips the '?'; the query runs to the '#' if there is one, else to the end of href.
    return view(query_begin_ + 1, end);
}

std::optional<std::string_view> Url::fragment() const {
    if (fragment_begin_ == kNone) return std::nullopt;
    return view(fragment_begin_ + 1, static_cast<std::uint32_t>(href_.size()));
}

std::string_view Url::search() const {
    const auto q = query();
    // The view starts at the '?' and is one byte longer than the query, so it carries the
    // delimiter; an empty query gives "" just as an absent one does.
    return q && !q->empty() ? view(query_begin_, query_begin_ + 1 + static_cast<std::uint32_t>(q->size()))
                            : std::string_view{};
}

std::string_view Url::hash() const {
    const auto f = fragment();
    return f && !f->empty() ? view(fragment_begin_, static_cast<std::uint32_t>(href_.size())) : std::string_view{};
}

std::vector<std::string_view> Url::path_segments() const {
    std::vector<std::string_view> segments;
    if (opaque_path_) return segments;
    std::string_view path = pathname();
    while (!path.empty()) {
        // Each segment is the text after a '/' up to the next one: "/a/b" gives "a" and "b", "/"
        // gives one empty segment, and an empty path gives none.
        path.remove_prefix(1);  // the '/' before each segment
        const std::size_t next = path.find('/');
        segments.push_back(path.substr(0, next));
        if (next == std::string_view::npos) break;
        path.remove_prefix(next);
    }
    return segments;
}

}  // namespace support::url
