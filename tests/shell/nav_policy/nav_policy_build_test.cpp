/*
 * Tests for building the navigation policy from an app origin and a browser-only routes document.
 * build_nav_policy checks the origin before it reads the document. A bad origin comes back as an
 * error value, while a bad or unsupported document ends the process with exit code 101.
 * read_browser_only_routes is the part that can fail softly, and its table fixes which JSON shapes
 * count as the record. The last tests pin the embedded routes file (its content and layout) and
 * check that NAV_POLICY builds one shared policy when several threads ask for it at once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "config/build_settings.hpp"
#include "config/embedded_assets.hpp"
#include "shell/nav_policy/nav_policy.hpp"
#include "testing/param_names.hpp"

namespace kestrelvane::shell::nav_policy {
namespace {

// A valid document whose prefixes are out of byte order ("/b" before "/a"), so tests can show that
// the order is kept as written and not sorted.
constexpr std::string_view kGoodRoutes = R"({"version": 1, "comment": "x", "prefixes": ["/b", "/a"]})";

// Copies the embedded byte span into a std::string, reading the same size() bytes as chars, so
// that both the reader and plain text searches can use it.
std::string embedded_routes_text() {
    auto bytes = config::embedded::browser_only_routes_json();
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The origin goes through the URL parser: the host is lower-cased and href gains the root path
// "/". The prefixes come through untouched, so "/B/" keeps its case and trailing slash, "%2F"
// stays undecoded and the leading space in " /c" is kept.
TEST(BuildNavPolicy, KeepsTheParsedOriginAndThePrefixesAsWritten) {
    auto policy = build_nav_policy("https://App.Example.com", R"({"version":1,"prefixes":["/B/","/a%2F"," /c"]})");
    ASSERT_TRUE(policy) << policy.error().message;
    EXPECT_EQ(policy->app_origin.href(), "https://app.example.com/");
    EXPECT_EQ(policy->browser_only_prefixes, (std::vector<std::string>{"/B/", "/a%2F", " /c"}));
}

struct OriginCase {
    std::string origin;
    std::string error;
};

void PrintTo(const OriginCase& c, std::ostream* out) { *out << c.origin; }

class BadOrigin : public ::testing::TestWithParam<OriginCase> {};

// The origin is checked before the document is read: a broken document does
// not stop the process here.
TEST_P(BadOrigin, IsAnErrorText) {
    // "{broken" would end the process if it were read (see the death tests), so each case can pass
    // only by failing on the origin first.
    auto policy = build_nav_policy(GetParam().origin, "{broken");
    ASSERT_FALSE(policy);
    // Only the start of the message is fixed; parse failures append detail after "invalid origin:
    // ".
    EXPECT_TRUE(policy.error().message.starts_with(GetParam().error)) << policy.error().message;
}

// The first three origins do not parse (no scheme, no host, empty). The last three parse, but
// their scheme is not https.
INSTANTIATE_TEST_SUITE_P(Origins, BadOrigin, ::testing::Values(
    OriginCase{"app.kestrelvane.com", "invalid origin: "},
    OriginCase{"https://", "invalid origin: "},
    OriginCase{"", "invalid origin: "},
    OriginCase{"http://app.kestrelvane.com", "app origin must be https"},
    OriginCase{"wss://app.kestrelvane.com", "app origin must be https"},
    OriginCase{"mailto:x@example.com", "app origin must be https"}),
    param_names::by<&OriginCase::origin>);

// Upper-case scheme letters are folded by the parser, so that origin is fine.
TEST(BuildNavPolicy, SchemeIsComparedAfterParsing) {
    EXPECT_TRUE(build_nav_policy("HTTPS://app.kestrelvane.com", kGoodRoutes));
}

struct RoutesCase {
    std::string name;
    std::string json;
    bool valid;
};

void PrintTo(const RoutesCase& c, std::ostream* out) { *out << c.name; }

class ReadRoutes : public ::testing::TestWithParam<RoutesCase> {};

// read_browser_only_routes reports a bad document as an error value and does not stop the process,
// so each row can state plainly whether it is accepted.
TEST_P(ReadRoutes, AcceptsOnlyTheRecord) {
    auto routes = read_browser_only_routes(GetParam().json);
    EXPECT_EQ(routes.has_value(), GetParam().valid) << (routes ? "" : routes.error().message);
}

// The rows fix these rules: at the top level, version and prefixes must each appear exactly once,
// while comment is optional and may repeat with any type. Unknown and nested keys are skipped.
// version must be an integer from 0 to 4294967295 (2^32 - 1); 4294967296 is rejected, and so are
// -1, 1.0 and the string "1". Every prefix must be a string. Only whitespace may follow the
// object.
INSTANTIATE_TEST_SUITE_P(Documents, ReadRoutes, ::testing::Values(
    RoutesCase{"complete", R"({"version":1,"comment":"c","prefixes":["/a"]})", true},
    RoutesCase{"no_comment", R"({"version":1,"prefixes":[]})", true},
    RoutesCase{"other_keys_skipped", R"({"x":{"y":[1]},"version":1,"prefixes":[],"comment":null})", true},
    RoutesCase{"comment_twice", R"({"comment":1,"comment":2,"version":1,"prefixes":[]})", true},
    RoutesCase{"nested_version_key_is_not_counted", R"({"version":1,"prefixes":[],"x":{"version":2}})", true},
    RoutesCase{"trailing_white_space", "{\"version\":1,\"prefixes\":[]} \n\t\r", true},
    RoutesCase{"largest_version", R"({"version":4294967295,"prefixes":[]})", true},
    RoutesCase{"version_missing", R"({"prefixes":[]})", false},
    RoutesCase{"prefixes_missing", R"({"version":1})", false},
    RoutesCase{"version_twice", R"({"version":1,"version":1,"prefixes":[]})", false},
    RoutesCase{"prefixes_twice", R"({"version":1,"prefixes":[],"prefixes":[]})", false},
    RoutesCase{"version_negative", R"({"version":-1,"prefixes":[]})", false},
    RoutesCase{"version_fraction", R"({"version":1.0,"prefixes":[]})", false},
    RoutesCase{"version_too_large", R"({"version":4294967296,"prefixes":[]})", false},
    RoutesCase{"version_text", R"({"version":"1","prefixes":[]})", false},
    RoutesCase{"prefixes_not_array", R"({"version":1,"prefixes":"/a"})", false},
    RoutesCase{"prefix_not_text", R"({"version":1,"prefixes":["/a",2]})", false},
    RoutesCase{"trailing_text", R"({"version":1,"prefixes":[]} x)", false},
    RoutesCase{"two_documents", R"({"version":1,"prefixes":[]}{})", false},
    RoutesCase{"not_an_object", R"([1])", false},
    RoutesCase{"truncated", R"({"version":1,"prefixes":[)", false},
    RoutesCase{"empty", "", false}),
    param_names::by<&RoutesCase::name>);

// The reader keeps prefixes in document order, as "/b" before "/a" shows here.
TEST(ReadRoutes, KeepsVersionAndPrefixOrder) {
    auto routes = read_browser_only_routes(kGoodRoutes);
    ASSERT_TRUE(routes);
    EXPECT_EQ(routes->version, 1u);
    EXPECT_EQ(routes->prefixes, (std::vector<std::string>{"/b", "/a"}));
}

// A document missing "prefixes" fails to read, and build_nav_policy then exits with code 101,
// printing that text on stderr.
TEST(BuildNavPolicyDeathTest, InvalidDocumentStopsTheProcess) {
    EXPECT_EXIT((void)build_nav_policy("https://app.kestrelvane.com", R"({"version":1})"),
                ::testing::ExitedWithCode(101), "browser_only_routes.json is valid JSON: ");
}

// A document that reads correctly but carries a version other than 1 also exits with code 101.
TEST(BuildNavPolicyDeathTest, OtherVersionStopsTheProcess) {
    EXPECT_EXIT((void)build_nav_policy("https://app.kestrelvane.com", R"({"version":2,"prefixes":[]})"),
                ::testing::ExitedWithCode(101), "unsupported browser_only_routes.json version");
}

// Pins the shipped list: 59 prefixes, sorted by std::string ordering, with no duplicates (the set
// also holds 59). Each starts with '/' and none ends with '/'.
TEST(EmbeddedRoutes, HoldTheFiftyNinePrefixesInByteOrder) {
    auto routes = read_browser_only_routes(embedded_routes_text());
    ASSERT_TRUE(routes) << routes.error().message;
    EXPECT_EQ(routes->version, 1u);
    ASSERT_EQ(routes->prefixes.size(), 59u);
    EXPECT_TRUE(std::ranges::is_sorted(routes->prefixes));
    EXPECT_EQ(std::set<std::string>(routes->prefixes.begin(), routes->prefixes.end()).size(), 59u);
    EXPECT_EQ(routes->prefixes.front(), "/admin");
    EXPECT_EQ(routes->prefixes.back(), "/threat");
    for (const auto& prefix : routes->prefixes) {
        EXPECT_TRUE(prefix.starts_with('/') && !prefix.ends_with('/')) << prefix;
    }
}

// Two-space indentation, keys in the order version, comment, prefixes, one
// prefix a line.
TEST(EmbeddedRoutes, AreLaidOutForMaintainers) {
    const std::string text = embedded_routes_text();
    EXPECT_TRUE(text.starts_with("{\n  \"version\": 1,\n  \"comment\": \"")) << text.substr(0, 40);
    // If "comment" were missing, find would return npos, which is larger than any index, so the
    // EXPECT_LT below would fail too.
    auto comment = text.find("\"comment\"");
    auto prefixes = text.find("\"prefixes\"");
    ASSERT_NE(prefixes, std::string::npos);
    EXPECT_LT(comment, prefixes);
    EXPECT_NE(text.find("  \"prefixes\": [\n    \"/admin\",\n    \"/ai-providers\",\n"), std::string::npos);
}

// Eight threads call NAV_POLICY.get() at the same moment. The jthreads join when the inner block
// ends, so every slot is filled before the checks. Equal pointers mean one policy was built and
// shared. A ninth call made afterwards still returns it.
TEST(NavPolicyAccess, BuildsOnceFromTheAppOriginAndSharesIt) {
    std::vector<std::shared_ptr<const NavPolicy>> seen(8);
    {
        std::vector<std::jthread> threads;
        // Each lambda writes only its own element of seen, so no two threads touch the same slot.
        for (auto& slot : seen) threads.emplace_back([&slot] { slot = NAV_POLICY.get(); });
    }
    for (const auto& policy : seen) EXPECT_EQ(policy.get(), seen.front().get());
    ASSERT_TRUE(seen.front());
    // href adds the root "/", so the check expects config::APP_ORIGIN to have no trailing slash.
    EXPECT_EQ(seen.front()->app_origin.href(), std::string(config::APP_ORIGIN) + "/");
    EXPECT_EQ(seen.front()->browser_only_prefixes.size(), 59u);
    EXPECT_EQ(NAV_POLICY.get().get(), seen.front().get());
}

}  // namespace
}  // namespace kestrelvane::shell::nav_policy
