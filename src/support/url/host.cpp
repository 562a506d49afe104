/*
 * Parses URL hosts. parse_host chooses the path: a bracketed host is IPv6, and a non-special URL's
 * host is checked against forbidden host bytes and kept opaque. A special URL's host is
 * percent-decoded, converted by domain_to_ascii and, if it then ends in a number, read as IPv4.
 * One 256-entry table holds two flag bits per byte, and both public checks read it.
 */
#include "support/url/host.hpp"

#include <array>
#include <cstdint>

#include "support/url/ascii.hpp"
#include "support/url/idna.hpp"
#include "support/url/ipv4.hpp"
#include "support/url/ipv6.hpp"
#include "support/url/percent_encoding.hpp"
#include "support/utf8.hpp"

namespace support::url {
namespace {

constexpr std::uint8_t kForbiddenHost = 1;
constexpr std::uint8_t kForbiddenDomain = 2;

constexpr std::array<std::uint8_t, 256> make_host_code_points() {
    std::array<std::uint8_t, 256> table{};
    // The explicit length keeps the leading NUL byte, where a plain literal would end. These bytes
    // are forbidden in hosts and so in domains too.
    for (char c : std::string_view("\0\t\n\r #/:<>?@[\\]^|", 17)) {
        table[static_cast<unsigned char>(c)] = kForbiddenHost | kForbiddenDomain;
    }
    // Domains also refuse every C0 control, '%' and DEL, which opaque hosts accept.
    for (std::size_t c = 0; c <= 0x1F; ++c) table[c] |= kForbiddenDomain;
    table['%'] |= kForbiddenDomain;
    table[0x7F] |= kForbiddenDomain;
    return table;
}

constexpr std::array<std::uint8_t, 256> kHostCodePoints = make_host_code_points();

Result<Host> parse_opaque_host(std::string_view input) {
    for (char c : input) {
        if (is_forbidden_host_code_point(c)) return fail("invalid host character");
    }
    // An empty opaque host becomes kind Empty, whereas a special URL's empty host fails below.
    Host host{input.empty() ? HostKind::Empty : HostKind::Opaque, {}};
    append_percent_encoded(host.text, input, EncodeSet::C0Control);
    return host;
}

Result<Host> parse_domain_or_ipv4(std::string_view input) {
    std::string decoded;
    std::string_view domain = input;
    // Only text containing '%' is copied and decoded; other input is used as it is.
    if (input.find('%') != std::string_view::npos) {
        decoded = percent_decode(input);
        domain = decoded;
    }
    // Invalid UTF-8 would decode to U+FFFD, which IDNA always refuses.
    if (!detail::is_ascii(domain) && !support::is_valid_utf8(domain)) return fail("invalid domain");
    auto ascii = domain_to_ascii(domain);
    if (!ascii) return fail("invalid domain");
    // A converted domain that ends in a number must parse as IPv4, or the whole host fails; it is
    // never kept as a domain.
    if (ends_in_a_number(*ascii)) {
        const auto address = parse_ipv4(*ascii);
        if (!address) return fail("invalid IPv4 address");
        Host host{HostKind::Ipv4, {}};
        append_ipv4(host.text, *address);
        return host;
    }
    return Host{HostKind::Domain, std::move(*ascii)};
}

}  // namespace

bool is_forbidden_host_code_point(char c) {
    return (kHostCodePoints[static_cast<unsigned char>(c)] & kForbiddenHost) != 0;
}

bool is_forbidden_domain_code_point(char c) {
    return (kHostCodePoints[static_cast<unsigned char>(c)] & kForbiddenDomain) != 0;
}

Result<Host> parse_host(std::string_view input, bool special) {
    if (!input.empty() && input.front() == '[') {
        if (input.back() != ']' || input.size() < 2) return fail("invalid IPv6 address");
        const auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) return fail("invalid IPv6 address");
        // The brackets are stripped for parsing and written back around the serialised address.
        Host host{HostKind::Ipv6, "["};
        append_ipv6(host.text, *address);
        host.text.push_back(']');
        return host;
    }
    if (!special) return parse_opaque_host(input);
    if (input.empty()) return fail("empty host");
    return parse_domain_or_ipv4(input);
}

}  // namespace support::url
