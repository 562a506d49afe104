/*
 * Checks windows on the headless backend. It covers building from context records, the default
 * icon, a first load that waits for the first show, label and backend failures, the order of
 * initialization scripts, navigation and new-window handlers, local serving, window operations as
 * the backend records them, failures off the loop thread or after a close, and window events. The
 * fixture helpers started, open_window, record and test_context set up each app.
 */
#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "fixture.hpp"
#include "framework/ipc_script.hpp"

namespace {

using namespace fwtest;
using framework::NavigationDecision;

// A plug-in whose page script shows where plug-in scripts fall among a window's initialization
// scripts.
class ScriptPlugin final : public framework::Plugin {
public:
    std::string_view name() const override { return "scripted"; }
    std::optional<std::string> page_script() const override { return "plugin();"; }
};

TEST(WindowBuilder, BuildsFromTheContextRecordOnItsLocalPage) {
    TestApp test = started(framework::Builder());
    auto window = open_window(test, "main");
    EXPECT_EQ(window.label(), "main");
    auto state = test.backend->window("main");
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->url, "app://localhost/index.html");
    // The main window's backend state carries the context's first window record unchanged.
    EXPECT_EQ(state->record, test.handle().context().window_records[0]);
    EXPECT_TRUE(test.handle().window("main").has_value());
}

TEST(WindowBuilder, EveryWindowCarriesTheDefaultWindowIcon) {
    // Pixel bytes with width 2 and height 1, that is 2 × 1 × 4 = 8 bytes. Both a given icon and no
    // icon must reach every window as they are.
    const framework::Image icon{{1, 2, 3, 255, 4, 5, 6, 0}, 2, 1};
    for (const auto& given : {std::optional<framework::Image>(icon), std::optional<framework::Image>()}) {
        auto context = test_context();
        context.default_window_icon = given;
        TestApp test = started(framework::Builder(), std::move(context));
        open_window(test, "main");
        open_window(test, "panel");
        EXPECT_EQ(test.backend->window("main")->icon, given);
        EXPECT_EQ(test.backend->window("panel")->icon, given);
    }
}

// One case: the window's initial visibility, whether it navigates before its first show, and the
// URL expected before and after showing.
struct FirstLoad {
    const char* name;
    bool visible;
    bool navigated_before_show;
    const char* url_before_show;
    const char* url_after_show;
};

class LoadWhenShown : public testing::TestWithParam<FirstLoad> {};

// A hidden window asked to wait loads its first page at its first show; a
// navigation before that replaces the first page; a visible one loads at once.
TEST_P(LoadWhenShown, TheFirstPageWaitsForTheFirstShow) {
    const auto& c = GetParam();
    TestApp test = started(framework::Builder());
    auto panel = record("panel", "panel.html");
    panel.visible = c.visible;
    // load_when_shown() defers the first page, so a hidden window sits on about:blank until shown.
    auto window = framework::WindowBuilder(test.handle(), panel).load_when_shown().build();
    ASSERT_TRUE(window.has_value());
    if (c.navigated_before_show) {
        ASSERT_TRUE(window->navigate("app://localhost/other.html").has_value());
    }
    EXPECT_EQ(test.backend->window("panel")->url, c.url_before_show);
    ASSERT_TRUE(window->show().has_value());
    // Hiding and showing again checks that a later show leaves the page as the first show set it.
    ASSERT_TRUE(window->hide().has_value());
    ASSERT_TRUE(window->show().has_value());
    EXPECT_EQ(test.backend->window("panel")->url, c.url_after_show);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, LoadWhenShown,
    testing::Values(FirstLoad{"Hidden", false, false, "about:blank", "app://localhost/panel.html"},
                    FirstLoad{"Visible", true, false, "app://localhost/panel.html", "app://localhost/panel.html"},
                    FirstLoad{"NavigatedFirst", false, true, "app://localhost/other.html",
                              "app://localhost/other.html"}),
    [](const testing::TestParamInfo<FirstLoad>& info) { return info.param.name; });

TEST(WindowBuilder, UnknownLabelAndTakenLabelFail) {
    TestApp test = started(framework::Builder());
    auto missing = framework::WindowBuilder::from_config(test.handle(), "nowhere");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message, "window not found");
    open_window(test, "main");
    // from_config still succeeds for a taken label; only build fails, so the -> on its result is
    // sound here.
    auto again = framework::WindowBuilder::from_config(test.handle(), "main")->build();
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().message, "a window labelled main already exists");
}

TEST(WindowBuilder, ABackendFailureLeavesNoWindow) {
    TestApp test = started(framework::Builder());
    // The injected failure's text comes back unchanged, no window is registered, and once failures
    // are cleared the same build succeeds.
    test.backend->fail("create_window", "no display");
    auto window = framework::WindowBuilder::from_config(test.handle(), "main")->build();
    ASSERT_FALSE(window.has_value());
    EXPECT_EQ(window.error().message, "no display");
    EXPECT_FALSE(test.handle().window("main").has_value());
    test.backend->clear_failures();
    EXPECT_TRUE(framework::WindowBuilder::from_config(test.handle(), "main")->build().has_value());
}

TEST(WindowBuilder, InitScriptsComeAfterTheCommandInterfaceAndPluginScriptsInOrder) {
    framework::Builder builder;
    builder.plugin(std::make_shared<ScriptPlugin>());
    TestApp test = started(std::move(builder));
    auto window = framework::WindowBuilder::from_config(test.handle(), "main")
                      ->initialization_script("first();")
                      .initialization_script_for_all_frames("everywhere();")
                      .build();
    ASSERT_TRUE(window.has_value());
    auto scripts = test.backend->window("main")->init_scripts;
    // The command interface script comes first and holds kPageGlobal, then the plug-in script,
    // then the builder's scripts in call order. Only the one for all frames has main_frame_only
    // false.
    ASSERT_EQ(scripts.size(), 4u);
    EXPECT_NE(scripts[0].source.find(framework::kPageGlobal), std::string::npos);
    EXPECT_TRUE(scripts[0].main_frame_only);
    EXPECT_EQ(scripts[1], (framework::InitScript{"plugin();", true}));
    EXPECT_EQ(scripts[2], (framework::InitScript{"first();", true}));
    EXPECT_EQ(scripts[3], (framework::InitScript{"everywhere();", false}));
}

TEST(WindowBuilder, ALaterHandlerReplacesAnEarlierOne) {
    TestApp test = started(framework::Builder());
    std::vector<std::string> asked;
    auto window = framework::WindowBuilder::from_config(test.handle(), "main")
                      ->on_navigation([&](const std::string& url) {
                          asked.push_back("first " + url);
                          return true;
                      })
                      .on_navigation([&](const std::string& url) {
                          asked.push_back("second " + url);
                          return url.find("blocked") == std::string::npos;
                      })
                      .build();
    ASSERT_TRUE(window.has_value());
    EXPECT_EQ(test.backend->request_navigation("main", "https://ok.test/"), NavigationDecision::Allow);
    EXPECT_EQ(test.backend->request_navigation("main", "https://ok.test/blocked"), NavigationDecision::Deny);
    EXPECT_EQ(asked, (std::vector<std::string>{"second app://localhost/index.html", "second https://ok.test/",
                                               "second https://ok.test/blocked"}));
    EXPECT_EQ(test.backend->window("main")->url, "https://ok.test/");
}

TEST(WindowBuilder, NewWindowsAreRefusedAndTheHandlerSeesTheUrl) {
    TestApp test = started(framework::Builder());
    std::vector<std::string> asked;
    ASSERT_TRUE(framework::WindowBuilder::from_config(test.handle(), "main")
                    ->on_new_window([&](const std::string& url, const framework::NewWindowFeatures&) {
                        asked.push_back(url);
                        return framework::NewWindowResponse::Deny;
                    })
                    .build());
    // The handler's Deny is returned; the panel, which has no handler, is refused as well.
    EXPECT_EQ(test.backend->request_new_window("main", "https://x.test/"), framework::NewWindowResponse::Deny);
    EXPECT_EQ(asked, std::vector<std::string>{"https://x.test/"});
    open_window(test, "panel");
    EXPECT_EQ(test.backend->request_new_window("panel", "about:blank"), framework::NewWindowResponse::Deny);
}

TEST(WindowNavigation, TheLocalHostOverHttpIsServedLocallyAfterTheHandlerAllowsIt) {
    TestApp test = started(framework::Builder());
    open_window(test, "main");
    // Both local hosts count as served locally, yet fetching the ipc host gives 403, while the app
    // host serves the page.
    EXPECT_EQ(test.backend->request_navigation("main", "http://app.localhost:8080/index.html"),
              NavigationDecision::ServeLocally);
    EXPECT_EQ(test.backend->request_navigation("main", "https://ipc.localhost/"), NavigationDecision::ServeLocally);
    auto served = test.backend->fetch("http://app.localhost:8080/index.html");
    EXPECT_EQ(served.status, 200);
    EXPECT_EQ(served.body, "<h1>index</h1>");
    EXPECT_EQ(test.backend->fetch("https://ipc.localhost/").status, 403);
}

TEST(WindowOps, AreRecordedInOrderAndChangeTheWindow) {
    TestApp test = started(framework::Builder());
    auto window = open_window(test, "panel");
    // Clearing the log leaves only what follows. The user's minimize is not listed among the
    // operations, while each is_visible query is. A navigate adds both a "navigate" and a
    // "navigation" entry.
    test.backend->clear_operations();
    test.backend->user_minimize("panel");
    ASSERT_TRUE(window.hide());
    EXPECT_EQ(window.is_visible(), false);
    // Undoes the user's minimize, so the state ends with minimized false.
    ASSERT_TRUE(window.unminimize());
    ASSERT_TRUE(window.show());
    ASSERT_TRUE(window.set_focus());
    ASSERT_TRUE(window.set_always_on_top(true));
    ASSERT_TRUE(window.navigate("https://example.test/next"));
    ASSERT_TRUE(window.eval("document.title"));
    EXPECT_EQ(window.is_visible(), true);
    EXPECT_EQ(test.backend->operation_names(),
              (std::vector<std::string>{"hide panel", "is_visible panel", "unminimize panel", "show panel",
                                        "set_focus panel", "set_always_on_top panel", "navigate panel",
                                        "navigation panel", "eval panel", "is_visible panel"}));
    auto state = test.backend->window("panel");
    EXPECT_TRUE(state->visible);
    EXPECT_TRUE(state->focused);
    EXPECT_FALSE(state->minimized);
    EXPECT_TRUE(state->always_on_top);
    EXPECT_EQ(state->url, "https://example.test/next");
    EXPECT_EQ(state->evaluated_scripts, std::vector<std::string>{"document.title"});
}

TEST(WindowOps, AnyOperationCanBeMadeToFail) {
    TestApp test = started(framework::Builder());
    auto main = open_window(test, "main");
    auto panel = open_window(test, "panel");
    ASSERT_TRUE(panel.hide());
    // The third argument limits the show failure to the panel, while the eval failure applies to
    // every window. Both messages come back prefixed with "runtime error: ".
    test.backend->fail("show", "cannot show", "panel");
    test.backend->fail("eval", "webview gone");
    EXPECT_TRUE(main.show());
    auto shown = panel.show();
    ASSERT_FALSE(shown.has_value());
    EXPECT_EQ(shown.error().message, "runtime error: cannot show");
    // A failed show leaves the panel hidden, and the last recorded operation is marked failed.
    EXPECT_FALSE(test.backend->window("panel")->visible);
    EXPECT_EQ(main.eval("x").error().message, "runtime error: webview gone");
    auto ops = test.backend->operations();
    EXPECT_TRUE(ops.back().failed);
}

TEST(WindowOps, FailOnceTheWindowIsGoneOrOffTheLoopThread) {
    TestApp test = started(framework::Builder());
    auto main = open_window(test, "main");
    open_window(test, "panel");
    support::Result<void> off_loop;
    // A call from another thread fails; the join completes it before the result is read.
    std::thread([&] { off_loop = main.show(); }).join();
    ASSERT_FALSE(off_loop.has_value());
    EXPECT_EQ(off_loop.error().message, "not on the event-loop thread");
    // A close by the user removes the window. The Window object still exists, but every operation
    // on it fails with "window not found" and is_visible returns no value.
    test.backend->user_close("main");
    EXPECT_FALSE(test.handle().window("main").has_value());
    for (const auto& result : {main.show(), main.hide(), main.navigate("https://x.test/"), main.close()}) {
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message, "window not found");
    }
    EXPECT_FALSE(main.is_visible().has_value());
}

TEST(WindowEvents, HandlersSeeCloseRequestedThenDestroyed) {
    std::vector<std::string> seen;
    framework::Builder builder;
    // One handler for all windows. A user close of the panel gives close-requested and then
    // destroyed, and nothing for main.
    builder.on_window_event([&](const framework::Window& window, const framework::WindowEvent& event) {
        seen.push_back(window.label() + (event.kind == framework::WindowEvent::Kind::CloseRequested ? " close"
                                         : event.kind == framework::WindowEvent::Kind::Destroyed  ? " destroyed"
                                                                                                  : " other"));
    });
    TestApp test = started(std::move(builder));
    open_window(test, "main");
    open_window(test, "panel");
    test.backend->user_close("panel");
    EXPECT_EQ(seen, (std::vector<std::string>{"panel close", "panel destroyed"}));
    EXPECT_FALSE(test.backend->has_window("panel"));
}

}  // namespace
