// Bounded, seeded random inputs: parsing never crashes, and whatever parses serialises to ASCII
// text that reparses to the same URL, hosts that were not ASCII included. The inputs also go
// through the pattern compiler.
#include <array>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "support/url/form_urlencoded.hpp"
#include "support/url/url.hpp"
#include "support/url/url_pattern.hpp"

namespace {

using support::url::Url;

constexpr int kRounds = 20000;

std::string random_bytes(std::mt19937& rng) {
    std::uniform_int_distribution<int> length(0, 48);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string text(static_cast<std::size_t>(length(rng)), '\0');
    for (char& c : text) c = static_cast<char>(byte(rng));
    return text;
}

// Pieces that steer the parser into its less travelled states.
std::string random_url_like(std::mt19937& rng) {
    static constexpr std::array<std::string_view, 56> kPieces = {
        "http:", "https:", "file:", "ws:", "ftp:", "sc:", "kestrelvane:", "blob:", "mailto:", "C:", "c|",
        "//", "/", "\\", "?", "#", "@", ":", ".", "..", "%2e", "%2E%2e", "%", "%41", "%zz", "%00", "%e2%98%83",
        "[", "]", "::", "1", "0x", "255", "256", "0", "07", "4294967295", "a", "B", "xn--", "xn--zca", "-",
        "|", " ", "\t", "\n", "\x7f", "\xC3\x9F", "\xE2\x98\x83", "\xE2\x80\x8D", "\xEF\xBC\x8E", "\xFF",
        "localhost", "open", "app.kestrelvane.com", "=&+",
    };
    std::uniform_int_distribution<std::size_t> pick(0, kPieces.size() - 1);
    std::uniform_int_distribution<int> count(0, 12);
    std::string text;
    for (int n = count(rng); n > 0; --n) text.append(kPieces[pick(rng)]);
    return text;
}

// Hosts made of pieces that reach IDNA: letters that map or are refused, dots of other scripts,
// joiners, right-to-left letters and digits, combining marks, ignored code points, Punycode.
std::string random_host_like(std::mt19937& rng) {
    static constexpr auto kSchemes =
        std::to_array<std::string_view>({"http://", "https://", "blob:https://", "ws://", "file://"});
    static constexpr auto kPieces = std::to_array<std::string_view>({
        "a", "B", "z9", "-", "--", "xn--", "xn--zca", "xn--n3h", ".", "\xE3\x80\x82", "\xEF\xBC\x8E",
        "\xEF\xBD\xA1", "\xC3\xBC", "\xC3\x9F", "\xCF\x82", "\xE2\x98\x83", "\xF0\x9F\x9B\x9D", "\xD9\xA3",
        "\xD7\x90", "\xD8\xA7", "\xD7\x83", "\xE2\x80\x8C", "\xE2\x80\x8D", "\xCC\x81", "\xC2\xAD",
        "\xE1\xBA\x9E", "\xE1\x82\xA0", "\xEF\xBC\xA1", "=", "<", "\xCC\xB8", "%41", "%C3%BC", "%", "1",
        "0x1", "255", "\xEF\xBF\xBD", "\xE0\xA4\x95\xE0\xA5\x8D", "\xE1\x9E\xB4",
    });
    std::uniform_int_distribution<std::size_t> pick(0, kPieces.size() - 1);
    std::uniform_int_distribution<std::size_t> scheme(0, kSchemes.size() - 1);
    std::uniform_int_distribution<int> count(1, 8);
    std::string text(kSchemes[scheme(rng)]);
    for (int n = count(rng); n > 0; --n) text.append(kPieces[pick(rng)]);
    text.append("/p");
    return text;
}

// The href put back together from the accessors must be the href itself.
std::string reassemble(const Url& url) {
    std::string out(url.protocol());
    if (url.has_host()) {
        out.append("//");
        out.append(url.username());
        if (!url.password().empty()) out.append(":").append(url.password());
        if (url.has_credentials()) out.push_back('@');
        out.append(url.host());
    } else if (!url.has_opaque_path() && url.pathname().starts_with("//")) {
        out.append("/.");
    }
    out.append(url.pathname());
    if (url.query()) out.append("?").append(*url.query());
    if (url.fragment()) out.append("#").append(*url.fragment());
    return out;
}

// Returns whether the input parsed.
bool check_stable(std::string_view input, const Url* base) {
    const auto url = support::url::parse(input, base);
    if (!url) {
        EXPECT_FALSE(url.error().message.empty());
        return false;
    }
    const std::string_view href = url->href();
    for (char c : href) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << href;
    EXPECT_EQ(reassemble(*url), href);
    const auto again = support::url::parse(href);
    if (!again) {
        ADD_FAILURE() << "href does not reparse: " << href << " from " << testing::PrintToString(input);
        return true;
    }
    EXPECT_EQ(again->href(), href) << "from " << testing::PrintToString(input);
    EXPECT_EQ(again->host_kind(), url->host_kind()) << href;
    EXPECT_EQ(again->has_opaque_path(), url->has_opaque_path()) << href;
    EXPECT_EQ(again->port_number(), url->port_number()) << href;
    EXPECT_EQ(again->origin().serialize(), url->origin().serialize()) << href;
    support::url::decode_form_urlencoded(url->query().value_or(""));
    return true;
}

class UrlFuzz : public testing::TestWithParam<std::uint32_t> {};

TEST_P(UrlFuzz, ReparsesToTheSameUrlOrFailsCleanly) {
    std::mt19937 rng(GetParam());
    const std::array<Url, 4> bases = {
        *support::url::parse("https://app.kestrelvane.com/a/b?c#d"),
        *support::url::parse("file:///C:/x/y"),
        *support::url::parse("sc://h/p/q"),
        *support::url::parse("mailto:x@y.example"),
    };
    std::uniform_int_distribution<std::size_t> base_pick(0, bases.size());
    int parsed = 0;
    int idn_hosts = 0;  // hosts that were not ASCII and came out as Punycode
    for (int round = 0; round < kRounds; ++round) {
        const int kind = round % 3;
        const std::string input =
            kind == 0 ? random_bytes(rng) : kind == 1 ? random_url_like(rng) : random_host_like(rng);
        const std::size_t b = base_pick(rng);
        const Url* base = b == bases.size() ? nullptr : &bases[b];
        parsed += check_stable(input, base) ? 1 : 0;
        if (kind == 2) {
            const auto url = support::url::parse(input, base);
            if (url && url->hostname().find("xn--") != std::string_view::npos) ++idn_hosts;
        }
        // The same text as a pattern: compiling and matching must not crash either.
        if (const auto pattern = support::url::UrlPattern::compile(input)) {
            static_cast<void>(pattern->matches(bases[0]));
        }
        if (HasFailure()) return;  // one report is enough
    }
    // Enough inputs must get through for the round trip to be exercised at all.
    RecordProperty("parsed", parsed);
    RecordProperty("idn_hosts", idn_hosts);
    EXPECT_GT(parsed, kRounds / 4);
    EXPECT_GT(idn_hosts, kRounds / 100);
}

INSTANTIATE_TEST_SUITE_P(Seeds, UrlFuzz, testing::Values(1u, 20240611u, 0xC0FFEEu),
                         [](const auto& info) { return "seed" + std::to_string(info.param); });

}  // namespace
