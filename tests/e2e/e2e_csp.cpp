// The content security policy is a real response header: an inline script
// without a matching digest is blocked, one whose digest the policy lists
// runs, and the refusal shows in the log through the page console.

#include <gtest/gtest.h>

#include "framework/app.hpp"
#include "framework/window.hpp"
#include "harness/e2e.hpp"

namespace {

constexpr const char* kAllowedInline =
    "window.allowedInlineRan = true; window.violations = [];"
    "document.addEventListener('securitypolicyviolation', function (e) { violations.push(e.violatedDirective); });";
constexpr const char* kBlockedInline = "window.blockedInlineRan = true; __IPC__.invoke('blocked_inline_ran', {});";

std::string page() {
    return std::string(R"(<!doctype html>
<html><head><meta charset="utf-8"><title>csp</title></head>
<body><p>csp</p>
<script>)") +
           kAllowedInline + "</script>\n<script>" + kBlockedInline + R"(</script>
<script src="/check.js"></script>
</body></html>)";
}

// Runs after both inline scripts had their turn, and reports once the
// policy violation has reached the page (or at once when the blocked
// script ran after all).
constexpr const char* kCheck = R"JS(
(function () {
  function report() {
    __IPC__.invoke("report", {
      allowed: window.allowedInlineRan === true,
      blocked: window.blockedInlineRan === true,
      violation: (window.violations || []).join(" "),
    });
  }
  if (window.blockedInlineRan === true || (window.violations || []).length > 0) {
    report();
    return;
  }
  document.addEventListener("securitypolicyviolation", function () { setTimeout(report, 0); });
})();
)JS";

TEST(E2eCsp, InlineScriptWithoutDigestIsBlockedByTheHeader) {
    e2e::Watchdog watchdog(e2e::kTimeLimit);
    auto log = e2e::LogCapture::install();
    auto backend = e2e::gtk_backend();
    ASSERT_TRUE(backend);

    std::vector<std::string> handled;
    nlohmann::json report;
    auto context = e2e::make_context({.files = {{"/index.html", page()}, {"/check.js", kCheck}},
                                      .digests = {{"/index.html", {e2e::csp_digest(kAllowedInline)}}},
                                      .content_security_policy = "default-src 'self'; script-src 'self'",
                                      .local_commands = {"report", "blocked_inline_ran"}});
    auto app = framework::Builder()
                   .invoke_handler([&](const framework::AppHandle& handle, framework::Invoke& call) {
                       handled.push_back(call.command());
                       call.resolver.resolve(nullptr);
                       if (call.command() == "report") {
                           report = call.args();
                           handle.exit(0);
                       }
                       return true;
                   })
                   .setup([](const framework::AppHandle& handle) -> support::Result<void> {
                       auto built = framework::WindowBuilder(handle, e2e::main_window()).build();
                       if (!built) return std::unexpected(built.error());
                       return {};
                   })
                   .build(std::move(context), backend);
    ASSERT_TRUE(app) << app.error().message;
    EXPECT_EQ(app->run(), 0);

    EXPECT_EQ(report.value("allowed", false), true) << report.dump();
    EXPECT_EQ(report.value("blocked", true), false) << report.dump();
    EXPECT_TRUE(report.value("violation", "").starts_with("script-src")) << report.dump();
    EXPECT_EQ(handled, std::vector<std::string>{"report"});
    // The page console carries the refusal into the log.
    EXPECT_TRUE(
        log->contains(support::log::Level::Error, "framework::page", "main: content security policy refused inline"));
}

}  // namespace
