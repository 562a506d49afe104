/*
 * Tests of the event system on an app started on the headless backend with two windows open.
 * App-side listeners are registered through the handle, and page listeners are added by sending
 * plugin:event commands as if from a window. Events are emitted from the app, from a worker thread
 * and from a page. Each test reads the outcome from the backend's recorded per-window events and
 * operations, and where delivery is queued it drives the loop with run_pending or run_until before
 * checking.
 */
#include <gtest/gtest.h>

#include <thread>

#include "fixture.hpp"

namespace {

using namespace fwtest;
using framework::headless::PageCall;

// Each test gets a fresh app from started(), so the ready step has run before "main" and "panel"
// are opened; page() and the backend's window lookups depend on both labels existing.
struct EventsTest : testing::Test {
    TestApp test = started(framework::Builder());
    EventsTest() {
        open_window(test, "main");
        open_window(test, "panel");
    }

    // Sends a command as the named window's page and waits up to five seconds. A missing answer or
    // an error answer records a failure with the error text and yields null JSON, so the test
    // keeps running.
    nlohmann::json page(const std::string& window, PageCall call) {
        auto answer = test.backend->invoke(window, std::move(call)).wait(5s);
        EXPECT_TRUE(answer && answer->has_value()) << (answer && !answer->has_value() ? answer->error() : "none");
        return answer && answer->has_value() ? **answer : nlohmann::json();
    }
};

TEST_F(EventsTest, EmitReachesAppListenersOfThatNameOnly) {
    std::vector<std::string> seen;
    // Only this listener's id is kept, because only it is unlistened later; the "capture:stop"
    // listener stays and would push "wrong" if delivery crossed names.
    auto id = test.handle().listen_any("capture:start", [&](const framework::Event& e) { seen.push_back(e.payload); });
    test.handle().listen_any("capture:stop", [&](const framework::Event&) { seen.push_back("wrong"); });
    ASSERT_TRUE(test.handle().emit("capture:start", {{"id", 1}}));
    // Listeners receive the payload as serialized JSON text, so {{"id", 1}} arrives as the string
    // {"id":1}.
    EXPECT_EQ(seen, std::vector<std::string>{R"({"id":1})"});
    test.handle().unlisten(id);
    ASSERT_TRUE(test.handle().emit("capture:start", nullptr));
    // After unlisten the second emit reaches nothing, so only the entry from the first emit
    // remains.
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(EventsTest, OnTheLoopThreadOnlyListenersPresentAtEmitAreReached) {
    std::vector<std::string> seen;
    // Emitted on the loop thread before any "early" listener exists; the listener added afterwards
    // must not see it even after pending work runs.
    ASSERT_TRUE(test.handle().emit("early", nullptr));
    test.handle().listen_any("early", [&](const framework::Event&) { seen.push_back("late listener"); });
    test.backend->run_pending();
    EXPECT_TRUE(seen.empty());
}

TEST_F(EventsTest, EmitFromAWorkerIsDeliveredOnTheLoop) {
    bool on_loop = false;
    std::string payload;
    test.handle().listen_any("tick", [&](const framework::Event& e) {
        on_loop = test.handle().on_loop_thread();
        payload = e.payload;
    });
    support::Result<void> emitted = support::fail("not run");
    // The worker is joined first, so emit has returned; delivery still waits for the loop, which
    // run_until drives until the payload appears or five seconds pass.
    std::thread([&] { emitted = test.handle().emit("tick", {1, 2}); }).join();
    ASSERT_TRUE(emitted);
    EXPECT_TRUE(test.backend->run_until([&] { return !payload.empty(); }, 5s));
    // on_loop is sampled inside the listener, showing the callback ran on the loop thread and not
    // on the worker.
    EXPECT_TRUE(on_loop);
    EXPECT_EQ(payload, "[1,2]");
}

TEST_F(EventsTest, InvalidNamesAreRefused) {
    // An empty name, a space, a dot and a non-ASCII name are each refused; ASSERT stops at the
    // first one accepted and prints it.
    for (const char* name : {"", "has space", "bad.dot", "é"}) {
        auto result = test.handle().emit(name, nullptr);
        ASSERT_FALSE(result.has_value()) << name;
    }
    // Colons, hyphens and slashes are accepted, as in this URL-like name.
    EXPECT_TRUE(test.handle().emit("deep-link://new-url", nlohmann::json::array()));
}

TEST_F(EventsTest, PagesListenAndReceiveEventsUntilTheyUnlisten) {
    // The listen answer is the event id the framework assigned; handler 9 is the page's own number
    // and is echoed back with each delivered event.
    auto event_id = page("panel", {"plugin:event|listen", {{"event", "capture:panel:show"}, {"handler", 9}}});
    ASSERT_TRUE(event_id.is_number_unsigned());
    ASSERT_TRUE(test.handle().emit("capture:panel:show", {{"from", "tray"}}));
    auto events = test.backend->window("panel")->events;
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].handler_id, 9u);
    EXPECT_EQ(events[0].event_id, event_id.get<framework::EventId>());
    EXPECT_EQ(events[0].name, "capture:panel:show");
    EXPECT_EQ(events[0].payload, R"({"from":"tray"})");
    // Delivery is per window: "main" never listened, so its record stays empty.
    EXPECT_TRUE(test.backend->window("main")->events.empty());

    page("panel", {"plugin:event|unlisten", {{"event", "capture:panel:show"}, {"eventId", event_id}}});
    ASSERT_TRUE(test.handle().emit("capture:panel:show", nullptr));
    // Still one: the emit after unlisten adds nothing to panel's record.
    EXPECT_EQ(test.backend->window("panel")->events.size(), 1u);
}

TEST_F(EventsTest, APageCannotRemoveAnotherWebviewsListener) {
    auto event_id = page("panel", {"plugin:event|listen", {{"event", "x"}, {"handler", 1}}});
    // main sends unlisten with panel's event id; the listener belongs to panel's webview, so it
    // survives and the next emit still reaches panel.
    page("main", {"plugin:event|unlisten", {{"event", "x"}, {"eventId", event_id}}});
    ASSERT_TRUE(test.handle().emit("x", 5));
    EXPECT_EQ(test.backend->window("panel")->events.size(), 1u);
}

TEST_F(EventsTest, APageEmitReachesAppListenersAndOtherPages) {
    std::vector<std::string> seen;
    test.handle().listen_any("capture:stop", [&](const framework::Event& e) { seen.push_back(e.payload); });
    page("main", {"plugin:event|listen", {{"event", "capture:stop"}, {"handler", 3}}});
    // The emit comes from panel's page, and both the app listener and main's page listener receive
    // the serialized payload.
    page("panel", {"plugin:event|emit", {{"event", "capture:stop"}, {"payload", {{"why", "user"}}}}});
    EXPECT_EQ(seen, std::vector<std::string>{R"({"why":"user"})"});
    EXPECT_EQ(test.backend->window("main")->events.size(), 1u);
}

TEST_F(EventsTest, BadListenArgumentsAnswerTheArgumentError) {
    // The listen call lacks "handler", so argument decoding fails with an error naming the key and
    // the command.
    auto answer = test.backend->invoke("main", {"plugin:event|listen", {{"event", "x"}}}).wait(5s);
    ASSERT_TRUE(answer.has_value());
    ASSERT_FALSE(answer->has_value());
    EXPECT_EQ(answer->error(), "invalid args `handler` for command `plugin:event|listen`: missing required key");
    auto bad_name = test.backend->invoke("main", {"plugin:event|listen", {{"event", "a b"}, {"handler", 1}}}).wait(5s);
    EXPECT_EQ(bad_name->error(), "invalid event name \"a b\"");
}

TEST_F(EventsTest, ListenersOfAClosedWindowAreForgotten) {
    page("panel", {"plugin:event|listen", {{"event", "x"}, {"handler", 1}}});
    // Closing as a user removes the window; clearing operations afterwards leaves only what the
    // emit causes, and an empty list shows nothing was sent to the closed panel.
    test.backend->user_close("panel");
    test.backend->clear_operations();
    ASSERT_TRUE(test.handle().emit("x", 1));
    EXPECT_TRUE(test.backend->operations().empty());
}

TEST_F(EventsTest, WindowCommandsActOnTheCallingWindow) {
    test.backend->clear_operations();
    page("panel", {"plugin:window|start_dragging"});
    page("panel", {"plugin:window|hide"});
    page("panel", {"plugin:window|show"});
    std::vector<std::string> ops;
    for (const auto& op : test.backend->operations()) {
        // Each page call is itself logged as an "invoke" operation; dropping those leaves the
        // window operations, each targeting the window that sent the command.
        if (op.name != "invoke") ops.push_back(op.name + " " + op.target);
    }
    EXPECT_EQ(ops, (std::vector<std::string>{"start_dragging panel", "hide panel", "show panel"}));

    // Makes the backend's hide fail with this message; the page receives it prefixed with "runtime
    // error: ".
    test.backend->fail("hide", "cannot hide");
    auto failed = test.backend->invoke("panel", {"plugin:window|hide"}).wait(5s);
    EXPECT_EQ(failed->error(), "runtime error: cannot hide");

    // Closing from the page removes only the calling window.
    page("panel", {"plugin:window|close"});
    EXPECT_FALSE(test.backend->has_window("panel"));
    EXPECT_TRUE(test.backend->has_window("main"));
}

}  // namespace
