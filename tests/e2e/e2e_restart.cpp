// restart() ends the loop and starts the program again with the app's
// command line: the first run never comes back, the second one passes.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "framework/app.hpp"
#include "framework/window.hpp"
#include "harness/e2e.hpp"

namespace {

// Runs the test binary twice. The first run builds an app whose arguments are this program and
// kRelaunched. When the page calls ready, the handler resolves the call and calls restart(). The
// relaunched process gets exactly that one argument, prints "started again" and returns 0 without
// running any tests. The FAIL after run() is reached only if restart handed control back instead
// of starting the program again.
constexpr const char* kRelaunched = "--e2e-relaunched";
// Set from argv[0] in main before any test runs, and used as the command to start again.
std::string program;

constexpr const char* kPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>restart</title><script src="/main.js"></script></head>
<body></body></html>)";

constexpr const char* kScript = R"JS(__IPC__.invoke("ready", {});)JS";

TEST(E2eRestart, RestartStartsTheProgramAgain) {
    e2e::Watchdog watchdog(e2e::kTimeLimit);
    auto log = e2e::LogCapture::install();
    auto backend = e2e::gtk_backend();
    ASSERT_TRUE(backend);
    bool exit_seen = false;
    auto context =
        e2e::make_context({.files = {{"/index.html", kPage}, {"/main.js", kScript}}, .local_commands = {"ready"}});
    auto app = framework::Builder()
                   .arguments({program, kRelaunched})
                   .invoke_handler([](const framework::AppHandle& handle, framework::Invoke& call) {
                       // Every command is treated as ready: answer it, then restart.
                       call.resolver.resolve(nullptr);
                       handle.restart();
                       return true;
                   })
                   .setup([](const framework::AppHandle& handle) -> support::Result<void> {
                       auto built = framework::WindowBuilder(handle, e2e::main_window()).build();
                       if (!built) return std::unexpected(built.error());
                       return {};
                   })
                   .build(std::move(context), backend);
    ASSERT_TRUE(app) << app.error().message;
    app->run([&](const framework::AppHandle&, framework::RunEvent& event) {
        if (event.kind == framework::RunEvent::Kind::Exit) exit_seen = true;
    });
    EXPECT_TRUE(exit_seen);
    FAIL() << "the program was not started again";
}

}  // namespace

int main(int argc, char** argv) {
    // Only the relaunched process has exactly one argument equal to kRelaunched. A normal gtest
    // run falls through.
    if (argc == 2 && std::strcmp(argv[1], kRelaunched) == 0) {
        std::puts("started again");
        return 0;
    }
    program = argv[0];
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
