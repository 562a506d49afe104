/*
 * Decides a later start's fate under one mutex. Whichever of take, drop or the end of wait_taken's
 * bound first finds the state Waiting sets it for good, and decided_ wakes the listener blocked in
 * wait_taken.
 */
#include <utility>

#include "os/single_instance.hpp"

namespace os {

PendingStart::PendingStart(SecondStart start, std::function<bool()> start_waits)
    : start_(std::move(start)), start_waits_(std::move(start_waits)) {}

bool PendingStart::take() {
    std::lock_guard lock(mutex_);
    if (state_ != State::Waiting) return false;
    // A start that gave up has reported that nothing was opened.
    state_ = start_waits_ && !start_waits_() ? State::Dropped : State::Taken;
    decided_.notify_all();
    return state_ == State::Taken;
}

bool PendingStart::wait_taken(std::chrono::milliseconds bound) {
    std::unique_lock lock(mutex_);
    decided_.wait_for(lock, bound, [&] { return state_ != State::Waiting; });
    // A bound that passes with no decision counts as a drop, so a take that comes after it returns
    // false.
    if (state_ == State::Waiting) state_ = State::Dropped;
    return state_ == State::Taken;
}

void PendingStart::drop() {
    std::lock_guard lock(mutex_);
    if (state_ == State::Waiting) state_ = State::Dropped;
    decided_.notify_all();
}

}  // namespace os
