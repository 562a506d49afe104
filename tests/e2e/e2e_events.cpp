// A framework event emitted on a worker thread and a script evaluated from
// the native side both reach listeners of the page; the exit status given
// to exit() ends the run.

#include <gtest/gtest.h>

#include "framework/app.hpp"
#include "framework/window.hpp"
#include "harness/e2e.hpp"

namespace {

constexpr const char* kPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>events</title><script src="/main.js"></script></head>
<body><p>events</p></body></html>)";

// Both listeners are in place before "listening" is invoked, so the native side sends only once
// the page can receive either. The page reports once both values have arrived, in either order.
constexpr const char* kScript = R"JS(
(async function () {
  const seen = { framework: null, native: null };
  function reportWhenComplete() {
    if (seen.framework !== null && seen.native !== null) __IPC__.invoke("report", seen);
  }
  await __IPC__.listen("native:ping", function (event) {
    seen.framework = event;
    reportWhenComplete();
  });
  window.addEventListener("native-eval", function (event) {
    seen.native = event.detail;
    reportWhenComplete();
  });
  await __IPC__.invoke("listening", {});
})();
)JS";

TEST(E2eEvents, FrameworkEventAndEvaluatedScriptReachThePage) {
    e2e::Watchdog watchdog(e2e::kTimeLimit);
    auto log = e2e::LogCapture::install();
    auto backend = e2e::gtk_backend();
    ASSERT_TRUE(backend);

    nlohmann::json report;
    std::vector<std::string> app_listener_payloads;
    auto context = e2e::make_context({.files = {{"/index.html", kPage}, {"/main.js", kScript}},
                                      .content_security_policy = "default-src 'self'",
                                      .local_commands = {"listening", "report", "plugin:event|listen"}});
    auto app = framework::Builder()
                   .invoke_handler([&](const framework::AppHandle& handle, framework::Invoke& call) {
                       if (call.command() == "listening") {
                           call.resolver.resolve(nullptr);
                           // Both reach the page only through the backend; the
                           // event comes from a worker thread, through the loop.
                           handle.spawn([handle] {
                               EXPECT_FALSE(handle.on_loop_thread());
                               EXPECT_TRUE(handle.emit("native:ping", {{"n", 42}, {"text", "d\u00e9j\u00e0 \"vu\""}}));
                           });
                           auto window = handle.window("main");
                           EXPECT_TRUE(window.has_value());
                           if (window) {
                               // The script dispatches a DOM event that the page's second listener
                               // stores as event.detail.
                               EXPECT_TRUE(window->eval(
                                   "window.dispatchEvent(new CustomEvent('native-eval', { detail: [1, 'two'] }));"));
                           }
                           return true;
                       }
                       if (call.command() == "report") {
                           report = call.args();
                           call.resolver.resolve(nullptr);
                           // Status 7 rather than 0 shows that the value given to exit() becomes
                           // run()'s result.
                           handle.exit(7);
                           return true;
                       }
                       return false;
                   })
                   .setup([&](const framework::AppHandle& handle) -> support::Result<void> {
                       // The native listener gets the payload as a string, which is parsed at the
                       // end. Exactly one entry shows the single emit reached it once.
                       handle.listen_any("native:ping", [&](const framework::Event& event) {
                           app_listener_payloads.push_back(event.payload);
                       });
                       auto built = framework::WindowBuilder(handle, e2e::main_window()).build();
                       if (!built) return std::unexpected(built.error());
                       return {};
                   })
                   .build(std::move(context), backend);
    ASSERT_TRUE(app) << app.error().message;
    EXPECT_EQ(app->run(), 7);

    // The page stored the whole event object: name, payload and a numeric id.
    ASSERT_TRUE(report.contains("framework")) << report.dump();
    const auto& event = report["framework"];
    EXPECT_EQ(event.value("event", ""), "native:ping");
    // The accented and quoted text must survive the trip to the page unchanged.
    EXPECT_EQ(event["payload"], (nlohmann::json{{"n", 42}, {"text", "d\u00e9j\u00e0 \"vu\""}}));
    EXPECT_TRUE(event["id"].is_number_unsigned()) << event.dump();
    EXPECT_EQ(report["native"], (nlohmann::json{1, "two"}));
    ASSERT_EQ(app_listener_payloads.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(app_listener_payloads[0])["n"], 42);
}

}  // namespace
