// Components, host kinds, ports, paths and origins of parsed URLs, for the URLs the shell handles.
#include <gtest/gtest.h>

#include "support/url/url.hpp"

namespace {

using support::url::HostKind;
using support::url::Url;

Url must_parse(std::string_view text, const Url* base = nullptr) {
    auto url = support::url::parse(text, base);
    EXPECT_TRUE(url.has_value()) << text << ": " << (url ? "" : url.error().message);
    return url ? *url : *support::url::parse("invalid:");
}

TEST(UrlComponents, EveryAccessorOfAFullUrl) {
    const Url url = must_parse("HTTPS://user:p%40ss@App.Kestrelvane.COM:8443/a/./b/../c?q=1&r#frag");
    EXPECT_EQ(url.href(), "https://user:p%40ss@app.kestrelvane.com:8443/a/c?q=1&r#frag");
    EXPECT_EQ(url.protocol(), "https:");
    EXPECT_EQ(url.scheme(), "https");
    EXPECT_EQ(url.username(), "user");
    EXPECT_EQ(url.password(), "p%40ss");
    EXPECT_EQ(url.host(), "app.kestrelvane.com:8443");
    EXPECT_EQ(url.hostname(), "app.kestrelvane.com");
    EXPECT_EQ(url.port(), "8443");
    EXPECT_EQ(url.port_number(), 8443);
    EXPECT_EQ(url.pathname(), "/a/c");
    EXPECT_EQ(url.search(), "?q=1&r");
    EXPECT_EQ(url.hash(), "#frag");
    EXPECT_EQ(url.query(), "q=1&r");
    EXPECT_EQ(url.fragment(), "frag");
    EXPECT_TRUE(url.is_special());
    EXPECT_TRUE(url.has_credentials());
    EXPECT_EQ(url.host_kind(), HostKind::Domain);
    EXPECT_EQ(url.path_segments(), (std::vector<std::string_view>{"a", "c"}));
}

TEST(UrlComponents, AbsentAndEmptyQueryAndFragmentAreTold) {
    const struct {
        std::string_view text;
        std::optional<std::string_view> query;
        std::optional<std::string_view> fragment;
        std::string_view href;
    } cases[] = {
        {"https://h.example/x", std::nullopt, std::nullopt, "https://h.example/x"},
        {"https://h.example/x?", "", std::nullopt, "https://h.example/x?"},
        {"https://h.example/x#", std::nullopt, "", "https://h.example/x#"},
        {"https://h.example/x?#", "", "", "https://h.example/x?#"},
        {"kestrelvane://open/x?", "", std::nullopt, "kestrelvane://open/x?"},
    };
    for (const auto& c : cases) {
        const Url url = must_parse(c.text);
        EXPECT_EQ(url.query(), c.query) << c.text;
        EXPECT_EQ(url.fragment(), c.fragment) << c.text;
        EXPECT_EQ(url.search(), "") << c.text;
        EXPECT_EQ(url.hash(), "") << c.text;
        EXPECT_EQ(url.href(), c.href);
    }
}

TEST(UrlComponents, HostKindsAndTheirSerialisation) {
    const struct {
        std::string_view text;
        HostKind kind;
        std::string_view hostname;
    } cases[] = {
        {"https://B\u00FCcher.Example/", HostKind::Domain, "xn--bcher-kva.example"},
        {"https://%41pp.example/", HostKind::Domain, "app.example"},
        {"http://127.0.0.1/", HostKind::Ipv4, "127.0.0.1"},
        {"http://2130706433/", HostKind::Ipv4, "127.0.0.1"},
        {"http://0x7f.1/", HostKind::Ipv4, "127.0.0.1"},
        {"http://0177.0.0.01/", HostKind::Ipv4, "127.0.0.1"},
        {"http://127.1/", HostKind::Ipv4, "127.0.0.1"},
        {"http://192.168.257/", HostKind::Ipv4, "192.168.1.1"},
        {"http://0x/", HostKind::Ipv4, "0.0.0.0"},
        {"http://1.2.3.4./", HostKind::Ipv4, "1.2.3.4"},
        {"http://[0:0:0:0:0:0:0:1]/", HostKind::Ipv6, "[::1]"},
        {"http://[2001:DB8:0:0:1:0:0:1]/", HostKind::Ipv6, "[2001:db8::1:0:0:1]"},
        {"http://[::ffff:192.168.0.1]/", HostKind::Ipv6, "[::ffff:c0a8:1]"},
        {"http://[1:0:1:0:1:0:1:0]/", HostKind::Ipv6, "[1:0:1:0:1:0:1:0]"},
        {"sc://Ex%41mple.\u00FC/", HostKind::Opaque, "Ex%41mple.%C3%BC"},
        {"sc://1.2.3.4/", HostKind::Opaque, "1.2.3.4"},
        {"sc:///x", HostKind::Empty, ""},
        {"file:///C:/x", HostKind::Empty, ""},
        {"file://localhost/x", HostKind::Empty, ""},
        {"file://server/share", HostKind::Domain, "server"},
        {"mailto:someone@example.com", HostKind::None, ""},
    };
    for (const auto& c : cases) {
        const Url url = must_parse(c.text);
        EXPECT_EQ(url.host_kind(), c.kind) << c.text;
        EXPECT_EQ(url.hostname(), c.hostname) << c.text;
        EXPECT_EQ(url.has_host(), c.kind != HostKind::None) << c.text;
    }
}

TEST(UrlComponents, RefusedHosts) {
    const std::string_view cases[] = {
        "http://1.2.3.256/", "http://1.2.3.4.5/", "http://0x100000000/", "http://1.2.3.09/",
        "http://[1::2::3]/", "http://[1:2:3:4:5:6:7:8:9]/", "http://[::1.2.3.4x]/", "http://[::1",
        "http://a b/", "http://a%20b/", "http://a<b/", "http://%zz/", "sc://a b/", "sc://a<b/", "http:///",
        "https://user@/",
        // IDNA: bad Punycode beside a label that is not ASCII, the bidi rule (also across labels),
        // a joiner out of context, a label that decodes to one that again starts with "xn--".
        "http://xn--a.\u00DF/", "http://a\u05C3b/", "http://\u2603\u3002\u0663/", "http://a\u200Db/",
        "http://xn--xn--a--gua.\u00FC/", "http://\uFFFD.example/",
    };
    for (const auto text : cases) EXPECT_FALSE(support::url::parse(text).has_value()) << text;
}

// Hosts that are not plain ASCII go through UTS #46 without the hyphen, STD3 and DNS length rules;
// ASCII hosts are only lower-cased, "xn--" labels included.
TEST(UrlComponents, DomainsAsUts46MapsThem) {
    const std::string long_label = [] {
        std::string label;
        for (int i = 0; i < 64; ++i) label.append("\u00FC");
        return label;
    }();
    const struct {
        std::string text;
        std::string hostname;
    } cases[] = {
        {"http://\u00FC-/", "xn----dha"},
        {"http://-\u00FC/", "xn----eha"},
        {"http://ab--\u00FC/", "xn--ab---3ra"},
        {"http://a=\u00FC/", "xn--a=-yka"},
        {"http://" + long_label + "/", "xn--tda" + std::string(63, 'a')},
        {"http://\U0001F6DD/", "xn--p88h"},
        {"http://\u2603\u00DF/", "xn--zca921q"},
        {"http://a-\uFF0Eb/", "a-.b"},
        {"http://a-\u3002b/", "a-.b"},
        {"http://a\uFF61\u00FC/", "a.xn--tda"},
        {"http://x..\u00FC/", "x..xn--tda"},
        {"http://XN--A.example/", "xn--a.example"},
        {"http://xn--xn--a--gua.pt/", "xn--xn--a--gua.pt"},
        {"http://xn--zca.\u00DF/", "xn--zca.xn--zca"},
    };
    for (const auto& c : cases) {
        const auto url = support::url::parse(c.text);
        ASSERT_TRUE(url.has_value()) << c.text << ": " << url.error().message;
        EXPECT_EQ(url->hostname(), c.hostname) << c.text;
        const auto again = support::url::parse(url->href());
        ASSERT_TRUE(again.has_value()) << url->href();
        EXPECT_EQ(again->href(), url->href());
    }
}

TEST(UrlComponents, DefaultPortsAreElided) {
    const struct {
        std::string_view text;
        std::string_view port;
        std::string_view href;
    } cases[] = {
        {"https://h.example:443/", "", "https://h.example/"},
        {"https://h.example:0443/", "", "https://h.example/"},
        {"http://h.example:80/", "", "http://h.example/"},
        {"ws://h.example:80/", "", "ws://h.example/"},
        {"wss://h.example:443/", "", "wss://h.example/"},
        {"ftp://h.example:21/", "", "ftp://h.example/"},
        {"http://h.example:443/", "443", "http://h.example:443/"},
        {"https://h.example:80/", "80", "https://h.example:80/"},
        {"https://h.example:/", "", "https://h.example/"},
        {"sc://h.example:443/", "443", "sc://h.example:443/"},
        {"http://127.0.0.1:65535/", "65535", "http://127.0.0.1:65535/"},
    };
    for (const auto& c : cases) {
        const Url url = must_parse(c.text);
        EXPECT_EQ(url.port(), c.port) << c.text;
        EXPECT_EQ(url.href(), c.href) << c.text;
    }
    EXPECT_EQ(support::url::default_port("https"), 443);
    EXPECT_EQ(support::url::default_port("kestrelvane"), std::nullopt);
    EXPECT_FALSE(support::url::parse("http://h:65536/").has_value());
    EXPECT_FALSE(support::url::parse("http://h:1a/").has_value());
}

TEST(UrlComponents, PathsKeepEscapesAndResolveDotSegments) {
    const struct {
        std::string_view text;
        std::string_view pathname;
    } cases[] = {
        {"https://app.example/%61dmin", "/%61dmin"},
        {"https://app.example/x/../admin", "/admin"},
        {"https://app.example/x/%2E%2e/admin", "/admin"},
        {"https://app.example/../../settings", "/settings"},
        {"https://app.example/a/./b/.", "/a/b/"},
        {"https://app.example/a/b/..", "/a/"},
        {"https://app.example/a\\b", "/a/b"},
        {"sc://h/a\\b", "/a\\b"},
        {"https://app.example/a b/\u00E9", "/a%20b/%C3%A9"},
        {"https://app.example/{{target}}", "/%7B%7Btarget%7D%7D"},
        {"https://app.example/a^b", "/a%5Eb"},
        {"sc://h/a^b", "/a%5Eb"},
        {"https://app.example", "/"},
        {"sc://h", ""},
        {"file:///C|/x/../..", "/C:/"},
    };
    for (const auto& c : cases) EXPECT_EQ(must_parse(c.text).pathname(), c.pathname) << c.text;
    EXPECT_EQ(must_parse("https://app.example/^?^#^").href(), "https://app.example/%5E?^#^");

    const Url opaque = must_parse("mailto:Someone@Example.com?subject=Hi there");
    EXPECT_TRUE(opaque.has_opaque_path());
    EXPECT_EQ(opaque.pathname(), "Someone@Example.com");
    EXPECT_EQ(opaque.search(), "?subject=Hi%20there");
    EXPECT_TRUE(opaque.path_segments().empty());
    EXPECT_EQ(must_parse("data:text/plain,a #x").pathname(), "text/plain,a%20");
}

TEST(UrlComponents, RelativeReferencesResolveAgainstTheBase) {
    const Url origin = must_parse("https://app.kestrelvane.com");
    EXPECT_EQ(origin.href(), "https://app.kestrelvane.com/");
    const struct {
        std::string_view reference;
        std::string_view href;
    } cases[] = {
        {"/settings", "https://app.kestrelvane.com/settings"},
        {"/chat?cid=42#m", "https://app.kestrelvane.com/chat?cid=42#m"},
        {"/../settings", "https://app.kestrelvane.com/settings"},
        {"//evil.example/x", "https://evil.example/x"},
        {"?q", "https://app.kestrelvane.com/?q"},
        {"#top", "https://app.kestrelvane.com/#top"},
        {"", "https://app.kestrelvane.com/"},
        {"a/b", "https://app.kestrelvane.com/a/b"},
        {"https:x", "https://app.kestrelvane.com/x"},
        {"http:x", "http://x/"},
    };
    for (const auto& c : cases) EXPECT_EQ(must_parse(c.reference, &origin).href(), c.href) << c.reference;

    const Url page = must_parse("https://app.kestrelvane.com/a/b/c?x#y");
    EXPECT_EQ(must_parse("../d", &page).href(), "https://app.kestrelvane.com/a/d");
    EXPECT_EQ(must_parse("#z", &page).href(), "https://app.kestrelvane.com/a/b/c?x#z");

    const Url opaque = must_parse("mailto:a@b.example");
    EXPECT_EQ(must_parse("#f", &opaque).href(), "mailto:a@b.example#f");
    EXPECT_FALSE(support::url::parse("x", &opaque).has_value());
}

TEST(UrlComponents, DeepLinksAndStartArguments) {
    const Url link = must_parse("kestrelvane://open/chat?cid=42#dropped");
    EXPECT_EQ(link.scheme(), "kestrelvane");
    EXPECT_EQ(link.hostname(), "open");
    EXPECT_EQ(link.pathname(), "/chat");
    EXPECT_EQ(link.query(), "cid=42");

    EXPECT_EQ(must_parse("KestrelVane://OPEN/x").hostname(), "OPEN");  // non-special host keeps its case
    EXPECT_EQ(must_parse("kestrelvane://open").pathname(), "");
    EXPECT_FALSE(must_parse("kestrelvane:/chat").has_host());

    // A program path with a drive letter is a URL whose scheme is that letter.
    const Url program = must_parse("C:\\Program Files\\Kestrelvane\\kestrelvane.exe");
    EXPECT_EQ(program.scheme(), "c");
    EXPECT_FALSE(program.has_host());

    EXPECT_FALSE(support::url::parse("/usr/bin/kestrelvane").has_value());
    EXPECT_FALSE(support::url::parse("--minimized").has_value());
}

TEST(UrlComponents, OriginsAndTheirAsciiSerialisation) {
    const struct {
        std::string_view text;
        std::string_view serialised;
        bool opaque;
    } cases[] = {
        {"https://app.kestrelvane.com/x?y#z", "https://app.kestrelvane.com", false},
        {"https://app.kestrelvane.com:443/", "https://app.kestrelvane.com", false},
        {"https://app.kestrelvane.com:8443/", "https://app.kestrelvane.com:8443", false},
        {"http://[::1]:8080/", "http://[::1]:8080", false},
        {"ws://h.example/", "ws://h.example", false},
        {"https://b\u00FCcher.example/", "https://xn--bcher-kva.example", false},
        {"blob:https://h.example:8080/uuid", "https://h.example:8080", false},
        {"blob:http://\u00FC-/uuid", "http://xn----dha", false},
        {"blob:kestrelvane://open/x", "null", true},
        {"kestrelvane://open/x", "null", true},
        {"file:///tmp/x", "null", true},
        {"about:blank", "null", true},
    };
    for (const auto& c : cases) {
        const auto origin = must_parse(c.text).origin();
        EXPECT_EQ(origin.serialize(), c.serialised) << c.text;
        EXPECT_EQ(origin.is_opaque(), c.opaque) << c.text;
    }
    const auto a = must_parse("https://app.kestrelvane.com/a").origin();
    EXPECT_EQ(a.scheme(), "https");
    EXPECT_EQ(a.host(), "app.kestrelvane.com");
    EXPECT_EQ(a.port(), std::nullopt);
    EXPECT_TRUE(support::url::same_origin(a, must_parse("https://APP.kestrelvane.com:443/b").origin()));
    EXPECT_FALSE(support::url::same_origin(a, must_parse("http://app.kestrelvane.com/").origin()));
    EXPECT_FALSE(support::url::same_origin(a, must_parse("https://app.kestrelvane.com:444/").origin()));
    const auto opaque = must_parse("kestrelvane://open").origin();
    EXPECT_FALSE(support::url::same_origin(opaque, opaque));
}

TEST(UrlComponents, ErrorsSayWhy) {
    const struct {
        std::string_view text;
        std::string_view message;
    } cases[] = {
        {"/settings", "relative URL without a base"},
        {"https://", "missing host"},
        {"https://h:x/", "invalid port"},
        {"https://h:70000/", "port out of range"},
        {"https://[::1/", "invalid IPv6 address"},
        {"https://1.2.3.999/", "invalid IPv4 address"},
        {"https://a%00b/", "invalid domain"},
        {"sc://a|b/", "invalid host character"},
        {"https://u@/", "credentials without a host"},
    };
    for (const auto& c : cases) {
        const auto url = support::url::parse(c.text);
        ASSERT_FALSE(url.has_value()) << c.text;
        EXPECT_EQ(url.error().message, c.message) << c.text;
    }
}

TEST(UrlComponents, InputIsCleanedBeforeParsing) {
    EXPECT_EQ(must_parse("  \t https://h.ex\nample/a\tb \r\n").href(), "https://h.example/ab");
    EXPECT_EQ(must_parse(std::string("\x01https://h.example/\x1f", 20)).href(), "https://h.example/");
    // Invalid UTF-8 is read as U+FFFD.
    EXPECT_EQ(must_parse("https://h.example/\xC3\x28").pathname(), "/%EF%BF%BD(");
    EXPECT_EQ(must_parse("https://h.example/?\xFF").search(), "?%EF%BF%BD");
    EXPECT_FALSE(support::url::parse("https://\xFF.example/").has_value());
}

}  // namespace
