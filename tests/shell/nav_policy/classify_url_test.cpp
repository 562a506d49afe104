#include <gtest/gtest.h>

#include <string>

#include "shell/nav_policy/nav_policy.hpp"
#include "testing/param_names.hpp"

namespace kestrelvane::shell::nav_policy {

// Lets gtest print the class name on failure instead of a number; any value other than InApp or
// External prints as Blocked.
void PrintTo(NavClass value, std::ostream* out) {
    *out << (value == NavClass::InApp ? "InApp" : value == NavClass::External ? "External" : "Blocked");
}

namespace {

constexpr std::string_view kOrigin = "https://app.kestrelvane.com";

// Built on first use and shared by every case; if building fails, the throw fails the test that
// asked for the policy.
const NavPolicy& policy() {
    static const NavPolicy built = [] {
        auto made = build_nav_policy(kOrigin);
        if (!made) throw std::runtime_error(made.error().message);
        return std::move(*made);
    }();
    return built;
}

struct Case {
    std::string url;
    NavClass expected;
};

// Failure output shows only the url, which identifies the case.
void PrintTo(const Case& c, std::ostream* out) { *out << c.url; }

class ClassifyUrl : public ::testing::TestWithParam<Case> {};

TEST_P(ClassifyUrl, Classifies) {
    auto url = support::url::parse(GetParam().url);
    ASSERT_TRUE(url) << url.error().message;
    EXPECT_EQ(classify_url(policy(), *url), GetParam().expected);
}

using enum NavClass;

// Browser-only prefixes give External, matched on whole segments and by case: "/administrator" and
// "/Settings/sso" stay InApp. "%61dmin" stays InApp, while "/x/../admin" is External like
// "/admin". Host case and the explicit default port 443 still count as the origin. Port 8443 and
// the eu subdomain are External, and plain http on the app host is Blocked.
INSTANTIATE_TEST_SUITE_P(AppOrigin, ClassifyUrl, ::testing::Values(
    Case{"https://app.kestrelvane.com", InApp},
    Case{"https://app.kestrelvane.com/", InApp},
    Case{"https://app.kestrelvane.com/chat?cid=1", InApp},
    Case{"https://app.kestrelvane.com/settings", InApp},
    Case{"https://app.kestrelvane.com/settings/sso", External},
    Case{"https://app.kestrelvane.com/settings/sso/x", External},
    Case{"https://app.kestrelvane.com/settings/ssox", InApp},
    Case{"https://app.kestrelvane.com/Settings/sso", InApp},
    Case{"https://app.kestrelvane.com/admin", External},
    Case{"https://app.kestrelvane.com/admin?tab=1", External},
    Case{"https://app.kestrelvane.com/admin#top", External},
    Case{"https://app.kestrelvane.com/admin/", External},
    Case{"https://app.kestrelvane.com/administrator", InApp},
    Case{"https://app.kestrelvane.com/insights/spend", InApp},
    Case{"https://app.kestrelvane.com/insights-v2/spend", External},
    Case{"https://app.kestrelvane.com/insights/spend-alerts", External},
    Case{"https://app.kestrelvane.com/%61dmin", InApp},
    Case{"https://app.kestrelvane.com/x/../admin", External},
    Case{"https://app.kestrelvane.com/threat", External},
    Case{"https://APP.Kestrelvane.com/admin", External},
    Case{"https://app.kestrelvane.com:443/admin", External},
    Case{"https://app.kestrelvane.com:443/chat", InApp},
    Case{"https://app.kestrelvane.com:8443/chat", External},
    Case{"https://app.kestrelvane.com:8443/admin", External},
    Case{"http://app.kestrelvane.com/chat", Blocked},
    Case{"http://app.kestrelvane.com:443/chat", Blocked},
    Case{"https://eu.app.kestrelvane.com/chat", External}),
    param_names::by<&Case::url>);

// Only the bare about:blank is InApp; with a fragment or query it is Blocked. Other https hosts,
// mailto and tel are External. Script, data, blob, file, ftp, websocket and the custom scheme are
// Blocked, even when they name the app host.
INSTANTIATE_TEST_SUITE_P(Elsewhere, ClassifyUrl, ::testing::Values(
    Case{"https://example.com/admin", External},
    Case{"http://example.com/", Blocked},
    Case{"about:blank", InApp},
    Case{"about:blank#x", Blocked},
    Case{"about:blank?x", Blocked},
    Case{"about:srcdoc", Blocked},
    Case{"about:config", Blocked},
    Case{"mailto:someone@example.com", External},
    Case{"tel:+15550100", External},
    Case{"javascript:alert(1)", Blocked},
    Case{"data:text/html,hi", Blocked},
    Case{"blob:https://app.kestrelvane.com/0a1b", Blocked},
    Case{"file:///etc/passwd", Blocked},
    Case{"ftp://example.com/file", Blocked},
    Case{"ws://app.kestrelvane.com/socket", Blocked},
    Case{"wss://app.kestrelvane.com/socket", Blocked},
    Case{"kestrelvane://open/chat", Blocked}),
    param_names::by<&Case::url>);

INSTANTIATE_TEST_SUITE_P(LocalPages, ClassifyUrl, ::testing::Values(
    Case{"app://localhost/index.html", InApp},
    Case{"app://anything/at/all?x#y", InApp},
    Case{"http://app.localhost/index.html", InApp},
    Case{"https://app.localhost/capture-panel.html", InApp},
    Case{"http://app.localhost:8080/admin", InApp},
    Case{"https://app.localhost:1/", InApp},
    Case{"http://ipc.localhost/cmd", Blocked},
    Case{"http://localhost/index.html", Blocked},
    Case{"http://app.localhost.example.com/", Blocked}),
    param_names::by<&Case::url>);

struct PrefixCase {
    std::string path;
    bool expected;
};

void PrintTo(const PrefixCase& c, std::ostream* out) { *out << c.path; }

class IsBrowserOnly : public ::testing::TestWithParam<PrefixCase> {};

TEST_P(IsBrowserOnly, MatchesWholeSegments) {
    // A prefix matches when the path equals it or continues with "/"; comparison is
    // case-sensitive. "", "/" and a path without its leading slash match nothing.
    const std::vector<std::string> prefixes = {"/admin", "/settings/sso", "/insights-v2/spend"};
    EXPECT_EQ(is_browser_only(prefixes, GetParam().path), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Paths, IsBrowserOnly, ::testing::Values(
    PrefixCase{"/admin", true},
    PrefixCase{"/admin/", true},
    PrefixCase{"/admin/users/1", true},
    PrefixCase{"/admins", false},
    PrefixCase{"/Admin", false},
    PrefixCase{"/settings", false},
    PrefixCase{"/settings/sso", true},
    PrefixCase{"/settings/ssox", false},
    PrefixCase{"/insights-v2/spend/q3", true},
    PrefixCase{"/insights-v2", false},
    PrefixCase{"", false},
    PrefixCase{"/", false},
    PrefixCase{"admin", false}),
    param_names::spelled_by<&PrefixCase::path>);

TEST(IsBrowserOnlyEmpty, NoPrefixesMatchNothing) {
    // With an empty prefix list no path is browser-only.
    EXPECT_FALSE(is_browser_only({}, "/admin"));
}

}  // namespace
}  // namespace kestrelvane::shell::nav_policy
