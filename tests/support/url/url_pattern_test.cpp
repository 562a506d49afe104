/*
 * Checks UrlPattern against parsed URLs. compile turns pattern text into per-component patterns,
 * component() reads each one back, and matches() tests a Url produced by support::url::parse. An
 * origin-only pattern is completed with "*" for username, password, search and hash, and its path
 * follows the completion rules tested below. Its host and port are canonicalised the way a URL's
 * are. The tests cover that completion, which URLs an origin pattern lets through, glob matching
 * with * and escaped literals, and the syntax compile refuses.
 */
#include "support/url/url_pattern.hpp"

#include <gtest/gtest.h>

namespace {

using support::url::PatternComponent;
using support::url::UrlPattern;

// Parses the text with no base and reports whether the pattern matches. A URL that fails to parse
// is flagged as a test failure and counts as not accepted, so a mistyped case cannot pass as an
// expected rejection.
bool accepts(const UrlPattern& pattern, std::string_view url_text) {
    const auto url = support::url::parse(url_text);
    EXPECT_TRUE(url.has_value()) << url_text;
    return url && pattern.matches(*url);
}

// The remote pattern is built from whatever origin the build uses.
UrlPattern remote_pattern(std::string_view origin) {
    auto pattern = UrlPattern::compile(std::string(origin) + "/*");
    EXPECT_TRUE(pattern.has_value()) << (pattern ? "" : pattern.error().message);
    // The expectation above has already failed at this point. The fixed fallback still gives
    // callers a UrlPattern instead of dereferencing an empty result.
    return pattern ? *pattern : *UrlPattern::compile("https://invalid.invalid/*");
}

// Port completes to "" rather than "*", so an origin pattern matches only the scheme's default
// port, unlike username and password, which accept anything.
TEST(UrlPattern, OriginPatternIsCompletedToAnyPathQueryAndFragment) {
    const auto pattern = remote_pattern("https://app.kestrelvane.com");
    EXPECT_EQ(pattern.component(PatternComponent::Protocol), "https");
    EXPECT_EQ(pattern.component(PatternComponent::Username), "*");
    EXPECT_EQ(pattern.component(PatternComponent::Password), "*");
    EXPECT_EQ(pattern.component(PatternComponent::Hostname), "app.kestrelvane.com");
    EXPECT_EQ(pattern.component(PatternComponent::Port), "");
    EXPECT_EQ(pattern.component(PatternComponent::Pathname), "/*");
    EXPECT_EQ(pattern.component(PatternComponent::Search), "*");
    EXPECT_EQ(pattern.component(PatternComponent::Hash), "*");
}

// Refused cases are a trailing dot on the host, another scheme, a non-default port, a subdomain, a
// parent domain, and the origin text inside a longer host or a path. An explicit :443 and
// upper-case host letters are accepted, because parsing the URL drops the default port and
// lowercases the host.
TEST(UrlPattern, AcceptsExactlyTheAppOriginOnItsDefaultPort) {
    const auto pattern = remote_pattern("https://app.kestrelvane.com");
    const struct {
        std::string_view url;
        bool accepted;
    } cases[] = {
        {"https://app.kestrelvane.com/", true},
        {"https://app.kestrelvane.com", true},
        {"https://app.kestrelvane.com/chat?cid=0f8e4c1a-2b3d-4e5f-8a9b-0c1d2e3f4a5b", true},
        {"https://app.kestrelvane.com/settings/sso#section", true},
        {"https://app.kestrelvane.com/a/b/c?x=1&y=2#frag", true},
        {"https://app.kestrelvane.com:443/admin", true},
        {"https://APP.Kestrelvane.COM/x", true},
        {"https://app.kestrelvane.com./x", false},
        {"http://app.kestrelvane.com/", false},
        {"https://app.kestrelvane.com:8443/", false},
        {"https://app.kestrelvane.com:80/", false},
        {"https://sub.app.kestrelvane.com/", false},
        {"https://kestrelvane.com/", false},
        {"https://app.kestrelvane.com.evil.example/", false},
        {"https://evil.example/app.kestrelvane.com/", false},
        {"wss://app.kestrelvane.com/", false},
        {"kv-local://app.kestrelvane.com/", false},
    };
    for (const auto& c : cases) EXPECT_EQ(accepts(pattern, c.url), c.accepted) << c.url;
}

// A non-default port given in the origin is pinned: neither the default 443 nor any other port is
// accepted.
TEST(UrlPattern, FollowsTheOriginGivenAtRunTime) {
    const auto loopback = remote_pattern("https://127.0.0.1:8443");
    EXPECT_TRUE(accepts(loopback, "https://127.0.0.1:8443/index"));
    EXPECT_FALSE(accepts(loopback, "https://127.0.0.1/index"));
    EXPECT_FALSE(accepts(loopback, "https://127.0.0.1:9443/index"));

    // Host forms are canonicalised like a URL's host.
    const auto numeric = remote_pattern("https://0x7f.1");
    // In 0x7f.1 the first part is 127 and the last part fills the remaining three bytes with 1,
    // giving 127.0.0.1.
    EXPECT_EQ(numeric.component(PatternComponent::Hostname), "127.0.0.1");
    EXPECT_TRUE(accepts(numeric, "https://127.0.0.1/"));

    // A non-ASCII host goes through IDNA, so the stored hostname is its Punycode form, and an
    // ASCII URL written in that form matches.
    const auto idn = remote_pattern("https://b\u00FCcher.example");
    EXPECT_EQ(idn.component(PatternComponent::Hostname), "xn--bcher-kva.example");
    EXPECT_TRUE(accepts(idn, "https://xn--bcher-kva.example/x"));

    // Naming the scheme's default port is the same as naming none, so the port component is empty.
    const auto explicit_default = remote_pattern("https://app.kestrelvane.com:443");
    EXPECT_EQ(explicit_default.component(PatternComponent::Port), "");
    EXPECT_TRUE(accepts(explicit_default, "https://app.kestrelvane.com/"));
}

// A path of only "/", or no path at all, completes to "*"; any other path is kept. A "?" or "#"
// with nothing after it still completes to "*", while non-empty text is kept literally. A space in
// the path is percent-encoded, as a URL path would be.
TEST(UrlPattern, CompletionRulesForPathSearchAndHash) {
    const struct {
        std::string_view pattern;
        std::string_view pathname;
        std::string_view search;
        std::string_view hash;
    } cases[] = {
        {"https://h.example", "*", "*", "*"},
        {"https://h.example/", "*", "*", "*"},
        {"https://h.example/app/*", "/app/*", "*", "*"},
        {"https://h.example/x?", "/x", "*", "*"},
        {"https://h.example/x?a=1#", "/x", "a=1", "*"},
        {"https://h.example/x#top", "/x", "*", "top"},
        {"https://h.example/a b", "/a%20b", "*", "*"},
    };
    for (const auto& c : cases) {
        const auto pattern = UrlPattern::compile(c.pattern);
        ASSERT_TRUE(pattern.has_value()) << c.pattern;
        EXPECT_EQ(pattern->component(PatternComponent::Pathname), c.pathname) << c.pattern;
        EXPECT_EQ(pattern->component(PatternComponent::Search), c.search) << c.pattern;
        EXPECT_EQ(pattern->component(PatternComponent::Hash), c.hash) << c.pattern;
    }
}

// * matches any run of characters, including none and including slashes, as in /app/a/b/view. The
// literal text around it must still be present, and "id=*" fails when the URL has no query.
TEST(UrlPattern, WildcardsAndLiteralsMatchAsAGlob) {
    const auto pattern = UrlPattern::compile("https://h.example/app/*/view?id=*#*");
    ASSERT_TRUE(pattern.has_value());
    EXPECT_TRUE(accepts(*pattern, "https://h.example/app/1/view?id=7"));
    EXPECT_TRUE(accepts(*pattern, "https://h.example/app/a/b/view?id="));
    EXPECT_FALSE(accepts(*pattern, "https://h.example/app/view?id=7"));
    EXPECT_FALSE(accepts(*pattern, "https://h.example/app/1/view"));
    EXPECT_FALSE(accepts(*pattern, "https://h.example/app/1/view/x?id=7"));

    // A port of * accepts the default port as well as an explicit one.
    const auto any_port = UrlPattern::compile("https://h.example:*/*");
    ASSERT_TRUE(any_port.has_value());
    EXPECT_TRUE(accepts(*any_port, "https://h.example:8443/"));
    EXPECT_TRUE(accepts(*any_port, "https://h.example/"));

    // A backslash makes the next character literal, so \* matches only an actual asterisk.
    const auto escaped = UrlPattern::compile("https://h.example/a\\*b");
    ASSERT_TRUE(escaped.has_value());
    EXPECT_TRUE(accepts(*escaped, "https://h.example/a*b"));
    EXPECT_FALSE(accepts(*escaped, "https://h.example/axxb"));
}

// Named groups, regular expressions, braces with modifiers and modifiers after a wildcard must
// fail to compile. So must text whose scheme, host or port the URL parser rejects.
TEST(UrlPattern, RefusesWhatItCannotCompile) {
    const std::string_view cases[] = {
        "app.kestrelvane.com/*",         // no scheme
        "https:app.kestrelvane.com/*",   // no authority
        "https:///*",                    // empty host
        "https://h.example:99999/*",     // port out of range
        "https://h.example:8o/*",        // port not a number
        "https://h.example/:id",         // named group
        "https://h.example/(\\d+)",      // regular expression
        "https://h.example/{a}?",        // group and modifier
        "https://h.example/*?",          // modifier after a wildcard
        "https://[::1/*",                // unclosed IPv6 host
        "https://h ex.example/*",        // host the URL parser refuses
        "ht tps://h.example/*",          // bad scheme
        "https://h.example/a\\",         // dangling escape
    };
    for (const auto text : cases) EXPECT_FALSE(UrlPattern::compile(text).has_value()) << text;
}

}  // namespace
