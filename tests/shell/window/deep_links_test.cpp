#include <gtest/gtest.h>

#include "shell/window/deep_links.hpp"
#include "support/json.hpp"
#include "shell/window/headless_shell.hpp"
#include "shell/window/main_window.hpp"

namespace {

namespace window = kestrelvane::shell::window;
using shelltest::HeadlessShell;
using shelltest::kOrigin;
using shelltest::Level;

struct LinkCase {
    std::string link;
    std::optional<std::string> path;
};

class DeepLinkToPath : public testing::TestWithParam<LinkCase> {};

TEST_P(DeepLinkToPath, MapsOnlyOpenLinksOfTheScheme) {
    const auto& c = GetParam();
    auto url = support::url::parse(c.link);
    ASSERT_TRUE(url.has_value()) << c.link;
    EXPECT_EQ(window::deep_link_to_path(*url), c.path);
}

INSTANTIATE_TEST_SUITE_P(
    Links, DeepLinkToPath,
    testing::Values(LinkCase{"kestrelvane://open", "/"}, LinkCase{"kestrelvane://open/", "/"},
                    LinkCase{"kestrelvane://open/chat?cid=42", "/chat?cid=42"},
                    LinkCase{"kestrelvane://open/chat?cid=42#frag", "/chat?cid=42"},
                    LinkCase{"kestrelvane://open/x?", "/x?"}, LinkCase{"KESTRELVANE://open/x", "/x"},
                    LinkCase{"kestrelvane://user:pw@open:99/x", "/x"},
                    LinkCase{"kestrelvane://open//evil.test", "//evil.test"},
                    LinkCase{"kestrelvane://OPEN/x", std::nullopt}, LinkCase{"kestrelvane://other/x", std::nullopt},
                    LinkCase{"kestrelvane:/chat", std::nullopt}, LinkCase{"https://open/x", std::nullopt},
                    LinkCase{"C:\\Program Files\\kv.exe", std::nullopt}));

TEST(HandleDeepLinks, OpensEachInOrderAndLogsTheOthersByHost) {
    HeadlessShell shell;
    ASSERT_TRUE(window::build_main_window(shell.app(), true).has_value());
    std::vector<support::url::Url> urls;
    for (auto text : {"kestrelvane://open/a", "kestrelvane://OPEN/b", "kestrelvane:/c", "kestrelvane://open/d?x=1"}) {
        urls.push_back(*support::url::parse(text));
    }

    window::handle_deep_links(shell.app(), urls);

    auto navigations = shell.operations("navigate", "main");
    ASSERT_EQ(navigations.size(), 2u);
    EXPECT_EQ(navigations[0].detail, kOrigin + "/a");
    EXPECT_EQ(navigations[1].detail, kOrigin + "/d?x=1");
    EXPECT_EQ(shell.log(Level::Info), (std::vector<std::string>{"ignored deep link for host Some(\"OPEN\")",
                                                                "ignored deep link for host None"}));
}

TEST(HandleDeepLinks, RoutesPathsThroughTheInAppChecks) {
    HeadlessShell shell;
    ASSERT_TRUE(window::build_main_window(shell.app(), true).has_value());
    std::vector<support::url::Url> urls{*support::url::parse("kestrelvane://open//evil.test/x"),
                                        *support::url::parse("kestrelvane://open/admin")};
    window::handle_deep_links(shell.app(), urls);
    EXPECT_EQ(shell.log(Level::Warn), std::vector<std::string>{"refused malformed in-app path"});
    EXPECT_EQ(shell.opener->opened(), std::vector<std::string>{kOrigin + "/admin"});
    EXPECT_TRUE(shell.operations("navigate").empty());
}

TEST(DeepLinkListener, OpensEveryLinkOfTheEvent) {
    HeadlessShell shell;
    ASSERT_TRUE(window::build_main_window(shell.app(), true).has_value());
    auto listener = window::deep_link_listener(shell.app());
    listener({1, "deep-link://new-url", R"( ["kestrelvane://open/one", "kestrelvane://open/two?q"] )"});
    EXPECT_EQ(shell.operations("navigate", "main").size(), 2u);
    EXPECT_EQ(shell.url_of("main"), kOrigin + "/two?q");
}

TEST(DeepLinkListener, DropsAMalformedEventWhole) {
    for (std::string payload :
         {R"("kestrelvane://open/a")", R"(["kestrelvane://open/a", 3])", R"(["kestrelvane://open/a", "not a url"])",
          R"(["kestrelvane://open/a"] x)", R"({"url":"kestrelvane://open/a"})", "", "null"}) {
        HeadlessShell shell;
        ASSERT_TRUE(window::build_main_window(shell.app(), true).has_value());
        window::deep_link_listener(shell.app())({1, "deep-link://new-url", payload});
        EXPECT_TRUE(shell.operations("navigate").empty()) << payload;
        EXPECT_EQ(shell.log_count(), 0u) << payload;
    }
}

TEST(DeepLinkListener, FollowsTheFrameworkEvent) {
    HeadlessShell shell;
    ASSERT_TRUE(window::build_main_window(shell.app(), true).has_value());
    shell.app().listen_any("deep-link://new-url", window::deep_link_listener(shell.app()));
    ASSERT_TRUE(shell.app().emit("deep-link://new-url", support::Json::array({"kestrelvane://open/inbox"})));
    shell.backend->run_pending();
    EXPECT_EQ(shell.url_of("main"), kOrigin + "/inbox");
}

TEST(OnSecondInstance, RestoresMainAndOpensEveryArgumentLink) {
    HeadlessShell shell;
    ASSERT_TRUE(window::build_main_window(shell.app(), true).has_value());
    shell.backend->user_minimize("main");
    shell.backend->clear_operations();

    window::on_second_instance(shell.app(),
                               {"/usr/bin/kestrelvane_desktop", "--flag", "kestrelvane://open/a",
                                "kestrelvane://open/b?n=2"},
                               "/home/user");

    std::vector<std::string> names;
    for (const auto& op : shell.backend->operations()) {
        if (op.name != "navigation") names.push_back(op.name);
    }
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3),
              (std::vector<std::string>{"unminimize", "show", "set_focus"}));
    auto navigations = shell.operations("navigate", "main");
    ASSERT_EQ(navigations.size(), 2u);
    EXPECT_EQ(shell.url_of("main"), kOrigin + "/b?n=2");
    EXPECT_TRUE(shell.log(Level::Info).empty());
}

TEST(OnSecondInstance, WithoutArgumentsOnlyRestores) {
    HeadlessShell shell;
    ASSERT_TRUE(window::build_main_window(shell.app(), true).has_value());
    shell.backend->clear_operations();
    window::on_second_instance(shell.app(), {}, "/");
    EXPECT_EQ(shell.operations("show", "main").size(), 1u);
    EXPECT_TRUE(shell.operations("navigate").empty());
}

TEST(OnSecondInstance, AProgramPathThatParsesAsAUrlIsLoggedAsIgnored) {
    HeadlessShell shell;
    window::on_second_instance(shell.app(), {"C:\\Program Files\\Kestrelvane\\kv.exe", "kestrelvane://open/x"}, "C:\\");
    // No main window: nothing restored or navigated, ignored links still logged.
    EXPECT_TRUE(shell.backend->operations().empty());
    EXPECT_EQ(shell.log(Level::Info), std::vector<std::string>{"ignored deep link for host None"});
}

TEST(FirstStartDeepLink, IsTheLoneArgumentOfTheScheme) {
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::string> link;
    };
    for (const auto& c : {Case{{"/bin/kv", "kestrelvane://open/a"}, "kestrelvane://open/a"},
                          Case{{"/bin/kv"}, std::nullopt}, Case{{"/bin/kv", "https://x.test/"}, std::nullopt},
                          Case{{"/bin/kv", "kestrelvane://open/a", "x"}, std::nullopt},
                          Case{{"/bin/kv", "not a url"}, std::nullopt}}) {
        HeadlessShell shell({.arguments = c.arguments});
        auto link = window::first_start_deep_link(shell.app());
        EXPECT_EQ(link ? std::optional<std::string>(std::string(link->href())) : std::nullopt, c.link);
    }
}

}  // namespace
