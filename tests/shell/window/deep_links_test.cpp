/*
 * Covers how kestrelvane deep links reach the main window. deep_link_to_path turns a link into an
 * in-app path only for the open host, handle_deep_links opens the paths in order and logs the rest
 * by host, and the listener takes links from a framework event's JSON array. A second start
 * restores main, or builds it again through a reachability probe when it was closed, then handles
 * each argument link exactly once, whether or not the deep-link plug-in also announced it. On a
 * first start, only a lone argument link counts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "shell/window/deep_links.hpp"
#include "support/json.hpp"
#include "shell/window/headless_shell.hpp"
#include "shell/window/main_window.hpp"
#include "testing/param_names.hpp"

namespace {

namespace window = kestrelvane::shell::window;
using shelltest::HeadlessShell;
using shelltest::kOrigin;
using shelltest::Level;

// path is what the link maps to, or nullopt when the link must not be opened.
struct LinkCase {
    std::string link;
    std::optional<std::string> path;
};

class DeepLinkToPath : public testing::TestWithParam<LinkCase> {};

// Each link must parse first, so the table tests only the mapping, not parsing.
TEST_P(DeepLinkToPath, MapsOnlyOpenLinksOfTheScheme) {
    const auto& c = GetParam();
    auto url = support::url::parse(c.link);
    ASSERT_TRUE(url.has_value()) << c.link;
    EXPECT_EQ(window::deep_link_to_path(*url), c.path);
}

// The scheme matches in any case, but the host only as lowercase open. The query is kept, even an
// empty one, while the fragment, user info and port are dropped. A path starting with two slashes
// passes through here and is refused later by the in-app checks. A link without a host, another
// scheme or a Windows program path gives nothing.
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
                    LinkCase{"C:\\Program Files\\kv.exe", std::nullopt}),
    param_names::by<&LinkCase::link>);

// Links are handled in order. The two open links navigate main to the origin plus their path,
// while the others are logged as Info lines by host, in a Some("...") or None form.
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

// Paths go through the same checks as in-app navigation: the double-slash path is refused with a
// warning and /admin is handed to the browser opener, so main navigates nowhere.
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

// The payload is the JSON text of the event. Both links navigate main, so it ends on the second.
TEST(DeepLinkListener, OpensEveryLinkOfTheEvent) {
    HeadlessShell shell;
    ASSERT_TRUE(window::build_main_window(shell.app(), true).has_value());
    auto listener = window::deep_link_listener(shell.app());
    listener({1, "deep-link://new-url", R"( ["kestrelvane://open/one", "kestrelvane://open/two?q"] )"});
    EXPECT_EQ(shell.operations("navigate", "main").size(), 2u);
    EXPECT_EQ(shell.url_of("main"), kOrigin + "/two?q");
}

// Any flaw drops the whole event before a single link is used: a bare string, a non-string
// element, an unparsable link, trailing text, an object, empty text or null. Nothing is navigated
// and nothing is logged.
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

// Emitting goes through the application's event loop, so pending tasks must run before main shows
// the new path.
TEST(DeepLinkListener, FollowsTheFrameworkEvent) {
    HeadlessShell shell;
    ASSERT_TRUE(window::build_main_window(shell.app(), true).has_value());
    shell.app().listen_any("deep-link://new-url", window::deep_link_listener(shell.app()));
    ASSERT_TRUE(shell.app().emit("deep-link://new-url", support::Json::array({"kestrelvane://open/inbox"})));
    shell.backend->run_pending();
    EXPECT_EQ(shell.url_of("main"), kOrigin + "/inbox");
}

// main is first restored with unminimize, show and set_focus, in that order; operations named
// navigation are left out of that order. The program path and the flag produce no Info line.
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

// With no arguments, only the restore runs.
TEST(OnSecondInstance, WithoutArgumentsOnlyRestores) {
    HeadlessShell shell;
    ASSERT_TRUE(window::build_main_window(shell.app(), true).has_value());
    shell.backend->clear_operations();
    window::on_second_instance(shell.app(), {}, "/");
    EXPECT_EQ(shell.operations("show", "main").size(), 1u);
    EXPECT_TRUE(shell.operations("navigate").empty());
}

// The counter is held by reference, so it must outlive every call the probe gets, including calls
// from the shell's background work.
window::ReachabilityProbe counting_probe(bool reachable, std::atomic<int>& probes) {
    return [reachable, &probes](const kestrelvane::shell::nav_policy::NavPolicy&) {
        ++probes;
        return reachable;
    };
}

// A second start as the single-instance plug-in delivers it, in one loop
// task: the deep-link plug-in announces the start's link to the listener,
// then the second-start handler runs.
void deliver_second_start(HeadlessShell& shell, const std::vector<std::string>& arguments, std::atomic<int>& probes) {
    auto deep_link = shell.app().plugin<framework::DeepLinkPlugin>();
    ASSERT_TRUE(deep_link);
    // The plug-in announces the link first, as on a real second start, so the handler that follows
    // must not open it a second time.
    deep_link->handle_arguments(arguments);
    window::on_second_instance_with_probe(shell.app(), arguments, counting_probe(true, probes));
}

// The expected outcome of one second start: paths navigated in main, paths sent to the browser,
// and the Info lines logged for ignored links.
struct OnceCase {
    std::string name;
    std::vector<std::string> arguments;
    std::vector<std::string> navigated;  // paths on the app origin
    std::vector<std::string> browsed;    // paths on the app origin
    std::vector<std::string> ignored;    // Info lines
};

// Lets gtest print a case by its name rather than by its bytes.
void PrintTo(const OnceCase& c, std::ostream* out) { *out << c.name; }

class EachLinkOfASecondStart : public testing::TestWithParam<std::tuple<OnceCase, bool>> {};

// Whether `main` stands or was closed behind the tray, each link of a second
// start is opened, sent to the browser or logged exactly once.
TEST_P(EachLinkOfASecondStart, IsHandledOnce) {
    // Each case runs with main standing and with main closed. With main gone, the probe must run
    // once to rebuild it; otherwise it never runs.
    const auto& [c, main_stands] = GetParam();
    std::atomic<int> probes{0};  // outlives the shell's blocking work
    HeadlessShell shell;
    // The listener is attached so that links the plug-in announces reach the window code, as they
    // would in the program.
    shell.app().listen_any(std::string(framework::kDeepLinkEvent), window::deep_link_listener(shell.app()));
    if (main_stands) {
        ASSERT_TRUE(window::build_main_window(shell.app(), true).has_value());
    }
    shell.backend->clear_operations();

    deliver_second_start(shell, c.arguments, probes);
    // Waits until every expected effect has happened and, without main, until main has been
    // rebuilt. run_pending then flushes what remains, so a second handling of any link would show
    // in the exact comparisons below.
    ASSERT_TRUE(shell.run_until([&] {
        return shell.operations("navigate", "main").size() >= c.navigated.size() &&
               shell.opener->opened().size() >= c.browsed.size() &&
               shell.log(Level::Info).size() >= c.ignored.size() &&
               (main_stands || shell.backend->has_window("main"));
    }));
    shell.backend->run_pending();

    std::vector<std::string> navigated;
    for (const auto& op : shell.operations("navigate", "main")) navigated.push_back(op.detail);
    std::vector<std::string> navigated_expected;
    std::vector<std::string> browsed_expected;
    for (const auto& path : c.navigated) navigated_expected.push_back(kOrigin + path);
    for (const auto& path : c.browsed) browsed_expected.push_back(kOrigin + path);
    EXPECT_EQ(navigated, navigated_expected);
    EXPECT_EQ(shell.opener->opened(), browsed_expected);
    EXPECT_EQ(shell.log(Level::Info), c.ignored);
    EXPECT_TRUE(shell.backend->window("main").has_value() && shell.backend->window("main")->visible);
    EXPECT_EQ(probes.load(), main_stands ? 0 : 1);
}

// Every case runs with and without main. BrowserOnly maps to a path the in-app checks send to the
// browser, and UnknownHost is only logged. The drive-letter program path is logged once as host
// None.
INSTANTIATE_TEST_SUITE_P(
    Starts, EachLinkOfASecondStart,
    testing::Combine(
        testing::Values(
            OnceCase{"InApp", {"/usr/bin/kestrelvane_desktop", "kestrelvane://open/chat?cid=7"}, {"/chat?cid=7"}, {}, {}},
            OnceCase{"BrowserOnly", {"/usr/bin/kestrelvane_desktop", "kestrelvane://open/billing"}, {}, {"/billing"}, {}},
            OnceCase{"UnknownHost",
                     {"/usr/bin/kestrelvane_desktop", "kestrelvane://h1/x"},
                     {},
                     {},
                     {"ignored deep link for host Some(\"h1\")"}},
            // A program path that parses as a URL (a drive letter) is handled too, once.
            OnceCase{"DriveLetterPath",
                     {"C:\\Program Files\\Kestrelvane\\kv.exe", "kestrelvane://open/x"},
                     {"/x"},
                     {},
                     {"ignored deep link for host None"}},
            // Not announced (more than one link): each opens through the handler alone.
            OnceCase{"SeveralLinks",
                     {"/usr/bin/kestrelvane_desktop", "kestrelvane://open/a", "kestrelvane://open/billing"},
                     {"/a"},
                     {"/billing"},
                     {}}),
        testing::Bool()),
    [](const testing::TestParamInfo<std::tuple<OnceCase, bool>>& info) {
        // Gives names such as InAppWithMain and InAppWithoutMain.
        return std::get<0>(info.param).name + (std::get<1>(info.param) ? "WithMain" : "WithoutMain");
    });

// Keeps only window creation and navigation on the target, to check that main is created before
// any link opens in it.
std::vector<std::string> operation_names(const HeadlessShell& shell, std::string_view target) {
    std::vector<std::string> names;
    for (const auto& op : shell.backend->operations()) {
        if (op.target == target && (op.name == "create_window" || op.name == "navigate")) names.push_back(op.name);
    }
    return names;
}

// `main` is gone (closed while the tray kept the program): a second start
// builds it again through the probe, then opens its links in it.
TEST(OnSecondInstanceWithoutMain, BuildsMainThroughTheProbeThenOpensTheLinks) {
    for (bool reachable : {true, false}) {
        SCOPED_TRACE(reachable ? "reachable" : "offline");
        HeadlessShell shell;
        std::atomic<int> probes{0};
        window::on_second_instance_with_probe(
            shell.app(), {"/usr/bin/kestrelvane_desktop", "kestrelvane://open/chat?cid=42", "kestrelvane://elsewhere/"},
            counting_probe(reachable, probes));
        ASSERT_TRUE(shell.run_until([&] { return shell.url_of("main") == kOrigin + "/chat?cid=42"; }));
        shell.backend->run_pending();

        EXPECT_EQ(probes.load(), 1);
        const auto created = shell.operations("create_window", "main");
        ASSERT_EQ(created.size(), 1u);
        EXPECT_EQ(created[0].detail, reachable ? shelltest::kOriginRoot : "app://localhost/index.html");
        EXPECT_EQ(operation_names(shell, "main"), (std::vector<std::string>{"create_window", "navigate"}));
        auto main = shell.backend->window("main");
        ASSERT_TRUE(main.has_value());
        EXPECT_TRUE(main->visible && main->focused && !main->minimized);
        EXPECT_EQ(shell.log(Level::Info), std::vector<std::string>{"ignored deep link for host Some(\"elsewhere\")"});
        EXPECT_TRUE(shell.log(Level::Error, "kestrelvane_desktop_lib").empty());
    }
}

// A main-window task and two second starts race to build main. Each probes once, making three
// probes, yet only one window is created and both links reach it.
TEST(OnSecondInstanceWithoutMain, StartsRacingTheBuildMakeOneWindowAndLoseNoLink) {
    HeadlessShell shell;
    std::atomic<int> probes{0};
    auto app = shell.app();
    app.spawn([app, &probes] { window::main_window_task(app, counting_probe(true, probes)); });
    window::on_second_instance_with_probe(app, {"/usr/bin/kestrelvane_desktop", "kestrelvane://open/a"},
                                          counting_probe(true, probes));
    window::on_second_instance_with_probe(app, {"/usr/bin/kestrelvane_desktop", "kestrelvane://open/b"},
                                          counting_probe(true, probes));
    ASSERT_TRUE(shell.run_until([&] { return shell.operations("navigate", "main").size() >= 2 && probes == 3; }));
    shell.backend->run_pending();

    EXPECT_EQ(shell.operations("create_window", "main").size(), 1u);
    std::vector<std::string> opened;
    for (const auto& op : shell.operations("navigate", "main")) opened.push_back(op.detail);
    std::sort(opened.begin(), opened.end());  // the two starts probe side by side
    EXPECT_EQ(opened, (std::vector<std::string>{kOrigin + "/a", kOrigin + "/b"}));
    EXPECT_TRUE(shell.log(Level::Error, "kestrelvane_desktop_lib").empty());
}

// Without a main record the build fails and is logged as an error. /admin still reaches the
// browser, /chat is opened nowhere, and main stays absent.
TEST(OnSecondInstanceWithoutMain, AFailedBuildIsLoggedAndTheLinksStillGoWhereTheyCan) {
    HeadlessShell shell({.main_record = false});
    std::atomic<int> probes{0};
    window::on_second_instance_with_probe(
        shell.app(), {"/usr/bin/kestrelvane_desktop", "kestrelvane://open/admin", "kestrelvane://open/chat"},
        counting_probe(true, probes));
    ASSERT_TRUE(shell.run_until([&] { return !shell.opener->opened().empty(); }));
    EXPECT_EQ(shell.log(Level::Error, "kestrelvane_desktop_lib"),
              std::vector<std::string>{"could not create the main window: window not found"});
    EXPECT_EQ(shell.opener->opened(), std::vector<std::string>{kOrigin + "/admin"});
    EXPECT_FALSE(shell.backend->has_window("main"));
}

// A first start takes a link only when it is the single argument after the program path and parses
// as a kestrelvane link. An extra argument, another scheme, no argument or unparsable text gives
// none.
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
        // The returned link is compared by its href() text, so it must come back as given.
        EXPECT_EQ(link ? std::optional<std::string>(std::string(link->href())) : std::nullopt, c.link);
    }
}

}  // namespace
