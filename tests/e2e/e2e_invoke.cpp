// A local page invokes a granted and a refused command and sees the right
// answers; the refused one never reaches the handler.

#include <gtest/gtest.h>

#include "framework/app.hpp"
#include "framework/invoke.hpp"
#include "framework/window.hpp"
#include "harness/e2e.hpp"

namespace {

constexpr const char* kPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>invoke</title><script src="/main.js"></script></head>
<body><p>invoke</p></body></html>)";

constexpr const char* kScript = R"JS(
(async function () {
  const report = {};
  try {
    report.granted = await __IPC__.invoke("greet", { name: "Ada" });
  } catch (error) {
    report.grantedError = String(error);
  }
  try {
    report.refused = await __IPC__.invoke("secret", { value: 1 });
  } catch (error) {
    report.refusedError = String(error);
  }
  try {
    await __IPC__.invoke("greet", { nom: "no name" });
  } catch (error) {
    report.badArgument = String(error);
  }
  await __IPC__.invoke("report", report);
})();
)JS";

TEST(E2eInvoke, GrantedAndRefusedCommandsAnswerThePage) {
    e2e::Watchdog watchdog(e2e::kTimeLimit);
    auto log = e2e::LogCapture::install();
    auto backend = e2e::gtk_backend();
    ASSERT_TRUE(backend);

    std::vector<std::string> handled;
    std::string greet_url;
    framework::RequestOrigin::Kind greet_origin = framework::RequestOrigin::Kind::Remote;
    nlohmann::json report;

    auto context = e2e::make_context({.files = {{"/index.html", kPage}, {"/main.js", kScript}},
                                      .content_security_policy = "default-src 'self'",
                                      .local_commands = {"greet", "report"}});
    auto app = framework::Builder()
                   .invoke_handler([&](const framework::AppHandle& handle, framework::Invoke& call) {
                       handled.push_back(call.command());
                       if (call.command() == "greet") {
                           greet_url = call.message.url;
                           greet_origin = call.origin.kind;
                           auto name = framework::command_arg<std::string>(call, "name");
                           if (!name) {
                               call.resolver.reject(name.error().message);
                           } else {
                               call.resolver.resolve("Hello, " + *name);
                           }
                           return true;
                       }
                       if (call.command() == "report") {
                           report = call.args();
                           call.resolver.resolve(nullptr);
                           handle.exit(0);
                           return true;
                       }
                       return false;
                   })
                   .setup([](const framework::AppHandle& handle) -> support::Result<void> {
                       auto built = framework::WindowBuilder(handle, e2e::main_window()).build();
                       if (!built) return std::unexpected(built.error());
                       return {};
                   })
                   .build(std::move(context), backend);
    ASSERT_TRUE(app) << app.error().message;
    EXPECT_EQ(app->run(), 0);

    EXPECT_EQ(report.value("granted", ""), "Hello, Ada") << report.dump();
    EXPECT_FALSE(report.contains("grantedError")) << report.dump();
    EXPECT_FALSE(report.contains("refused")) << report.dump();
    EXPECT_EQ(report.value("refusedError", ""), "Command secret not allowed by ACL");
    EXPECT_EQ(report.value("badArgument", ""),
              framework::invalid_argument_text("greet", "name", "missing required key"));
    EXPECT_EQ(handled, (std::vector<std::string>{"greet", "greet", "report"}));
    EXPECT_EQ(greet_url, "app://localhost/index.html");
    EXPECT_EQ(greet_origin, framework::RequestOrigin::Kind::Local);
}

}  // namespace
