// A local page invokes a granted and a refused command and sees the right
// answers; the refused one never reaches the handler. Every call settles:
// one the handler drops, and messages nested deeper than the reader takes,
// which are refused before the capability check without harm to the shell.

#include <gtest/gtest.h>

#include <map>

#include "framework/app.hpp"
#include "framework/invoke.hpp"
#include "framework/window.hpp"
#include "harness/e2e.hpp"

namespace {

// Runs one app whose page calls a series of commands through the IPC bridge, stores each answer or
// error string in a report object, and sends that report last. The handler keeps the report,
// resolves it and exits the loop, so every check runs after run() returns. Only greet, forget,
// shape and report are allowed locally, so secret and nosuch are refused before any handler code
// runs, and the handled list shows this. The policy default-src 'self' blocks inline scripts,
// which is why the script is served as /main.js.
constexpr const char* kPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>invoke</title><script src="/main.js"></script></head>
<body><p>invoke</p></body></html>)";

// Every call is awaited, so the handler sees the commands one at a time in the order the handled
// list expects. String(error) turns each rejection into its message text, so the report can be
// compared with exact strings.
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
  // Every kind of answer arrives as the value it was, objects in the member
  // order they were given.
  report.shapes = {};
  for (const kind of ["null", "true", "number", "text", "jsonText", "ordered", "array", "jsonKey"]) {
    const value = await __IPC__.invoke("shape", { kind: kind });
    report.shapes[kind] = typeof value + " " + JSON.stringify(value);
  }
  try {
    await __IPC__.invoke("forget");
  } catch (error) {
    report.dropped = String(error);
  }
  // The message object is one level: a payload of 126 is the deepest read.
  // The page's own JSON writer gives up long before 150000.
  function nested(depth) {
    let value = [];
    for (let i = 1; i < depth; ++i) value = [value];
    return value;
  }
  for (const depth of [126, 127, 5000, 150000]) {
    try {
      await __IPC__.invoke("nosuch", nested(depth));
    } catch (error) {
      report["nested" + depth] = String(error);
    }
  }
  // A page that swaps the JSON functions does not change what is sent or read.
  JSON.stringify = function () {
    return '{"cmd":"nosuch","callback":99,"payload":' + "[".repeat(150000) + "]".repeat(150000) + "}";
  };
  JSON.parse = function () { return [true, "swapped"]; };
  try {
    report.swapped = await __IPC__.invoke("greet", { name: "Grace" });
  } catch (error) {
    report.swappedError = String(error);
  }
  await __IPC__.invoke("report", report);
})();
)JS";

TEST(E2eInvoke, GrantedAndRefusedCommandsAnswerThePage) {
    e2e::Watchdog watchdog(e2e::kTimeLimit);
    auto log = e2e::LogCapture::install();
    auto backend = e2e::gtk_backend();
    ASSERT_TRUE(backend);

    // Each command that reached the handler, in order of arrival. The refused secret and nosuch
    // calls must never appear here.
    std::vector<std::string> handled;
    std::string greet_url;
    // Starts as Remote so that the final Local check proves the greet branch really overwrote it.
    framework::RequestOrigin::Kind greet_origin = framework::RequestOrigin::Kind::Remote;
    nlohmann::json report;

    // secret and nosuch are not in local_commands, and that alone is why they are refused.
    auto context = e2e::make_context({.files = {{"/index.html", kPage}, {"/main.js", kScript}},
                                      .content_security_policy = "default-src 'self'",
                                      .local_commands = {"greet", "forget", "shape", "report"}});
    auto app = framework::Builder()
                   .invoke_handler([&](const framework::AppHandle& handle, framework::Invoke& call) {
                       handled.push_back(call.command());
                       if (call.command() == "greet") {
                           greet_url = call.message.url;
                           greet_origin = call.origin.kind;
                           // The third greet call sends "nom" instead of "name", so this yields an
                           // error whose message must equal invalid_argument_text("greet", "name",
                           // "missing required key").
                           auto name = framework::command_arg<std::string>(call, "name");
                           if (!name) {
                               call.resolver.reject(name.error().message);
                           } else {
                               call.resolver.resolve("Hello, " + *name);
                           }
                           return true;
                       }
                       // The resolver is left untouched, yet the page still gets the rejection
                       // "command forget ended without an answer", so a dropped call settles
                       // rather than hangs.
                       if (call.command() == "forget") return true;  // keeps no resolver
                       if (call.command() == "shape") {
                           // A missing kind gives "", and shapes.at then throws std::out_of_range.
                           // The script only ever sends the eight kinds listed here.
                           const auto kind = call.args().value("kind", "");
                           // jsonText is a string that looks like JSON and must arrive as a
                           // string, not parsed. ordered puts zeta before alpha so that any key
                           // sorting would show up.
                           const std::map<std::string, framework::InvokeValue> shapes{
                               {"null", nullptr},
                               {"true", true},
                               {"number", -42.5},
                               {"text", "caf\xc3\xa9 \xe2\x9c\x93"},
                               {"jsonText", R"({"json":"1"})"},
                               {"ordered", framework::InvokeValue{{"zeta", 1}, {"alpha", {1, "two", nullptr}}}},
                               {"array", {3, 2, 1}},
                               {"jsonKey", framework::InvokeValue{{"json", "x"}}},
                           };
                           // Unlike resolve, this keeps member insertion order, so the page sees
                           // {"zeta":1,"alpha":[...]} rather than alpha first.
                           call.resolver.resolve_ordered(shapes.at(kind));
                           return true;
                       }
                       if (call.command() == "report") {
                           report = call.args();
                           // Resolved before exit so the page's final await settles. exit(0) is
                           // what makes run() return 0.
                           call.resolver.resolve(nullptr);
                           handle.exit(0);
                           return true;
                       }
                       // Unknown commands are reported as not handled.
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
    EXPECT_EQ(report["shapes"], (nlohmann::json{{"null", "object null"},
                                                {"true", "boolean true"},
                                                {"number", "number -42.5"},
                                                {"text", "string \"caf\xc3\xa9 \xe2\x9c\x93\""},
                                                {"jsonText", R"(string "{\"json\":\"1\"}")"},
                                                {"ordered", R"(object {"zeta":1,"alpha":[1,"two",null]})"},
                                                {"array", "object [3,2,1]"},
                                                {"jsonKey", R"(object {"json":"x"})"}}))
        << report.dump();
    EXPECT_EQ(report.value("dropped", ""), "command forget ended without an answer");
    // Depth 126 plus the one-level message object is 127 levels, which the reader accepts, so the
    // call reaches the ACL check. Depth 127 makes 128 levels and is rejected as malformed first.
    EXPECT_EQ(report.value("nested126", ""), "Command nosuch not allowed by ACL");
    EXPECT_EQ(report.value("nested127", ""), "malformed command message: nesting deeper than 127 levels");
    EXPECT_EQ(report.value("nested5000", ""), "malformed command message: nesting deeper than 127 levels");
    // At depth 150000 the page's own JSON.stringify throws a RangeError, so nothing is sent.
    EXPECT_NE(report.value("nested150000", "").find("RangeError"), std::string::npos) << report.dump();
    // Still "Hello, Grace" after the page replaced JSON.stringify and JSON.parse, so the bridge
    // does not use the page's versions.
    EXPECT_EQ(report.value("swapped", ""), "Hello, Grace") << report.dump();
    // Eight shape calls, one per kind. The first two greet calls are Ada and the bad argument, and
    // the last is Grace.
    EXPECT_EQ(handled, (std::vector<std::string>{"greet", "greet", "shape", "shape", "shape", "shape", "shape", "shape",
                                                 "shape", "shape", "forget", "greet", "report"}));
    EXPECT_EQ(greet_url, "app://localhost/index.html");
    EXPECT_EQ(greet_origin, framework::RequestOrigin::Kind::Local);
}

}  // namespace
