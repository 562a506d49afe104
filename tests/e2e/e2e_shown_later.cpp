// A hidden window built to load when first shown has no webview, and so no
// web process, until then: a script sent to it meanwhile has nowhere to
// run. Its first show, or a navigation before it, makes its page with its
// initialisation scripts and loads the start page, or the navigation's.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "framework/app.hpp"
#include "framework/local_pages.hpp"
#include "framework/window.hpp"
#include "harness/e2e.hpp"

namespace {

constexpr const char* kTitle = "E2E shown later";

constexpr const char* kPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>page</title><script src="/main.js"></script></head><body></body></html>)";

// What the page finds when it runs: its path, the init script's mark, and
// whether a script sent before the page existed left anything.
constexpr const char* kScript = R"JS(
window.addEventListener("load", function () {
  __IPC__.invoke("report", { path: location.pathname, init: window.__init || null, early: window.__early || null });
});
)JS";

framework::WindowRecord hidden_window() {
    framework::WindowRecord record = e2e::main_window();
    record.title = kTitle;
    record.visible = false;
    return record;
}

struct Outcome {
    nlohmann::json report;
    bool had_view_before = true;
    bool early_eval_accepted = false;
    bool visible_at_report = false;
    bool has_view_at_report = false;
};

// Builds the hidden window, looks at it, then `open`s it (show or navigate).
Outcome run_with(std::function<support::Result<void>(const framework::Window&)> open) {
    e2e::Watchdog watchdog(e2e::kTimeLimit);
    Outcome outcome;
    auto backend = e2e::gtk_backend();
    if (!backend) return outcome;
    auto context = e2e::make_context({.files = {{"/index.html", kPage}, {"/other.html", kPage}, {"/main.js", kScript}},
                                      .content_security_policy = "default-src 'self'",
                                      .local_commands = {"report"}});
    auto app = framework::Builder()
                   .invoke_handler([&](const framework::AppHandle& handle, framework::Invoke& call) {
                       outcome.report = call.args();
                       GtkWindow* window = e2e::find_window(kTitle);
                       outcome.visible_at_report = window && gtk_widget_get_visible(GTK_WIDGET(window));
                       outcome.has_view_at_report = e2e::find_web_view(window) != nullptr;
                       call.resolver.resolve(nullptr);
                       handle.exit(0);
                       return call.command() == "report";
                   })
                   .setup([&](const framework::AppHandle& handle) -> support::Result<void> {
                       framework::WindowBuilder builder(handle, hidden_window());
                       builder.initialization_script("window.__init = 'ran';");
                       builder.load_when_shown();
                       auto built = builder.build();
                       if (!built) return std::unexpected(built.error());
                       GtkWindow* window = e2e::find_window(kTitle);
                       if (window == nullptr) return support::fail("the hidden window was not made");
                       outcome.had_view_before = e2e::find_web_view(window) != nullptr;
                       outcome.early_eval_accepted = built->eval("window.__early = 'ran';").has_value();
                       return open(*built);
                   })
                   .build(std::move(context), backend);
    if (!app) {
        ADD_FAILURE() << app.error().message;
        return outcome;
    }
    EXPECT_EQ(app->run(), 0);
    return outcome;
}

TEST(E2eShownLater, TheFirstShowMakesThePageAndLoadsTheStartPage) {
    const Outcome outcome = run_with([](const framework::Window& window) { return window.show(); });
    EXPECT_FALSE(outcome.had_view_before);
    EXPECT_TRUE(outcome.early_eval_accepted);
    EXPECT_EQ(outcome.report, (nlohmann::json{{"path", "/index.html"}, {"init", "ran"}, {"early", nullptr}}));
    EXPECT_TRUE(outcome.visible_at_report);
    EXPECT_TRUE(outcome.has_view_at_report);
}

TEST(E2eShownLater, ANavigationBeforeTheFirstShowIsTheFirstPage) {
    const Outcome outcome = run_with([](const framework::Window& window) {
        return window.navigate(framework::local_page_url("other.html"));
    });
    EXPECT_FALSE(outcome.had_view_before);
    EXPECT_EQ(outcome.report, (nlohmann::json{{"path", "/other.html"}, {"init", "ran"}, {"early", nullptr}}));
    // Navigating made the page; it did not show the window.
    EXPECT_FALSE(outcome.visible_at_report);
    EXPECT_TRUE(outcome.has_view_at_report);
}

}  // namespace
