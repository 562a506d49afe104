// A navigation asked for right after a window is built, while its first
// page is still starting, waits until that page has committed and then
// replaces it: the window ends on the navigation's page, never blank.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/app.hpp"
#include "framework/local_pages.hpp"
#include "framework/window.hpp"
#include "harness/e2e.hpp"

namespace {

constexpr const char* kPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>page</title><script src="/main.js"></script></head><body></body></html>)";

constexpr const char* kScript = R"JS(
__IPC__.invoke("report", { path: location.pathname });
)JS";

// Records the page URI at each commit and ignores other load stages; a null URI is stored as an
// empty string.
void record_commit(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_COMMITTED) return;
    const char* uri = webkit_web_view_get_uri(view);
    static_cast<std::vector<std::string>*>(data)->push_back(uri ? uri : "");
}

TEST(E2eFirstPage, ANavigationRightAfterTheBuildFollowsTheFirstPage) {
    e2e::Watchdog watchdog(e2e::kTimeLimit);
    auto backend = e2e::gtk_backend();
    ASSERT_TRUE(backend);
    std::vector<std::string> committed;
    auto context = e2e::make_context({.files = {{"/index.html", kPage}, {"/other.html", kPage}, {"/main.js", kScript}},
                                      .content_security_policy = "default-src 'self'",
                                      .local_commands = {"report"}});
    auto app = framework::Builder()
                   .invoke_handler([&](const framework::AppHandle& handle, framework::Invoke& call) {
                       // Both pages load main.js and report their path. Only the report from
                       // /other.html ends the run; the one from /index.html is just resolved.
                       if (call.args().value("path", "") == "/other.html") handle.exit(0);
                       call.resolver.resolve(nullptr);
                       return call.command() == "report";
                   })
                   .setup([&](const framework::AppHandle& handle) -> support::Result<void> {
                       auto built = framework::WindowBuilder(handle, e2e::main_window()).build();
                       if (!built) return std::unexpected(built.error());
                       // The handler is connected right after the build, before the loop runs, so
                       // the first page's commit is captured as well.
                       WebKitWebView* view = e2e::find_web_view(e2e::find_window("E2E main"));
                       if (view == nullptr) return support::fail("no webview");
                       g_signal_connect(view, "load-changed", G_CALLBACK(&record_commit), &committed);
                       // The navigation is requested while the first page is still starting, and
                       // its result becomes setup's result.
                       return built->navigate(framework::local_page_url("other.html"));
                   })
                   .build(std::move(context), backend);
    ASSERT_TRUE(app) << app.error().message;
    EXPECT_EQ(app->run(), 0);
    // index.html must commit before other.html; a single other.html entry would mean the first
    // page was never committed.
    EXPECT_EQ(committed, (std::vector<std::string>{framework::local_page_url("index.html"),
                                                   framework::local_page_url("other.html")}));
}

}  // namespace
