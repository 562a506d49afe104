#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <asio/awaitable.hpp>

namespace kestrelvane::shell::signin {

// A wake-all notification: `wake_all` completes every subscription that
// exists at that moment, whether its owner is already waiting or waits later,
// and stores nothing for subscriptions made afterwards.
class CancelSignal {
    struct Waiter;

public:
    class Subscription {
    public:
        Subscription(Subscription&&) noexcept = default;
        Subscription& operator=(Subscription&&) noexcept = default;
        ~Subscription();

        // True once a wake-all was made after this subscription was created.
        bool fired() const;

        // Completes when `fired()`; at once when it already is. Cancellable
        // through the awaiting coroutine's cancellation slot.
        asio::awaitable<void> wait();

    private:
        friend class CancelSignal;
        explicit Subscription(std::shared_ptr<Waiter> waiter) : waiter_(std::move(waiter)) {}
        std::shared_ptr<Waiter> waiter_;
    };

    CancelSignal() = default;
    CancelSignal(const CancelSignal&) = delete;
    CancelSignal& operator=(const CancelSignal&) = delete;

    Subscription subscribe();
    void wake_all();

    // How many wake-alls were made so far.
    std::uint64_t wake_count() const;

private:
    mutable std::mutex mutex_;
    std::uint64_t wake_count_ = 0;
    std::vector<std::weak_ptr<Waiter>> waiters_;
};

}  // namespace kestrelvane::shell::signin
