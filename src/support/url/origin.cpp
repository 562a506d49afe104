/*
 * Serialises and compares origins, and derives a Url's origin from its scheme. Only blob, http,
 * https, ws, wss and ftp URLs can produce a tuple origin. Every other scheme gets an opaque one.
 */
#include "support/url/origin.hpp"

#include "support/url/url.hpp"

namespace support::url {

std::string Origin::serialize() const {
    if (opaque_) return "null";
    std::string out = scheme_ + "://" + host_;
    if (port_) {
        out.push_back(':');
        out.append(std::to_string(*port_));
    }
    return out;
}

bool same_origin(const Origin& a, const Origin& b) {
    // An opaque origin is not same-origin even with itself.
    return !a.is_opaque() && !b.is_opaque() && a.scheme() == b.scheme() && a.host() == b.host() &&
           a.port() == b.port();
}

Origin Url::origin() const {
    const std::string_view s = scheme();
    if (s == "blob") {
        // The origin of the URL inside the path, for the schemes that have tuple origins there.
        const auto inner = parse(pathname());
        if (inner && (inner->scheme() == "http" || inner->scheme() == "https")) return inner->origin();
        return Origin::opaque();
    }
    if (s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp") {
        // port_ is the Url's stored port, which the parser leaves absent when it equals the
        // scheme's default.
        return Origin::tuple(std::string(s), std::string(hostname()), port_);
    }
    return Origin::opaque();
}

}  // namespace support::url
