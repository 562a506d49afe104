// A small application on the framework, run by its real event loop on the
// headless backend: build, setup, window, page commands and their answers,
// events both ways, and the exit when its last window closes.

#include <gtest/gtest.h>

#include <thread>

#include "fixture.hpp"

namespace {

using namespace fwtest;
using framework::headless::PageCall;

TEST(WholeCycle, BuildSetupWindowInvokeAnswerEventExit) {
    // The page thread captures this pointer by value and drives the backend from there.
    auto backend = std::make_shared<framework::headless::HeadlessBackend>();
    std::vector<std::string> log;  // touched on the loop thread only
    // Started by the setup callback and joined only after run returns.
    std::thread page;
    // Written only on the page thread and read after the join, so it needs no lock.
    std::vector<std::string> page_failures;

    framework::Builder builder;
    // Handles greet and slow and returns false for any other command.
    builder.invoke_handler([&](const framework::AppHandle& app, framework::Invoke& call) {
        log.push_back("invoke " + call.command());
        if (call.command() == "greet") {
            // Tell listening pages, then answer.
            (void)app.emit("greeted", call.args());
            call.resolver.resolve("hello " + call.args().value("name", std::string()));
            return true;
        }
        if (call.command() == "slow") {
            // The resolver is copied into the spawned task, which answers after the handler has
            // returned.
            app.spawn([resolver = call.resolver] { resolver.resolve("later"); });
            return true;
        }
        return false;
    });
    builder.setup([&](const framework::AppHandle& app) -> support::Result<void> {
        log.push_back("setup");
        // The page's emit of page:said with payload 5 later appends "heard 5".
        app.listen_any("page:said", [&](const framework::Event& event) { log.push_back("heard " + event.payload); });
        auto window = framework::WindowBuilder::from_config(app, "main");
        if (!window) return std::unexpected(window.error());
        if (auto built = window->build(); !built) return std::unexpected(built.error());
        // The page plays on a thread of its own and waits for answers there.
        page = std::thread([&, backend] {
            auto expect = [&](bool ok, const std::string& what) {
                if (!ok) page_failures.push_back(what);
            };
            // Listening to greeted with handler 1 is what makes the window record the greeted
            // event.
            auto listen = backend->invoke("main", PageCall("plugin:event|listen", {{"event", "greeted"}, {"handler", 1}})).wait();
            expect(listen && listen->has_value(), "listen");
            auto greet = backend->invoke("main", PageCall("greet", {{"name", "Ada"}})).wait();
            expect(greet && greet->has_value() && **greet == "hello Ada", "greet");
            auto events = backend->window("main")->events;
            expect(events.size() == 1 && events[0].name == "greeted" && events[0].payload == R"({"name":"Ada"})",
                   "greeted event");
            auto slow = backend->invoke("main", PageCall("slow")).wait();
            expect(slow && slow->has_value() && **slow == "later", "slow");
            // The fourth PageCall argument gives a foreign origin. The ACL refuses the call before
            // the handler runs, which is why the log holds "invoke greet" only once.
            auto refused = backend->invoke("main", PageCall("greet", {}, std::nullopt, "https://evil.example.test/")).wait();
            expect(refused && !refused->has_value() && refused->error() == "Command greet not allowed by ACL", "refusal");
            auto said = backend->invoke("main", PageCall("plugin:event|emit", {{"event", "page:said"}, {"payload", 5}})).wait();
            expect(said && said->has_value(), "page emit");
            // Closing the last window ends the loop.
            auto closed = backend->invoke("main", PageCall("plugin:window|close")).wait();
            expect(closed && closed->has_value(), "close");
        });
        return {};
    });

    auto app = builder.arguments({"/usr/bin/cycle"}).build(test_context(), backend);
    ASSERT_TRUE(app.has_value()) << app.error().message;
    std::vector<std::string> run_events;
    // run returns the exit code; the callback records each run event's kind by name.
    int code = app->run([&](const framework::AppHandle&, framework::RunEvent& event) {
        run_events.push_back(event.kind == framework::RunEvent::Kind::Ready           ? "ready"
                             : event.kind == framework::RunEvent::Kind::ExitRequested ? "exit-requested"
                                                                                      : "exit");
    });
    // After the join the page thread's vectors are safe to read.
    page.join();

    EXPECT_EQ(code, 0);
    EXPECT_TRUE(page_failures.empty()) << testing::PrintToString(page_failures);
    EXPECT_EQ(log, (std::vector<std::string>{"setup", "invoke greet", "invoke slow", "heard 5"}));
    EXPECT_EQ(run_events, (std::vector<std::string>{"ready", "exit-requested", "exit"}));
    // The closed window is also gone from the backend.
    EXPECT_FALSE(backend->has_window("main"));
}

}  // namespace
