// What escapes a task or a handler on the runtime is logged, and the workers
// go on.

#include "framework/async_runtime.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include "framework/headless/fake_services.hpp"
#include "support/log.hpp"

namespace {

using namespace std::chrono_literals;
using support::log::Level;

// Captures records and lets a test wait for them.
class WaitingLogger final : public support::log::Logger {
public:
    // One captured record; the defaulted equality lets tests compare whole lines.
    struct Line {
        Level level;
        std::string target;
        std::string message;
        friend bool operator==(const Line&, const Line&) = default;
    };
    // Called from worker threads, so it takes the mutex and wakes waiters after each record.
    void write(const support::log::Record& record) override {
        std::lock_guard lock(mutex_);
        lines_.push_back({record.level, std::string(record.target), std::string(record.message)});
        changed_.notify_all();
    }
    // Waits up to 5 seconds for at least count records and returns a copy. On time-out it flags
    // the test but still returns what arrived.
    std::vector<Line> wait_for(std::size_t count) {
        std::unique_lock lock(mutex_);
        EXPECT_TRUE(changed_.wait_for(lock, 5s, [&] { return lines_.size() >= count; }))
            << "only " << lines_.size() << " records";
        return lines_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Line> lines_;
};

class RuntimeExceptions : public testing::Test {
protected:
    RuntimeExceptions() { support::log::install(log); }
    // Shuts the runtime down before removing the logger, so no worker writes a record after the
    // logger is removed.
    ~RuntimeExceptions() override {
        runtime.shutdown();
        support::log::install(nullptr);
    }

    // True once a task spawned now has run.
    bool still_runs() {
        // The promise is shared so the task's copy keeps it alive. A 5-second time-out means a
        // dead worker fails the test instead of hanging it.
        auto ran = std::make_shared<std::promise<void>>();
        auto done = ran->get_future();
        runtime.spawn([ran] { ran->set_value(); });
        return done.wait_for(5s) == std::future_status::ready;
    }

    std::shared_ptr<WaitingLogger> log = std::make_shared<WaitingLogger>();
    framework::AsyncRuntime runtime{1};  // one worker: it must survive every throw
};

TEST_F(RuntimeExceptions, ATaskThatThrowsIsLoggedWithItsContext) {
    struct Case {
        std::function<void()> task;
        std::string context;
        std::string message;
    };
    // A std exception is logged with its what() text, and anything else as "an exception of
    // unknown type", each after "uncaught exception in" and the context.
    const Case cases[] = {
        {[] { throw std::runtime_error("feed unreadable"); }, "silent_update_check",
         "uncaught exception in silent_update_check: feed unreadable"},
        {[] { throw 42; }, "command retry_connect",
         "uncaught exception in command retry_connect: an exception of unknown type"},
    };
    std::size_t expected = 0;
    for (const auto& c : cases) {
        runtime.spawn(c.context, c.task);
        // Records pile up, so each case waits for one more than the case before.
        auto lines = log->wait_for(++expected);
        EXPECT_EQ(lines.back(), (WaitingLogger::Line{Level::Error, "framework::async_runtime", c.message}));
        EXPECT_TRUE(still_runs()) << c.context;
    }

    // A task spawned without a context is named "a task".
    runtime.spawn([] { throw std::logic_error("no name"); });
    EXPECT_EQ(log->wait_for(3).back().message, "uncaught exception in a task: no name");
    EXPECT_TRUE(still_runs());
}

TEST_F(RuntimeExceptions, AHandlerThatThrowsIsLoggedAndTheWorkerGoesOn) {
    // A zero delay makes the timer fire at once. The handler captures the timer so it stays alive
    // until the handler runs.
    auto timer = std::make_shared<asio::steady_timer>(runtime.executor(), 0ms);
    timer->async_wait([timer](const std::error_code&) { throw std::runtime_error("timer handler broke"); });
    asio::post(runtime.executor(), [] { throw std::out_of_range("posted handler broke"); });
    auto lines = log->wait_for(2);
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& line : lines) {
        EXPECT_EQ(line.level, Level::Error);
        EXPECT_EQ(line.target, "framework::async_runtime");
        EXPECT_TRUE(line.message.starts_with("uncaught exception in a handler of the asynchronous runtime: "))
            << line.message;
    }
    EXPECT_TRUE(still_runs());
}

TEST(AsyncRuntimeAfterShutdown, NothingRunsAndNothingHangs) {
    framework::AsyncRuntime runtime(2);
    runtime.shutdown();
    bool ran = false;
    // Neither a named spawn nor a raw post runs after shutdown, and a second shutdown returns
    // without hanging.
    runtime.spawn("late", [&] { ran = true; });
    asio::post(runtime.executor(), [&] { ran = true; });
    runtime.shutdown();
    EXPECT_FALSE(ran);
}

}  // namespace
