#include <gtest/gtest.h>

#include "shell/window/headless_shell.hpp"
#include "shell/window/in_app.hpp"
#include "shell/window/main_window.hpp"
#include "testing/param_names.hpp"

namespace {

namespace window = kestrelvane::shell::window;
using shelltest::HeadlessShell;
using shelltest::kOrigin;
using shelltest::Level;

support::url::Url origin() {
    auto parsed = support::url::parse(kOrigin);
    EXPECT_TRUE(parsed.has_value());
    return *parsed;
}

struct PathCase {
    std::string path;
    std::optional<std::string> resolved;  // nothing: refused
};

class ResolveInAppPath : public testing::TestWithParam<PathCase> {};

TEST_P(ResolveInAppPath, AcceptsOnlyPlainAbsolutePaths) {
    const auto& c = GetParam();
    auto url = window::resolve_in_app_path(origin(), c.path);
    ASSERT_EQ(url.has_value(), c.resolved.has_value()) << c.path;
    if (url) {
        EXPECT_EQ(std::string(url->href()), *c.resolved);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ResolveInAppPath,
    testing::Values(PathCase{"", std::nullopt}, PathCase{"settings", std::nullopt},
                    PathCase{"https://evil.test/", std::nullopt}, PathCase{"//evil.test/x", std::nullopt},
                    PathCase{"/a\\b", std::nullopt}, PathCase{"/\\evil.test", std::nullopt},
                    PathCase{"/a\tb", std::nullopt}, PathCase{"/a\nb", std::nullopt},
                    PathCase{std::string("/a\0b", 4), std::nullopt}, PathCase{"/a\x7f", std::nullopt},
                    PathCase{"/a\xc2\x80", std::nullopt}, PathCase{"/a\xc2\x9f", std::nullopt},
                    PathCase{"/a\xff", std::nullopt},
                    PathCase{"/", kOrigin + "/"}, PathCase{"/settings", kOrigin + "/settings"},
                    PathCase{"/chat?cid=42", kOrigin + "/chat?cid=42"},
                    PathCase{"/doc#part-2", kOrigin + "/doc#part-2"},
                    PathCase{"/../settings", kOrigin + "/settings"},
                    PathCase{"/a/./b/../c", kOrigin + "/a/c"},
                    PathCase{"/a b/caf\xc3\xa9", kOrigin + "/a%20b/caf%C3%A9"},
                    PathCase{"/a\xc2\xa0", kOrigin + "/a%C2%A0"}),
    param_names::spelled_by<&PathCase::path>);

TEST(OpenInAppPath, RefusedPathsAreLoggedWithoutThePath) {
    for (std::string path : {"", "chat", "//evil.test", "/a\\b", "/a\tb", "/x\x7f", "/x\xc2\x85"}) {
        HeadlessShell shell;
        ASSERT_TRUE(window::build_main_window(shell.app(), true).has_value());
        shell.backend->clear_operations();
        window::open_in_app_path(shell.app(), path);
        EXPECT_EQ(shell.log(Level::Warn), std::vector<std::string>{"refused malformed in-app path"}) << path;
        EXPECT_TRUE(shell.backend->operations().empty());
        EXPECT_TRUE(shell.opener->opened().empty());
    }
}

TEST(OpenInAppPath, RestoresThenNavigatesMain) {
    HeadlessShell shell;
    ASSERT_TRUE(window::build_main_window(shell.app(), true).has_value());
    shell.backend->user_minimize("main");
    shell.backend->clear_operations();

    window::open_in_app_path(shell.app(), "/settings");

    std::vector<std::string> names;
    for (const auto& op : shell.backend->operations()) {
        if (op.target == "main" && op.name != "navigation") names.push_back(op.name + " " + op.detail);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"unminimize ", "show ", "set_focus ", "navigate " + kOrigin + "/settings"}));
    EXPECT_EQ(shell.url_of("main"), kOrigin + "/settings");
    EXPECT_TRUE(shell.log(Level::Warn).empty());
}

TEST(OpenInAppPath, TheRootAndQueriesReachMain) {
    for (auto [path, url] : {std::pair<std::string, std::string>{"/", kOrigin + "/"},
                             {"/chat?cid=0b7e", kOrigin + "/chat?cid=0b7e"},
                             {"/doc#top", kOrigin + "/doc#top"}}) {
        HeadlessShell shell;
        ASSERT_TRUE(window::build_main_window(shell.app(), false).has_value());
        window::open_in_app_path(shell.app(), path);
        EXPECT_EQ(shell.url_of("main"), url);
    }
}

TEST(OpenInAppPath, BrowserOnlyPathsGoToTheBrowserAndLeaveMainAlone) {
    HeadlessShell shell;
    ASSERT_TRUE(window::build_main_window(shell.app(), true).has_value());
    shell.backend->clear_operations();

    window::open_in_app_path(shell.app(), "/settings/sso");

    EXPECT_EQ(shell.opener->opened(), std::vector<std::string>{kOrigin + "/settings/sso"});
    EXPECT_TRUE(shell.operations("unminimize").empty());
    EXPECT_TRUE(shell.operations("navigate").empty());
    EXPECT_EQ(shell.url_of("main"), shelltest::kOriginRoot);
}

TEST(OpenInAppPath, WithoutMainNothingHappens) {
    HeadlessShell shell;
    window::open_in_app_path(shell.app(), "/settings");
    EXPECT_TRUE(shell.backend->operations().empty());
    EXPECT_EQ(shell.log_count(), 0u);
}

TEST(OpenInAppPath, AFailedNavigationIsLogged) {
    HeadlessShell shell;
    ASSERT_TRUE(window::build_main_window(shell.app(), true).has_value());
    shell.backend->fail("navigate", "webview gone", "main");
    window::open_in_app_path(shell.app(), "/chat");
    EXPECT_EQ(shell.log(Level::Warn), std::vector<std::string>{"navigation failed: runtime error: webview gone"});
    EXPECT_EQ(shell.operations("set_focus", "main").size(), 1u);
}

TEST(RestoreMainWindow, EachStepIsTriedEvenWhenOneFails) {
    HeadlessShell shell;
    ASSERT_TRUE(window::build_main_window(shell.app(), true).has_value());
    shell.backend->clear_operations();
    shell.backend->fail("unminimize", "nope", "main");
    shell.backend->fail("show", "nope", "main");

    window::restore_main_window(shell.app());

    std::vector<std::string> names;
    for (const auto& op : shell.backend->operations()) names.push_back(op.name);
    EXPECT_EQ(names, (std::vector<std::string>{"unminimize", "show", "set_focus"}));
    EXPECT_EQ(shell.log_count(), 0u);
}

struct ExternalCase {
    std::string url;
    std::vector<std::string> opened;
    std::vector<std::string> warned;
};

class OpenExternalUrl : public testing::TestWithParam<ExternalCase> {};

TEST_P(OpenExternalUrl, HandsOnlyFourSchemesToTheSystem) {
    const auto& c = GetParam();
    HeadlessShell shell;
    auto url = support::url::parse(c.url);
    ASSERT_TRUE(url.has_value());
    window::open_external_url(shell.app(), *url);
    EXPECT_EQ(shell.opener->opened(), c.opened);
    EXPECT_EQ(shell.log(Level::Warn), c.warned);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, OpenExternalUrl,
    testing::Values(ExternalCase{"https://example.com/a?b#c", {"https://example.com/a?b#c"}, {}},
                    ExternalCase{"HTTP://Example.com", {"http://example.com/"}, {}},
                    ExternalCase{"mailto:a@example.com?subject=x", {"mailto:a@example.com?subject=x"}, {}},
                    ExternalCase{"tel:+15551234", {"tel:+15551234"}, {}},
                    ExternalCase{"file:///etc/passwd", {}, {"refused to open external url with scheme file"}},
                    ExternalCase{"javascript:alert(1)", {}, {"refused to open external url with scheme javascript"}},
                    ExternalCase{"ftp://example.com/", {}, {"refused to open external url with scheme ftp"}}),
    param_names::by<&ExternalCase::url>);

TEST(OpenExternalUrl, AnOpenerFailureIsLogged) {
    HeadlessShell shell;
    shell.opener->fail_with("no handler for https");
    window::open_external_url(shell.app(), *support::url::parse("https://example.com/"));
    EXPECT_EQ(shell.log(Level::Warn), std::vector<std::string>{"could not open external url: no handler for https"});
}

}  // namespace
