/*
 * Checks the access-control parts of framework: glob_matches for labels, RemotePattern for remote
 * origins, CapabilityTable ordering, and resolve_grants, which picks a command's grants for a
 * window label, a webview label and a request origin. The resolve rows run against the authority
 * from fwtest::test_authority and state the grant count each must yield; the later Resolve tests
 * build their own authority or add deny entries to it.
 */
#include <gtest/gtest.h>

#include "fixture.hpp"
#include "framework/acl.hpp"
#include "testing/param_names.hpp"

namespace {

using framework::RequestOrigin;

// matches tells whether pattern accepts the whole of text.
struct GlobCase {
    const char* pattern;
    const char* text;
    bool matches;
};

class GlobTest : public testing::TestWithParam<GlobCase> {};

TEST_P(GlobTest, Matches) {
    const auto& c = GetParam();
    EXPECT_EQ(framework::glob_matches(c.pattern, c.text), c.matches) << c.pattern << " vs " << c.text;
}

// The rows fix the glob rules: matching is case-sensitive and covers the whole text, '*' matches
// any run including none, '?' exactly one character, brackets a set with ranges and '!' for
// negation, an unclosed '[' is taken literally, and an empty pattern matches only the empty text.
INSTANTIATE_TEST_SUITE_P(Patterns, GlobTest,
                         testing::Values(GlobCase{"main", "main", true}, GlobCase{"main", "Main", false},
                                         GlobCase{"main", "main2", false}, GlobCase{"main", "mai", false},
                                         GlobCase{"*", "", true}, GlobCase{"*", "anything", true},
                                         GlobCase{"cap*", "capturePanel", true}, GlobCase{"*Panel", "capturePanel", true},
                                         GlobCase{"*panel", "capturePanel", false}, GlobCase{"m?in", "main", true},
                                         GlobCase{"m?in", "min", false}, GlobCase{"[mn]ain", "nain", true},
                                         GlobCase{"[!m]ain", "main", false}, GlobCase{"[a-c]x", "bx", true},
                                         GlobCase{"[a-c]x", "dx", false}, GlobCase{"a*b*c", "aXbYc", true},
                                         GlobCase{"a*b*c", "aXbY", false}, GlobCase{"[main", "[main", true},
                                         GlobCase{"", "", true}, GlobCase{"", "main", false}),
                         [](const testing::TestParamInfo<GlobCase>& info) {
                             // Both pattern and text go through param_names::spelled so that each
                             // case gets a readable test name.
                             return param_names::spelled(info.param.pattern) + "_matching_" +
                                    param_names::spelled(info.param.text);
                         });

struct PatternCase {
    const char* url;
    bool accepted;
};

class RemotePatternTest : public testing::TestWithParam<PatternCase> {};

TEST_P(RemotePatternTest, AcceptsOnlyTheOrigin) {
    // One pattern is compiled for every row; each row then states whether accepts takes its URL.
    auto pattern = framework::RemotePattern::compile("https://app.example.test/*");
    ASSERT_TRUE(pattern.has_value());
    EXPECT_EQ(pattern->accepts(GetParam().url), GetParam().accepted) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(
    Urls, RemotePatternTest,
    testing::Values(PatternCase{"https://app.example.test/", true}, PatternCase{"https://app.example.test", true},
                    PatternCase{"https://app.example.test/chat?cid=42#top", true},
                    PatternCase{"https://APP.example.test/x", true}, PatternCase{"https://app.example.test:443/x", true},
                    PatternCase{"http://app.example.test/", false}, PatternCase{"https://app.example.test:8443/", false},
                    PatternCase{"https://sub.app.example.test/", false}, PatternCase{"https://example.test/", false},
                    PatternCase{"https://app.example.test.evil/", false}, PatternCase{"not a url", false},
                    PatternCase{"app://localhost/index.html", false}),
    param_names::by<&PatternCase::url>);

// Named path parameters, regex groups and braced schemes are refused instead of being taken
// literally; a pattern that compiles keeps its text as given.
TEST(RemotePatternCompile, RefusesPatternsItCannotCompile) {
    for (const char* text : {"https://app.example.test/:id", "https://app.example.test/(a|b)", "{https}://x/*"}) {
        EXPECT_FALSE(framework::RemotePattern::compile(text).has_value()) << text;
    }
    auto pattern = framework::RemotePattern::compile("https://app.example.test/*");
    ASSERT_TRUE(pattern.has_value());
    EXPECT_EQ(pattern->text(), "https://app.example.test/*");
}

// A path before '*' limits the accepted URLs to that path.
TEST(RemotePatternCompile, APathPatternAcceptsOnlyThatPath) {
    auto pattern = framework::RemotePattern::compile("https://app.example.test/chat/*");
    ASSERT_TRUE(pattern.has_value());
    EXPECT_TRUE(pattern->accepts("https://app.example.test/chat/1"));
    EXPECT_FALSE(pattern->accepts("https://app.example.test/settings"));
}

// insert gives an empty optional for an empty grant list; iteration goes in byte order whatever
// the insert order, so 'a' comes before 'a_b' and 'a_b' before 'b', and find is case-sensitive.
TEST(CapabilityTable, RefusesAnEmptyGrantListAndKeepsByteOrder) {
    framework::CapabilityTable table;
    EXPECT_FALSE(table.insert("x", {}).has_value());
    ASSERT_TRUE(table.insert("b", {fwtest::local_grant({"main"})}).has_value());
    ASSERT_TRUE(table.insert("a_b", {fwtest::local_grant({"main"})}).has_value());
    ASSERT_TRUE(table.insert("a", {fwtest::local_grant({"main"})}).has_value());
    std::vector<std::string> keys;
    for (const auto& [key, grants] : table) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "a_b", "b"}));
    EXPECT_EQ(table.find("A"), nullptr);
}

struct ResolveCase {
    const char* key;
    const char* window;
    const char* webview;
    RequestOrigin origin;
    std::size_t grants;  // 0: refused
};

class ResolveTest : public testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveTest, FindsTheMatchingGrantsInOrder) {
    const auto authority = fwtest::test_authority();
    const auto& c = GetParam();
    // A refusal shows up as an empty optional, so a row with 0 expects no value instead of an
    // empty list.
    auto grants = framework::resolve_grants(authority, c.key, c.window, c.webview, c.origin);
    if (c.grants == 0) {
        EXPECT_FALSE(grants.has_value());
    } else {
        ASSERT_TRUE(grants.has_value());
        EXPECT_EQ(grants->size(), c.grants);
    }
}

// kApp is a URL with a query on the origin the app pattern accepts; kOther is another host under
// the same domain.
const RequestOrigin kLocal = RequestOrigin::local();
const RequestOrigin kApp = RequestOrigin::remote("https://app.example.test/chat?cid=1");
const RequestOrigin kOther = RequestOrigin::remote("https://evil.example.test/");

// Against the shared authority, 'greet' is open to local requests from main and panel but to the
// app origin only from main, every 'secret' row is refused, keys and labels match
// case-sensitively, and an unknown key is refused.
INSTANTIATE_TEST_SUITE_P(
    Grants, ResolveTest,
    testing::Values(ResolveCase{"greet", "main", "main", kLocal, 1}, ResolveCase{"greet", "panel", "panel", kLocal, 1},
                    ResolveCase{"greet", "main", "main", kApp, 1}, ResolveCase{"greet", "panel", "panel", kApp, 0},
                    ResolveCase{"greet", "main", "main", kOther, 0}, ResolveCase{"greet", "Main", "Main", kLocal, 0},
                    ResolveCase{"GREET", "main", "main", kLocal, 0}, ResolveCase{"secret", "main", "main", kApp, 0},
                    ResolveCase{"secret", "panel", "panel", kLocal, 0}, ResolveCase{"nothing", "main", "main", kLocal, 0},
                    // A webview label alone can match through webview patterns only.
                    ResolveCase{"secret", "other", "main", kLocal, 0}),
    [](const testing::TestParamInfo<ResolveCase>& info) {
        const auto& c = info.param;
        std::string name = std::string(c.key) + " in " + c.window;
        if (std::string_view(c.webview) != c.window) name += std::string(" webview ") + c.webview;
        // Remote origins are told apart by comparing the URL with kApp's.
        name += c.origin.kind == RequestOrigin::Kind::Local ? " from local"
                : c.origin.url == kApp.url                  ? " from app"
                                                            : " from other";
        return param_names::readable(name);
    });

TEST(Resolve, WebviewPatternsMatchTheWebviewLabel) {
    framework::CommandAuthority authority;
    // The grant's third field holds the webview pattern 'web*'; with window main and webview webA
    // it resolves, and with the labels swapped it does not, so that pattern is checked against the
    // webview label only.
    ASSERT_TRUE(authority.table.insert("cmd", {framework::CommandGrant{framework::LocalGrant{}, {}, {"web*"}}}));
    EXPECT_TRUE(framework::resolve_grants(authority, "cmd", "main", "webA", RequestOrigin::local()).has_value());
    EXPECT_FALSE(framework::resolve_grants(authority, "cmd", "webA", "main", RequestOrigin::local()).has_value());
}

TEST(Resolve, DeniedCommandsWinForTheirOrigin) {
    auto authority = fwtest::test_authority();
    // A local deny entry for greet in main refuses local requests while the app origin's grant
    // still resolves.
    ASSERT_TRUE(authority.denied_commands.insert("greet", {fwtest::local_grant({"main"})}));
    EXPECT_FALSE(framework::resolve_grants(authority, "greet", "main", "main", RequestOrigin::local()).has_value());
    EXPECT_TRUE(framework::resolve_grants(authority, "greet", "main", "main", kApp).has_value());
}

TEST(Resolve, KeepsTableOrderOfSeveralMatches) {
    framework::CommandAuthority authority;
    // Three local grants, of which the first and third name main; both come back in insert order
    // and the middle one is left out.
    ASSERT_TRUE(authority.table.insert(
        "cmd", {fwtest::local_grant({"panel", "main"}), fwtest::local_grant({"other"}), fwtest::local_grant({"main"})}));
    auto grants = framework::resolve_grants(authority, "cmd", "main", "main", RequestOrigin::local());
    ASSERT_TRUE(grants.has_value());
    ASSERT_EQ(grants->size(), 2u);
    EXPECT_EQ((*grants)[0].window_patterns, (std::vector<std::string>{"panel", "main"}));
    EXPECT_EQ((*grants)[1].window_patterns, (std::vector<std::string>{"main"}));
}

}  // namespace
