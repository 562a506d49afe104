// Blocking work runs side by side on threads of its own, up to a ceiling
// beyond which it waits its turn, and ends, or is left behind, in bounded
// time when the pool shuts down. A thread counts as ended only once its
// clean-up at exit is done.

#include "framework/blocking_pool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <stop_token>
#include <vector>

#include "framework/headless/fake_services.hpp"
#include "support/log.hpp"
#include "support/stop_scope.hpp"
#include "testing/thread_ends.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A count that tasks raise and the test waits on; and a gate that holds
// tasks until opened or until their stop is requested.
class Board {
public:
    // Each call raises the count by one and wakes every waiter.
    void arrive() {
        std::lock_guard lock(mutex_);
        ++arrived_;
        changed_.notify_all();
    }
    bool wait_for_arrivals(int count, Clock::duration limit = 10s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return arrived_ >= count; });
    }
    // True when opened, false when stopped first.
    bool hold(const std::stop_token& stop) {
        std::unique_lock lock(mutex_);
        return changed_.wait(lock, stop, [&] { return open_; });
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable_any changed_;
    int arrived_ = 0;
    bool open_ = false;
};

class BlockingPoolTest : public testing::Test {
protected:
    BlockingPoolTest() { support::log::install(log); }
    ~BlockingPoolTest() override {
        // Opens the board before shutdown, so tasks still held can finish.
        board->open();
        pool.shutdown();
        support::log::install(nullptr);
    }

    // Counts the captured records at the given level.
    std::size_t log_lines(support::log::Level level) const {
        std::size_t count = 0;
        for (const auto& line : log->lines()) count += line.level == level ? 1 : 0;
        return count;
    }

    std::shared_ptr<framework::headless::CapturingLogger> log = std::make_shared<framework::headless::CapturingLogger>();
    std::shared_ptr<Board> board = std::make_shared<Board>();
    framework::BlockingPool pool;
};

TEST_F(BlockingPoolTest, HeldTasksDoNotKeepLaterOnesWaiting) {
    for (int i = 0; i < 4; ++i) {
        pool.spawn("held", [board = board] {
            board->arrive();
            board->hold(support::current_stop_token());
        });
    }
    ASSERT_TRUE(board->wait_for_arrivals(4)) << "a held task kept another from starting";
    // Each held task got its own thread: four tasks, four threads.
    EXPECT_EQ(pool.threads(), 4u);
}

// Tasks that each hold until the ones before them, and they, are let go,
// and record the order they started in and how many ran at once.
class Turnstile {
public:
    // Task index stays running until release_next has been called more than index times; for
    // example, task 0 leaves after the first release. It also leaves early on stop.
    void run(int index, const std::stop_token& stop) {
        std::unique_lock lock(mutex_);
        started_.push_back(index);
        // Tracks the peak number of tasks running at once.
        most_at_once_ = std::max(most_at_once_, ++running_);
        changed_.notify_all();
        changed_.wait(lock, stop, [&] { return released_ > index; });
        --running_;
    }
    bool wait_for_starts(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return started_.size() >= count; });
    }
    void release_next() {
        std::lock_guard lock(mutex_);
        ++released_;
        changed_.notify_all();
    }
    std::vector<int> started() {
        std::lock_guard lock(mutex_);
        return started_;
    }
    int most_at_once() {
        std::lock_guard lock(mutex_);
        return most_at_once_;
    }

private:
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::vector<int> started_;
    int running_ = 0;
    int most_at_once_ = 0;
    int released_ = 0;
};

TEST_F(BlockingPoolTest, BeyondTheCeilingTasksWaitAndStartInTheOrderTheyCame) {
    constexpr int kCeiling = 3;
    constexpr int kTasks = 8;
    // Ceiling 3 with 8 tasks: tasks 0 to 2 start, and 3 to 7 queue.
    framework::BlockingPool capped(kCeiling);
    auto turnstile = std::make_shared<Turnstile>();
    for (int i = 0; i < kTasks; ++i) {
        capped.spawn("held", [turnstile, i] { turnstile->run(i, support::current_stop_token()); });
    }
    // Checked right after spawning: no more threads are made than the ceiling allows.
    EXPECT_EQ(capped.threads(), static_cast<std::size_t>(kCeiling));
    ASSERT_TRUE(turnstile->wait_for_starts(kCeiling));
    auto first = turnstile->started();
    std::ranges::sort(first);  // side by side: in any order
    EXPECT_EQ(first, (std::vector<int>{0, 1, 2}));

    // Each task that ends lets the next one in the queue start, on its thread.
    for (int ended = 1; ended <= kTasks - kCeiling; ++ended) {
        turnstile->release_next();
        ASSERT_TRUE(turnstile->wait_for_starts(kCeiling + ended));
        EXPECT_EQ(turnstile->started().back(), kCeiling + ended - 1);
        EXPECT_EQ(capped.threads(), static_cast<std::size_t>(kCeiling));
    }
    // No more than three tasks ever ran at once.
    EXPECT_EQ(turnstile->most_at_once(), kCeiling);
    // The board does not hold these tasks, so shutdown is what stops the three still running.
    capped.shutdown();
}

TEST_F(BlockingPoolTest, AnExceptionIsLoggedWithItsContextAndTheThreadGoesOn) {
    pool.spawn("install_pending_update", [] { throw std::runtime_error("installer vanished"); });
    // This task runs after the throwing one, which shows the pool still takes work.
    pool.spawn("after", [board = board] { board->arrive(); });
    ASSERT_TRUE(board->wait_for_arrivals(1));
    pool.shutdown();
    // The exception is the only record: the context is followed by what().
    ASSERT_EQ(log->lines().size(), 1u);
    EXPECT_EQ(log->lines()[0].message, "uncaught exception in install_pending_update: installer vanished");
}

TEST_F(BlockingPoolTest, ShutdownStopsRunningTasksAndLaterOnesAreDropped) {
    auto stopped = std::make_shared<Board>();
    for (int i = 0; i < 2; ++i) {
        pool.spawn("held", [board = board, stopped] {
            board->arrive();
            // A task records a second arrival on stopped only when it was stopped rather than
            // opened.
            if (!board->hold(support::current_stop_token())) stopped->arrive();
        });
    }
    ASSERT_TRUE(board->wait_for_arrivals(2));
    const auto start = Clock::now();
    // The grace is 10 seconds, but both tasks honour stop, so shutdown returns well within 5
    // seconds and logs no warning.
    pool.shutdown(10s);
    EXPECT_LT(Clock::now() - start, 5s);
    // A zero wait: both stops were recorded by the time shutdown returned.
    EXPECT_TRUE(stopped->wait_for_arrivals(2, 0s));
    EXPECT_EQ(pool.threads(), 0u);
    EXPECT_EQ(log_lines(support::log::Level::Warn), 0u);

    auto late = std::make_shared<bool>(false);
    pool.spawn("late", [late] { *late = true; });
    EXPECT_EQ(pool.threads(), 0u);
    EXPECT_FALSE(*late);
    // A use count of 1 shows the pool dropped its copy of the task.
    EXPECT_EQ(late.use_count(), 1) << "a task spawned after shutdown was kept";
}

TEST_F(BlockingPoolTest, ATaskThatIgnoresStopIsLeftBehindAfterTheGrace) {
    pool.spawn("deaf", [board = board] {
        board->arrive();
        // A default stop token never gets a stop request, so only the fixture's open ends this
        // task.
        board->hold(std::stop_token());
    });
    ASSERT_TRUE(board->wait_for_arrivals(1));
    const auto start = Clock::now();
    pool.shutdown(200ms);
    // Shutdown waits out the whole 200 ms grace, leaves the thread counted, and logs one line with
    // the count.
    EXPECT_GE(Clock::now() - start, 200ms);
    EXPECT_EQ(pool.threads(), 1u);
    ASSERT_EQ(log->lines().size(), 1u);
    EXPECT_EQ(log->lines()[0].message, "1 blocking task(s) still running at shutdown are left behind");
}

TEST_F(BlockingPoolTest, ShutdownFromOneOfItsTasksDoesNotWaitForThatTask) {
    auto pool_owner = std::make_shared<framework::BlockingPool>();
    // Once reset runs, the task holds the last reference, so shutdown, and then the pool's
    // destruction, happen on one of the pool's own threads.
    pool_owner->spawn("last owner", [pool_owner, board = board]() mutable {
        pool_owner->shutdown(10s);
        board->arrive();
    });
    pool_owner.reset();
    const auto start = Clock::now();
    ASSERT_TRUE(board->wait_for_arrivals(1));
    EXPECT_LT(Clock::now() - start, 5s);
}

TEST_F(BlockingPoolTest, ShutdownReturnsOnceEveryThreadHasEnded) {
    constexpr int kTasks = 4;
    auto ends = std::make_shared<testing_threads::ThreadEnds>();
    for (int i = 0; i < kTasks; ++i) {
        pool.spawn("held", [board = board, ends] {
            ends->mark_this_thread();
            board->arrive();
            board->hold(support::current_stop_token());
        });
    }
    ASSERT_TRUE(board->wait_for_arrivals(kTasks));
    pool.shutdown(10s);
    // The test expects all four threads to count as ended when shutdown returned.
    EXPECT_EQ(ends->ended_when_returned(), kTasks) << "shutdown returned while threads were still ending";
    EXPECT_EQ(log_lines(support::log::Level::Warn), 0u);
}

// Who joins a thread that ended once idle for its lifetime: it cannot join itself.
enum class Reaper { NextSpawn, Shutdown };

void PrintTo(Reaper reaper, std::ostream* out) { *out << (reaper == Reaper::NextSpawn ? "next_spawn" : "shutdown"); }

class IdleThreadEnd : public BlockingPoolTest, public testing::WithParamInterface<Reaper> {};

TEST_P(IdleThreadEnd, IsJoinedByTheNextSpawnOrByShutdown) {
    // With an idle lifetime of 1 ms, the thread ends soon after its task.
    framework::BlockingPool brief(framework::BlockingPool::MAX_THREADS, 1ms);
    auto ends = std::make_shared<testing_threads::ThreadEnds>();
    brief.spawn("marks", [ends] { ends->mark_this_thread(); });
    ASSERT_TRUE(ends->wait_for_ending(1)) << "the idle thread did not end";
    // The thread has ended and is no longer counted, but it has not been joined yet; the next step
    // joins it.
    EXPECT_EQ(brief.threads(), 0u);
    if (GetParam() == Reaper::NextSpawn) {
        brief.spawn("next", [] {});
    } else {
        brief.shutdown(10s);
    }
    EXPECT_EQ(ends->ended_when_returned(), 1) << "the idle thread was not joined";
}

INSTANTIATE_TEST_SUITE_P(Reapers, IdleThreadEnd, testing::Values(Reaper::NextSpawn, Reaper::Shutdown),
                         [](const auto& info) { return testing::PrintToString(info.param); });

}  // namespace
