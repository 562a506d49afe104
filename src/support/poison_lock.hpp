#pragma once

// A mutex that owns its value and marks itself poisoned when a holder's guard
// is released while an exception unwinds, so later holders know the value may
// be half-changed. Poison is never cleared; a poisoned lock still locks.

#include <atomic>
#include <exception>
#include <expected>
#include <mutex>
#include <utility>

namespace support {

template <class T>
class PoisonLock {
public:
    class Guard {
    public:
        Guard(Guard&& other) noexcept
            : owner_(std::exchange(other.owner_, nullptr)), unwinding_at_entry_(other.unwinding_at_entry_) {}
        Guard& operator=(Guard&&) = delete;
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

        ~Guard() {
            if (!owner_) return;
            // More exceptions in flight than when locked: this holder is being
            // unwound, so its change to the value may be incomplete.
            if (std::uncaught_exceptions() > unwinding_at_entry_) owner_->poisoned_.store(true);
            owner_->mutex_.unlock();
        }

        T& operator*() const { return owner_->value_; }
        T* operator->() const { return &owner_->value_; }

    private:
        friend class PoisonLock;
        explicit Guard(PoisonLock& owner) : owner_(&owner), unwinding_at_entry_(std::uncaught_exceptions()) {}

        PoisonLock* owner_;
        int unwinding_at_entry_;
    };

    // The error side of `lock()`: the lock is held all the same; callers that
    // want the value anyway take `guard`.
    struct Poisoned {
        Guard guard;
    };

    PoisonLock() = default;
    explicit PoisonLock(T value) : value_(std::move(value)) {}
    PoisonLock(const PoisonLock&) = delete;
    PoisonLock& operator=(const PoisonLock&) = delete;

    // Blocks until the lock is held. A poisoned lock answers `Poisoned`.
    std::expected<Guard, Poisoned> lock() {
        mutex_.lock();
        Guard guard(*this);
        if (poisoned_.load()) return std::unexpected(Poisoned{std::move(guard)});
        return guard;
    }

    bool is_poisoned() const { return poisoned_.load(); }

    // Marks the lock poisoned as a holder's failure would (tests).
    void poison() { poisoned_.store(true); }

private:
    std::mutex mutex_;
    std::atomic<bool> poisoned_{false};
    T value_{};
};

}  // namespace support
