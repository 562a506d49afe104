/*
 * Tests the application lifecycle: plug-ins are initialised in registration order and the build
 * stops at the first plug-in error, setup runs once the loop starts and before the Ready event,
 * and exits and restarts are reported through the run-event callback. Most tests build a TestApp
 * and drive its loop with run_pending or run_until, so setup, events and posted tasks happen only
 * when the test pumps them. ExitTest's recorder turns run events into strings and can veto an
 * exit, and the tests compare those strings against an expected order. The last tests check that
 * work posted or spawned from other threads comes back to the loop thread, in order for each
 * thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <ostream>
#include <set>
#include <thread>

#include "fixture.hpp"
#include "framework/async_runtime.hpp"

namespace {

using namespace fwtest;

// Plug-in that appends its name to a shared vector on initialize, followed by ":" and its settings
// dumped as JSON when the settings are not null. With fail set it records itself first and then
// returns the error "broken".
class OrderPlugin final : public framework::Plugin {
public:
    OrderPlugin(std::string name, std::vector<std::string>& order, bool fail = false)
        : name_(std::move(name)), order_(order), fail_(fail) {}
    std::string_view name() const override { return name_; }
    support::Result<void> initialize(const framework::AppHandle&, const nlohmann::json& settings) override {
        order_.push_back(name_ + (settings.is_null() ? "" : ":" + settings.dump()));
        if (fail_) return support::fail("broken");
        return {};
    }

private:
    std::string name_;
    // Held by reference, so the vector must outlive the plug-in; each test declares it before the
    // builder.
    std::vector<std::string>& order_;
    bool fail_;
};

TEST(Builder, InitialisesPluginsInRegistrationOrderWithTheirSettings) {
    std::vector<std::string> order;
    auto context = test_context();
    // Only "second" gets settings: it is recorded as second:{"k":1}, while the plug-ins with null
    // settings are recorded by name alone.
    context.plugin_settings["second"] = {{"k", 1}};
    framework::Builder builder;
    builder.plugin(std::make_shared<OrderPlugin>("first", order))
        .plugin(std::make_shared<OrderPlugin>("second", order))
        .plugin(std::make_shared<OrderPlugin>("third", order));
    TestApp test = build(std::move(builder), std::move(context));
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second:{\"k\":1}", "third"}));
    EXPECT_NE(test.handle().plugin("second"), nullptr);
    // Three OrderPlugins are registered and the typed lookup returns "first", the earliest
    // registered plug-in of that type.
    EXPECT_EQ(test.handle().plugin<OrderPlugin>()->name(), "first");
}

TEST(Builder, AFailingPluginFailsTheBuildAndStopsLaterOnes) {
    std::vector<std::string> order;
    framework::Builder builder;
    builder.plugin(std::make_shared<OrderPlugin>("first", order))
        .plugin(std::make_shared<OrderPlugin>("bad", order, true))
        .plugin(std::make_shared<OrderPlugin>("never", order));
    auto backend = std::make_shared<framework::headless::HeadlessBackend>();
    // Built by hand rather than through build, so the failed Result can be inspected.
    auto app = builder.arguments({"x"}).build(test_context(), backend);
    ASSERT_FALSE(app.has_value());
    EXPECT_EQ(app.error().message, "plug-in bad failed to initialise: broken");
    // "never" is missing because initialisation stops at the first failure. The message names the
    // failing plug-in and carries its error text.
    EXPECT_EQ(order, (std::vector<std::string>{"first", "bad"}));
}

TEST(Builder, MustBeBuiltOnTheLoopThread) {
    auto backend = std::make_shared<framework::headless::HeadlessBackend>();
    support::Result<framework::App> app = support::fail("not run");
    // The thread is joined at once, so build runs off the loop thread. The Result starts as a
    // failure with a different message, so the expected text can only come from build.
    std::thread([&] { app = framework::Builder().arguments({"x"}).build(test_context(), backend); }).join();
    ASSERT_FALSE(app.has_value());
    EXPECT_EQ(app.error().message, "the app must be built on the event-loop thread");
}

TEST(Setup, RunsOnceWhenTheLoopIsReadyThenReady) {
    std::vector<std::string> seen;
    framework::Builder builder;
    builder.setup([&](const framework::AppHandle& app) -> support::Result<void> {
        EXPECT_TRUE(app.on_loop_thread());
        EXPECT_TRUE(app.window_labels().empty());
        seen.push_back("setup");
        return {};
    });
    TestApp test = build(std::move(builder));
    // Building alone does not run setup; it waits for start and the loop.
    EXPECT_TRUE(seen.empty());
    test.app.start([&](const framework::AppHandle&, framework::RunEvent& event) {
        if (event.kind == framework::RunEvent::Kind::Ready) seen.push_back("ready");
    });
    test.backend->run_pending();
    test.backend->run_pending();
    // After two pumps both have happened, with setup before Ready.
    EXPECT_EQ(seen, (std::vector<std::string>{"setup", "ready"}));
}

TEST(SetupDeathTest, AnErrorStopsTheProcessWithStatus101) {
    // The threadsafe style re-runs the test binary up to this statement instead of forking a
    // process that may already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A setup error makes run end the process with status 101 and writes the error text to
    // standard error, which is where the pattern is matched.
    EXPECT_EXIT(
        {
            framework::Builder builder;
            builder.setup([](const framework::AppHandle&) -> support::Result<void> {
                return support::fail("menu went wrong");
            });
            TestApp test = build(std::move(builder));
            test.app.run();
        },
        testing::ExitedWithCode(101), "menu went wrong");
}

// Records Ready, ExitRequested with its code (or "none" when there is no code) and Exit with its
// code (or -1). When prevent is set, it vetoes every exit request.
struct ExitTest : testing::Test {
    std::vector<std::string> events;
    bool prevent = false;

    framework::RunEventHandler recorder() {
        return [this](const framework::AppHandle&, framework::RunEvent& event) {
            switch (event.kind) {
                case framework::RunEvent::Kind::Ready: events.push_back("ready"); break;
                case framework::RunEvent::Kind::ExitRequested:
                    // Closing the last window asks to exit with no code, giving
                    // "exit_requested:none"; exit(n) gives "exit_requested:n".
                    events.push_back("exit_requested:" + (event.exit_code ? std::to_string(*event.exit_code) : "none"));
                    if (prevent) event.prevent_exit();
                    break;
                case framework::RunEvent::Kind::Exit:
                    events.push_back("exit:" + std::to_string(event.exit_code.value_or(-1)));
                    break;
            }
        };
    }
};

TEST_F(ExitTest, TheLoopEndsWhenTheLastWindowIsDestroyed) {
    TestApp test = build(framework::Builder());
    test.app.start(recorder());
    test.backend->run_pending();
    open_window(test, "main");
    open_window(test, "panel");
    test.backend->user_close("main");
    // One window is still open, so closing "main" does not end the loop.
    EXPECT_FALSE(test.backend->quit_requested());
    EXPECT_EQ(test.handle().window_labels(), std::vector<std::string>{"panel"});
    // Closing through the handle counts like a user close: once the last window is gone, the loop
    // quits with code 0.
    ASSERT_TRUE(test.handle().window("panel")->close().has_value());
    EXPECT_TRUE(test.backend->quit_requested());
    EXPECT_EQ(test.app.exit_code(), 0);
    EXPECT_EQ(events, (std::vector<std::string>{"ready", "exit_requested:none", "exit:0"}));
}

TEST_F(ExitTest, TheRunEventCallbackCanKeepTheLoopRunning) {
    prevent = true;
    TestApp test = build(framework::Builder());
    test.app.start(recorder());
    test.backend->run_pending();
    open_window(test, "main");
    test.backend->user_close("main");
    EXPECT_FALSE(test.backend->quit_requested());
    // With the veto, closing the only window neither quits nor sets an exit code.
    EXPECT_FALSE(test.app.exit_code().has_value());
}

TEST_F(ExitTest, ExitWithACodeFromAnyThreadEndsRunWithThatStatus) {
    TestApp test = build(framework::Builder());
    open_window(test, "main");
    auto record = recorder();
    int code = test.app.run([&](const framework::AppHandle& app, framework::RunEvent& event) {
        record(app, event);
        // The exit comes from a worker thread; run still returns its code, and both run events
        // carry 7.
        if (event.kind == framework::RunEvent::Kind::Ready) app.spawn([app] { app.exit(7); });
    });
    EXPECT_EQ(code, 7);
    EXPECT_EQ(events, (std::vector<std::string>{"ready", "exit_requested:7", "exit:7"}));
    // Once run has returned, post refuses new tasks and returns false.
    EXPECT_FALSE(test.handle().post([] {}));
}

// However the end comes, the windows still open report their destruction
// before the loop stops, so the window-event handlers' last work (a flush of
// queued spans, say) is done on every road.
struct Ending {
    // Used as the test-name suffix and by PrintTo.
    const char* name;
    // Ends the app in the way this case tests.
    std::function<void(TestApp&)> end;
};

// GoogleTest calls this to print the parameter in failure messages.
void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.name; }

struct EndingTest : ExitTest, testing::WithParamInterface<Ending> {};

TEST_P(EndingTest, DestroysTheOpenWindowsBeforeTheLoopEnds) {
    framework::Builder builder;
    // Destroyed events go into the same vector as run events, so their place between ExitRequested
    // and Exit is checked.
    builder.on_window_event([this](const framework::Window& window, const framework::WindowEvent& event) {
        if (event.kind == framework::WindowEvent::Kind::Destroyed) events.push_back("destroyed:" + window.label());
    });
    TestApp test = build(std::move(builder));
    test.app.start(recorder());
    test.backend->run_pending();
    open_window(test, "main");
    open_window(test, "panel");

    GetParam().end(test);
    // A further pump lets the ending run on the loop.
    test.backend->run_pending();

    EXPECT_TRUE(test.backend->quit_requested());
    EXPECT_EQ(test.app.exit_code(), 0);
    EXPECT_FALSE(test.app.restart_requested());
    // Both endings report code 0. Windows are destroyed in the order they were opened, after the
    // exit is requested and before Exit.
    EXPECT_EQ(events, (std::vector<std::string>{"ready", "exit_requested:0", "destroyed:main", "destroyed:panel",
                                                "exit:0"}));
    EXPECT_FALSE(test.backend->has_window("main"));
    EXPECT_FALSE(test.backend->has_window("panel"));
}

// The name generator gives each case its Ending name, for example
// EndingTest.DestroysTheOpenWindowsBeforeTheLoopEnds/SessionEnd.
INSTANTIATE_TEST_SUITE_P(
    Endings, EndingTest,
    testing::Values(Ending{"ExitZero", [](TestApp& test) { test.handle().exit(0); }},
                    Ending{"SessionEnd", [](TestApp& test) { test.backend->end_session(); }}),
    [](const testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

// Records "plugin-ending" when told the app is ending, so the tests can see when plug-ins are
// told.
class EndingPlugin final : public framework::Plugin {
public:
    explicit EndingPlugin(std::vector<std::string>& events) : events_(events) {}
    std::string_view name() const override { return "ending"; }
    void ending() override { events_.push_back("plugin-ending"); }

private:
    std::vector<std::string>& events_;
};

// An exit asked for on the running loop is decided before the call returns:
// the plug-ins take no more work from outside while the caller goes on (a
// flush, say). The windows go once the loop is back.
TEST_F(ExitTest, OnTheLoopAnExitIsDecidedBeforeItReturns) {
    // The same scenario runs with and without the veto; SCOPED_TRACE labels any failure with the
    // case.
    for (bool prevented : {false, true}) {
        SCOPED_TRACE(prevented ? "prevented" : "not prevented");
        // The fixture lives across both iterations and the plug-in writes to this same vector, so
        // it must be emptied first.
        events.clear();
        prevent = prevented;
        framework::Builder builder;
        builder.plugin(std::make_shared<EndingPlugin>(events));
        TestApp test = build(std::move(builder));
        test.app.start(recorder());
        test.backend->run_pending();
        open_window(test, "main");

        test.handle().exit(3);
        if (prevented) {
            EXPECT_EQ(events, (std::vector<std::string>{"ready", "exit_requested:3"}));
            EXPECT_FALSE(test.app.exit_code().has_value());
        } else {
            // Without the veto, the plug-ins are told and the code is set before exit returns. The
            // window and the quit request wait for the loop.
            EXPECT_EQ(events, (std::vector<std::string>{"ready", "exit_requested:3", "plugin-ending"}));
            EXPECT_EQ(test.app.exit_code(), 3);
            EXPECT_TRUE(test.backend->has_window("main"));
            EXPECT_FALSE(test.backend->quit_requested());
        }
        test.backend->run_pending();
        // After one pump the loop quits only if the exit went through, and the window survives
        // only if it was vetoed.
        EXPECT_EQ(test.backend->quit_requested(), !prevented);
        EXPECT_EQ(test.backend->has_window("main"), prevented);
        if (!prevented) {
            EXPECT_EQ(events, (std::vector<std::string>{"ready", "exit_requested:3", "plugin-ending", "exit:3"}));
        }
    }
}

// An exit asked for while one is being decided waits for that decision, and
// the first end decided is the one that counts.
TEST_F(ExitTest, AnExitAskedForWhileOneIsDecidedComesAfterIt) {
    TestApp test = build(framework::Builder());
    auto record = recorder();
    test.app.start([&](const framework::AppHandle& app, framework::RunEvent& event) {
        record(app, event);
        // Asks for exit(2) while exit(1) is being decided.
        if (event.kind == framework::RunEvent::Kind::ExitRequested && event.exit_code == 1) app.exit(2);
    });
    test.backend->run_pending();
    test.handle().exit(1);
    test.backend->run_pending();
    EXPECT_TRUE(test.backend->quit_requested());
    EXPECT_EQ(test.app.exit_code(), 1);
    // Only the first exit is reported: there is no "exit_requested:2", and the code stays 1.
    EXPECT_EQ(events, (std::vector<std::string>{"ready", "exit_requested:1", "exit:1"}));
}

TEST_F(ExitTest, RestartEndsTheLoopAndStartsTheProgramAgain) {
    TestApp test = build(framework::Builder());
    // Asked before run: run then returns 0, and the backend's last operation is a relaunch of the
    // program path.
    test.handle().restart();
    EXPECT_EQ(test.app.run(recorder()), 0);
    EXPECT_TRUE(test.app.restart_requested());
    auto ops = test.backend->operations();
    ASSERT_FALSE(ops.empty());
    EXPECT_EQ(ops.back().name, "relaunch");
    EXPECT_EQ(ops.back().detail, "/usr/bin/test-app");
}

TEST(Post, TasksFromWorkerThreadsAllRunOnTheLoopThread) {
    TestApp test = build(framework::Builder());
    // Six threads posting 200 tasks each gives 1200 tasks.
    constexpr int kThreads = 6;
    constexpr int kTasks = 200;
    std::atomic<int> ran{0};
    std::atomic<int> off_loop{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, handle = test.handle()] {
            for (int i = 0; i < kTasks; ++i) {
                EXPECT_TRUE(handle.post([&, handle] {
                    if (!handle.on_loop_thread()) off_loop++;
                    ran++;
                }));
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // Pumps the loop until all 1200 tasks have run, for at most 5 seconds.
    EXPECT_TRUE(test.backend->run_until([&] { return ran == kThreads * kTasks; }, 5s));
    EXPECT_EQ(off_loop.load(), 0);
}

TEST(Post, KeepsTheOrderOfOneThread) {
    TestApp test = build(framework::Builder());
    std::vector<int> order;
    std::thread([&, handle = test.handle()] {
        // Fifty posts from one thread must run in the order they were posted, so the recorded
        // values come out sorted.
        for (int i = 0; i < 50; ++i) handle.post([&order, i] { order.push_back(i); });
    }).join();
    test.backend->run_pending();
    ASSERT_EQ(order.size(), 50u);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
}

TEST(Spawn, RunsOnAWorkerAndCanPostBack) {
    TestApp test = build(framework::Builder());
    std::atomic<bool> on_worker{false};
    bool back_on_loop = false;
    test.handle().spawn([&, handle = test.handle()] {
        // Spawned work runs off the loop thread and posts its result back to the loop.
        on_worker = !handle.on_loop_thread();
        handle.post([&, handle] { back_on_loop = handle.on_loop_thread(); });
    });
    EXPECT_TRUE(test.backend->run_until([&] { return back_on_loop; }, 5s));
    EXPECT_TRUE(on_worker.load());
}

TEST(AsyncRuntime, StartsWorkersOnFirstUseAndDropsTasksAfterShutdown) {
    // Two workers. started() stays false until the first spawn.
    framework::AsyncRuntime runtime(2);
    EXPECT_FALSE(runtime.started());
    std::mutex mutex;
    std::condition_variable all_done;
    std::set<std::thread::id> threads;
    int done = 0;
    for (int i = 0; i < 20; ++i) {
        runtime.spawn([&] {
            std::lock_guard lock(mutex);
            threads.insert(std::this_thread::get_id());
            // The count is raised under the mutex; the twentieth task wakes the waiting test.
            if (++done == 20) all_done.notify_all();
        });
    }
    EXPECT_TRUE(runtime.started());
    {
        std::unique_lock lock(mutex);
        // The predicate covers a notification sent before the wait began.
        ASSERT_TRUE(all_done.wait_for(lock, 5s, [&] { return done == 20; }));
        EXPECT_FALSE(threads.contains(std::this_thread::get_id()));
        // None of the tasks ran on the test thread, and at most two threads were used.
        EXPECT_LE(threads.size(), 2u);
    }
    runtime.shutdown();
    bool ran_after = false;
    // After shutdown, spawn does not run the task.
    runtime.spawn([&] { ran_after = true; });
    EXPECT_FALSE(ran_after);
}

}  // namespace
