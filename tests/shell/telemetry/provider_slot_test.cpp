/*
 * Tests ProviderSlot, a cell that accepts a TracerProvider once: set returns true only for the
 * first caller, and get returns a raw pointer to the winner. A losing set must drop the handle it
 * was given rather than keep it. One test races eight threads on one slot, and the last checks
 * that TRACE_PROVIDER and trace_provider_slot() refer to the same object.
 */
#include "telemetry/provider_slot.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace kestrelvane::telemetry {
namespace {

TEST(ProviderSlot, StartsEmpty) {
    ProviderSlot slot;
    EXPECT_EQ(slot.get(), nullptr);
}

TEST(ProviderSlot, TheFirstSetWinsAndALaterHandleIsReleased) {
    ProviderSlot slot;
    auto first = std::make_shared<TracerProvider>();
    auto second = std::make_shared<TracerProvider>();
    // The weak_ptr lets the test see whether any owner of the second provider remains after it is
    // moved into the losing set.
    std::weak_ptr<TracerProvider> second_watch = second;

    EXPECT_TRUE(slot.set(first));
    EXPECT_FALSE(slot.set(std::move(second)));
    EXPECT_EQ(slot.get(), first.get());
    // Expired means the slot released the rejected provider; the local was moved from, so nothing
    // else holds it.
    EXPECT_TRUE(second_watch.expired());
}

TEST(ProviderSlot, ConcurrentSetsLeaveExactlyOneWinner) {
    ProviderSlot slot;
    std::vector<std::shared_ptr<TracerProvider>> candidates;
    for (int i = 0; i < 8; ++i) candidates.push_back(std::make_shared<TracerProvider>());
    std::atomic<int> winners{0};
    {
        // jthread joins in its destructor, so leaving this block waits for every thread before
        // winners is read.
        std::vector<std::jthread> threads;
        for (auto& candidate : candidates) {
            // candidate is captured by value, so each thread holds its own reference to a distinct
            // provider.
            threads.emplace_back([&, candidate] {
                if (slot.set(candidate)) ++winners;
            });
        }
    }
    EXPECT_EQ(winners.load(), 1);
    ASSERT_NE(slot.get(), nullptr);
    // The stored pointer must match exactly one candidate, the winner.
    EXPECT_EQ(std::count_if(candidates.begin(), candidates.end(), [&](auto& c) { return c.get() == slot.get(); }), 1);
}

TEST(ProviderSlot, TheProcessSlotIsOneCell) {
    // Comparing addresses shows both names reach one cell, not two copies.
    EXPECT_EQ(&TRACE_PROVIDER, &trace_provider_slot());
}

}  // namespace
}  // namespace kestrelvane::telemetry
