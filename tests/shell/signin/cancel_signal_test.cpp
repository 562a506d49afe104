/*
 * Tests CancelSignal. subscribe() returns a Subscription, and wake_all() marks every current
 * subscription as fired and completes its wait() coroutine. Since the fired flag is kept per
 * subscription, a wake that comes before the wait starts is not lost. A subscription made after a
 * wake starts unfired. The fixture runs one io_context on its own thread so that waits run as real
 * coroutines.
 */
#include "shell/signin/cancel_signal.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/use_future.hpp>

namespace kestrelvane::shell::signin {
namespace {

using namespace std::chrono_literals;

class CancelSignalTest : public ::testing::Test {
protected:
    // The work guard keeps io_.run() from returning while no coroutine is queued. The members are
    // built in declaration order, so runner_ starts only after io_ and work_ exist.
    CancelSignalTest() : work_(asio::make_work_guard(io_)), runner_([this] { io_.run(); }) {}
    // Drops the guard and stops the context, then joins the runner before the members are
    // destroyed, so no coroutine runs against a destroyed signal_.
    ~CancelSignalTest() override {
        work_.reset();
        io_.stop();
        runner_.join();
    }

    // Spawns subscription.wait() on the runner thread and returns a future that becomes ready when
    // the wait completes. The subscription is held by reference and must outlive the future.
    std::future<void> await(CancelSignal::Subscription& subscription) {
        return asio::co_spawn(io_, subscription.wait(), asio::use_future);
    }

    CancelSignal signal_;
    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> work_;
    std::thread runner_;
};

TEST_F(CancelSignalTest, WakeBeforeTheWaitStartsIsNotLost) {
    auto subscription = signal_.subscribe();
    signal_.wake_all();
    EXPECT_TRUE(subscription.fired());
    EXPECT_EQ(await(subscription).wait_for(10s), std::future_status::ready);
}

TEST_F(CancelSignalTest, WakeReachesEveryWaitingSubscription) {
    auto first = signal_.subscribe();
    auto second = signal_.subscribe();
    auto first_done = await(first);
    auto second_done = await(second);
    // A zero wait only polls the future. Both waits are still pending before the wake.
    EXPECT_EQ(first_done.wait_for(0s), std::future_status::timeout);
    signal_.wake_all();
    EXPECT_EQ(first_done.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(second_done.wait_for(10s), std::future_status::ready);
    // One wake_all with two waiters gives a count of 1, not 2.
    EXPECT_EQ(signal_.wake_count(), 1u);
}

TEST_F(CancelSignalTest, NothingIsStoredForLaterSubscriptions) {
    signal_.wake_all();
    auto late = signal_.subscribe();
    EXPECT_FALSE(late.fired());
    auto done = await(late);
    // The coroutine has reached its suspension once the executor ran it; a
    // posted marker runs after it on the single runner thread.
    std::promise<void> ran;
    asio::post(io_, [&] { ran.set_value(); });
    ASSERT_EQ(ran.get_future().wait_for(10s), std::future_status::ready);
    EXPECT_EQ(done.wait_for(0s), std::future_status::timeout);
    signal_.wake_all();
    EXPECT_EQ(done.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(late.fired());
}

}  // namespace
}  // namespace kestrelvane::shell::signin
