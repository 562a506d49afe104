// Initialisation scripts run before the page's own scripts, in the main
// frame only or in every frame as the window asks; the invoke global is
// the main frame's.

#include <gtest/gtest.h>

#include "framework/app.hpp"
#include "framework/window.hpp"
#include "harness/e2e.hpp"

namespace {

// main.js is in the head, so the page's first script reads the init scripts' globals before any of
// its own code or the child frame runs.
constexpr const char* kPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>frames</title><script src="/main.js"></script></head>
<body><iframe id="child" src="/frame.html"></iframe></body></html>)";

// The frame is served from the same context as the page, so the page's load handler can read the
// child window's globals.
constexpr const char* kFrame = R"(<!doctype html><html><head><meta charset="utf-8"><script src="/frame.js"></script>
</head><body>frame</body></html>)";

// A child frame posting straight to the message handler, bypassing the
// command script, must not pass for the page.
constexpr const char* kFrameScript = R"JS(
window.webkit.messageHandlers.ipc.postMessage(JSON.stringify({ cmd: "report", callback: 1, payload: { forged: true } }));
)JS";

// Records what the init scripts left, as the page's first script sees it.
constexpr const char* kScript = R"JS(
const seenByPage = { mainOnly: window.__mainOnly === true, allFrames: window.__allFrames === true,
                     order: (window.__order || []).join(",") };
window.addEventListener("load", function () {
  const child = document.getElementById("child").contentWindow;
  __IPC__.invoke("report", {
    main: seenByPage,
    frame: { mainOnly: child.__mainOnly === true, allFrames: child.__allFrames === true,
             invoke: typeof child.__IPC__ },
  });
});
)JS";

TEST(E2eInitScripts, MainFrameOnlyAndAllFramesScriptsRunBeforeThePage) {
    e2e::Watchdog watchdog(e2e::kTimeLimit);
    auto log = e2e::LogCapture::install();
    auto backend = e2e::gtk_backend();
    ASSERT_TRUE(backend);

    nlohmann::json report;
    // With "default-src 'self'" and no 'unsafe-inline', inline scripts would be blocked, so every
    // script is served as a file.
    auto context = e2e::make_context({.files = {{"/index.html", kPage}, {"/frame.html", kFrame}, {"/frame.js", kFrameScript}, {"/main.js", kScript}},
                                      .content_security_policy = "default-src 'self'",
                                      .local_commands = {"report"}});
    auto app = framework::Builder()
                   .invoke_handler([&](const framework::AppHandle& handle, framework::Invoke& call) {
                       // The arguments are kept before the command name is checked, so a forged
                       // call that got through would show up as a wrong report.
                       report = call.args();
                       call.resolver.resolve(nullptr);
                       // The app exits on the first call it accepts. If the frame's forged message
                       // passed, its payload would be the report and the expectations below would
                       // fail.
                       handle.exit(0);
                       return call.command() == "report";
                   })
                   .setup([](const framework::AppHandle& handle) -> support::Result<void> {
                       framework::WindowBuilder builder(handle, e2e::main_window());
                       // Registered first: the expected order "first,second" shows that init
                       // scripts run in the order they were added.
                       builder.initialization_script(
                           "window.__mainOnly = true; (window.__order = window.__order || []).push('first');");
                       // Only this script should reach the child frame: it must see __allFrames
                       // there but not __mainOnly.
                       builder.initialization_script_for_all_frames(
                           "window.__allFrames = true; (window.__order = window.__order || []).push('second');");
                       auto built = builder.build();
                       if (!built) return std::unexpected(built.error());
                       return {};
                   })
                   .build(std::move(context), backend);
    ASSERT_TRUE(app) << app.error().message;
    // 0 is the code the handler passed to exit.
    EXPECT_EQ(app->run(), 0);

    EXPECT_EQ(report["main"], (nlohmann::json{{"mainOnly", true}, {"allFrames", true}, {"order", "first,second"}}));
    // "undefined" for the child's __IPC__ shows that the invoke global is injected in the main
    // frame only.
    EXPECT_EQ(report["frame"], (nlohmann::json{{"mainOnly", false}, {"allFrames", true}, {"invoke", "undefined"}}));
    // The frame's direct postMessage is dropped and reported at Warn instead of reaching the
    // handler.
    EXPECT_TRUE(log->contains(support::log::Level::Warn, "framework::gtk",
                              "dropped a command message of window main: not sent by its command script"));
}

}  // namespace
