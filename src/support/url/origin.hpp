#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace support::url {

// A URL's origin: a (scheme, host, port) tuple, or opaque.
class Origin {
public:
    static Origin opaque() { return Origin{}; }
    static Origin tuple(std::string scheme, std::string host, std::optional<std::uint16_t> port) {
        Origin origin;
        origin.opaque_ = false;
        origin.scheme_ = std::move(scheme);
        origin.host_ = std::move(host);
        origin.port_ = port;
        return origin;
    }

    bool is_opaque() const { return opaque_; }
    const std::string& scheme() const { return scheme_; }
    const std::string& host() const { return host_; }
    // Absent when the URL used its scheme's default port.
    std::optional<std::uint16_t> port() const { return port_; }

    // "scheme://host[:port]", or "null" for an opaque origin.
    std::string serialize() const;

private:
    Origin() = default;

    bool opaque_ = true;
    std::string scheme_;
    std::string host_;
    std::optional<std::uint16_t> port_;
};

// Two tuple origins with equal members. An opaque origin is same-origin with nothing here, since
// copies of this value carry no identity.
bool same_origin(const Origin& a, const Origin& b);

}  // namespace support::url
