#include <gtest/gtest.h>

#include "shell/window/guard.hpp"
#include "shell/window/headless_shell.hpp"
#include "testing/param_names.hpp"

namespace {

using framework::NavigationDecision;
using framework::NewWindowResponse;
using shelltest::HeadlessShell;
using shelltest::kOrigin;
using shelltest::Level;

// A case's address as its name, the configured origin as "app" so that names
// do not change with the build settings.
std::string url_name(const std::string& url) {
    return param_names::readable(url.starts_with(kOrigin) ? "app" + url.substr(kOrigin.size()) : url);
}

// A window "main" built through the guard on the hosted application.
void open_guarded_main(HeadlessShell& shell) {
    framework::WindowRecord record = *shell.app().context().window_record("main");
    record.url = framework::WindowPage::external(shelltest::kOriginRoot);
    auto builder = kestrelvane::shell::window::guarded_window_builder(shell.app(), record);
    ASSERT_TRUE(builder.has_value());
    auto window = builder->build();
    ASSERT_TRUE(window.has_value()) << window.error().message;
}

struct NavigationCase {
    std::string url;
    bool proceeds;
    std::vector<std::string> opened;  // what the default handler receives
    std::vector<std::string> warned;  // Warn records of the window target
};

class NavigationGuard : public testing::TestWithParam<NavigationCase> {};

TEST_P(NavigationGuard, DecidesByThePolicy) {
    const auto& c = GetParam();
    HeadlessShell shell;
    open_guarded_main(shell);
    const std::string before = shell.url_of("main");

    auto decision = shell.backend->request_navigation("main", c.url);

    EXPECT_EQ(decision != NavigationDecision::Deny, c.proceeds);
    EXPECT_EQ(shell.url_of("main"), c.proceeds ? c.url : before);
    EXPECT_EQ(shell.opener->opened(), c.opened);
    EXPECT_EQ(shell.log(Level::Warn), c.warned);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, NavigationGuard,
    testing::Values(
        NavigationCase{kOrigin + "/chat", true, {}, {}},
        NavigationCase{"app://localhost/index.html", true, {}, {}},
        NavigationCase{"http://app.localhost:8123/x", true, {}, {}},
        // Browser-only route: the browser gets it, the window stays, nothing is logged.
        NavigationCase{kOrigin + "/admin/users?tab=2", false, {kOrigin + "/admin/users?tab=2"}, {}},
        NavigationCase{"https://example.com/page", false, {"https://example.com/page"}, {}},
        NavigationCase{"mailto:someone@example.com", false, {"mailto:someone@example.com"}, {}},
        NavigationCase{"http://example.com/a", false, {}, {"blocked navigation to http://example.com"}},
        NavigationCase{"javascript:alert(1)", false, {}, {"blocked navigation to javascript://"}},
        NavigationCase{"data:text/html,<p>x</p>", false, {}, {"blocked navigation to data://"}},
        NavigationCase{"file:///etc/passwd", false, {}, {"blocked navigation to file://"}},
        // Only scheme and host reach the log: no credentials, port, path, query or fragment.
        NavigationCase{"http://user:secret@evil.test:8080/p/a?q=1#frag", false, {},
                       {"blocked navigation to http://evil.test"}},
        NavigationCase{"about:blank#x", false, {}, {"blocked navigation to about://"}}),
    [](const auto& info) { return url_name(info.param.url); });

struct NewWindowCase {
    std::string url;
    std::vector<std::string> opened;
    std::vector<std::string> warned;
};

class NewWindowGuard : public testing::TestWithParam<NewWindowCase> {};

TEST_P(NewWindowGuard, NeverOpensAWindow) {
    const auto& c = GetParam();
    HeadlessShell shell;
    open_guarded_main(shell);
    const std::string before = shell.url_of("main");

    auto response = shell.backend->request_new_window("main", c.url, {.width = 400, .height = 300});

    EXPECT_EQ(response, NewWindowResponse::Deny);
    EXPECT_EQ(shell.app().window_labels(), std::vector<std::string>{"main"});
    EXPECT_EQ(shell.url_of("main"), before);
    EXPECT_EQ(shell.opener->opened(), c.opened);
    EXPECT_EQ(shell.log(Level::Warn), c.warned);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, NewWindowGuard,
    testing::Values(NewWindowCase{kOrigin + "/chat", {}, {"blocked new window to " + kOrigin}},
                    NewWindowCase{"about:blank", {}, {"blocked new window to about://"}},
                    NewWindowCase{"http://example.com/", {}, {"blocked new window to http://example.com"}},
                    NewWindowCase{"https://example.com/x?y#z", {"https://example.com/x?y#z"}, {}},
                    NewWindowCase{"mailto:a@example.com", {"mailto:a@example.com"}, {}},
                    NewWindowCase{"tel:+15551234", {"tel:+15551234"}, {}},
                    NewWindowCase{kOrigin + "/billing", {kOrigin + "/billing"}, {}}),
    [](const auto& info) { return url_name(info.param.url); });

TEST(NavigationGuard, AFailingOpenerDoesNotLetTheWindowNavigate) {
    HeadlessShell shell;
    open_guarded_main(shell);
    shell.opener->fail_with("no browser");

    EXPECT_EQ(shell.backend->request_navigation("main", "https://example.com/"), NavigationDecision::Deny);
    EXPECT_EQ(shell.url_of("main"), shelltest::kOriginRoot);
    EXPECT_EQ(shell.log(Level::Warn), std::vector<std::string>{"could not open external url: no browser"});
}

TEST(NavigationGuard, TheFirstPagesOfBothWindowsPass) {
    HeadlessShell shell;
    open_guarded_main(shell);
    auto panel = kestrelvane::shell::window::guarded_window_builder(
        shell.app(), *shell.app().context().window_record("capturePanel"));
    ASSERT_TRUE(panel.has_value());
    ASSERT_TRUE(panel->build().has_value());

    EXPECT_EQ(shell.url_of("main"), shelltest::kOriginRoot);
    EXPECT_EQ(shell.url_of("capturePanel"), "app://localhost/capture-panel.html");
    EXPECT_TRUE(shell.log(Level::Warn).empty());
}

TEST(SchemeAndHost, CarriesNothingButSchemeAndHost) {
    auto url = support::url::parse("https://u:p@Example.COM:8443/a/b?c#d");
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(kestrelvane::shell::window::scheme_and_host(*url), "https://example.com");
}

}  // namespace
