#include "support/url/idna.hpp"

#include <idn2.h>

#include <cstdint>
#include <memory>

#include "support/url/ascii.hpp"
#include "support/url/host.hpp"

namespace support::url {
namespace {

struct Idn2Free {
    void operator()(char* p) const { idn2_free(p); }
};

bool starts_with_ace_prefix(std::string_view label) {
    return label.size() >= 4 && detail::equals_ascii_ci(label.substr(0, 4), "xn--");
}

// A label that needs no mapping beyond ASCII lower-casing.
bool is_plain_ascii_label(std::string_view label) {
    return detail::is_ascii(label) && !starts_with_ace_prefix(label);
}

bool is_plain_ascii_domain(std::string_view domain) {
    if (!detail::is_ascii(domain)) return false;
    if (domain.find("--") == std::string_view::npos) return true;  // no "xn--" anywhere
    for (std::size_t start = 0;;) {
        if (starts_with_ace_prefix(domain.substr(start))) return false;
        const std::size_t dot = domain.find('.', start);
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

// The four code points that UTS #46 maps differently in transitional processing:
// U+00DF, U+03C2, U+200C and U+200D.
bool has_deviation_character(std::string_view label) {
    return label.find("\xC3\x9F") != std::string_view::npos || label.find("\xCF\x82") != std::string_view::npos ||
           label.find("\xE2\x80\x8C") != std::string_view::npos || label.find("\xE2\x80\x8D") != std::string_view::npos;
}

int lookup(const std::string& label, int flags, std::unique_ptr<char, Idn2Free>& out) {
    char* raw = nullptr;
    const int rc = idn2_lookup_u8(reinterpret_cast<const std::uint8_t*>(label.c_str()),
                                  reinterpret_cast<std::uint8_t**>(&raw), flags);
    out.reset(raw);
    return rc == IDN2_OK && !out ? IDN2_MALLOC : rc;
}

// libidn2 runs the UTS #46 mapping and the label checks. It is given one label at a time so that
// its whole-domain length limit, which the URL Standard does not apply, stays out; its per-label
// rules (bidi, joiners, punycode validity) are unaffected by the split.
//
// Its non-transitional mode also refuses what IDNA2008 disallows (symbols such as U+2603), which
// UTS #46 accepts; its transitional mode checks UTS #46 validity instead. The two modes differ
// only on the deviation characters, so a label without them may take the transitional road.
bool append_mapped_label(std::string& out, std::string_view label) {
    if (is_plain_ascii_label(label)) {
        detail::append_ascii_lower(out, label);
        return true;
    }
    if (label.find('\0') != std::string_view::npos) return false;  // would cut the C string short
    const std::string input(label);
    std::unique_ptr<char, Idn2Free> mapped;
    int rc = lookup(input, IDN2_NONTRANSITIONAL, mapped);
    if (rc == IDN2_DISALLOWED && !has_deviation_character(label)) rc = lookup(input, IDN2_TRANSITIONAL, mapped);
    if (rc != IDN2_OK) return false;
    out.append(mapped.get());
    return true;
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain) {
    std::string result;
    if (is_plain_ascii_domain(domain)) {
        // UTS #46 changes nothing in such a domain but the letter case.
        result.resize(domain.size());
        bool forbidden = false;
        for (std::size_t i = 0; i < domain.size(); ++i) {
            forbidden = forbidden || is_forbidden_domain_code_point(domain[i]);
            result[i] = detail::to_ascii_lower(domain[i]);
        }
        if (forbidden || result.empty()) return std::nullopt;
        return result;
    }
    for (std::size_t start = 0;;) {
        const std::size_t dot = domain.find('.', start);
        const std::string_view label = domain.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (!append_mapped_label(result, label)) return std::nullopt;
        if (dot == std::string_view::npos) break;
        result.push_back('.');
        start = dot + 1;
    }
    if (result.empty()) return std::nullopt;
    for (char c : result) {
        if (is_forbidden_domain_code_point(c)) return std::nullopt;
    }
    return result;
}

}  // namespace support::url
