#include "support/poison_lock.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using support::PoisonLock;

TEST(PoisonLock, GuardGivesTheValueAndReleases) {
    PoisonLock<std::vector<int>> lock;
    {
        auto guard = lock.lock();
        ASSERT_TRUE(guard.has_value());
        (*guard)->push_back(7);
    }
    auto again = lock.lock();
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(**again, std::vector<int>{7});
    EXPECT_FALSE(lock.is_poisoned());
}

TEST(PoisonLock, ExceptionLeavingAHolderPoisonsIt) {
    PoisonLock<int> lock(1);
    EXPECT_THROW(
        {
            auto guard = lock.lock();
            **guard = 2;
            throw std::runtime_error("holder failed");
        },
        std::runtime_error);
    EXPECT_TRUE(lock.is_poisoned());
    auto poisoned = lock.lock();
    ASSERT_FALSE(poisoned.has_value());
    // Still held: the value is reachable and the change before the throw is there.
    EXPECT_EQ(*poisoned.error().guard, 2);
}

TEST(PoisonLock, ExceptionCaughtInsideTheHolderDoesNotPoison) {
    PoisonLock<int> lock;
    {
        auto guard = lock.lock();
        try {
            throw std::runtime_error("handled");
        } catch (const std::runtime_error&) {
        }
    }
    EXPECT_FALSE(lock.is_poisoned());
}

TEST(PoisonLock, LockingDuringUnwindingWithoutNewFailureDoesNotPoison) {
    PoisonLock<int> lock;
    struct LocksOnDestruction {
        PoisonLock<int>& lock;
        ~LocksOnDestruction() { (void)lock.lock(); }
    };
    try {
        LocksOnDestruction locker{lock};
        throw std::runtime_error("outer");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(lock.is_poisoned());
}

TEST(PoisonLock, PoisonIsNeverCleared) {
    PoisonLock<int> lock;
    lock.poison();
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(lock.lock().has_value());
    EXPECT_TRUE(lock.is_poisoned());
}

TEST(PoisonLock, PoisonedLockStillExcludes) {
    PoisonLock<int> lock(0);
    lock.poison();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                auto held = lock.lock();
                ++*held.error().guard;
            }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(*lock.lock().error().guard, 40000);
}

}  // namespace
