#include "shell/signin/cancel_signal.hpp"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace kestrelvane::shell::signin {

struct CancelSignal::Waiter {
    std::mutex mutex;
    bool fired = false;
    // Set while a coroutine awaits; called once, outside every lock, on fire.
    std::function<void()> wake;

    void fire() {
        std::function<void()> to_call;
        {
            std::lock_guard lock(mutex);
            fired = true;
            to_call = std::exchange(wake, nullptr);
        }
        if (to_call) to_call();
    }
};

CancelSignal::Subscription CancelSignal::subscribe() {
    auto waiter = std::make_shared<Waiter>();
    std::lock_guard lock(mutex_);
    std::erase_if(waiters_, [](const std::weak_ptr<Waiter>& w) { return w.expired(); });
    waiters_.push_back(waiter);
    return Subscription(std::move(waiter));
}

void CancelSignal::wake_all() {
    std::vector<std::shared_ptr<Waiter>> to_wake;
    {
        std::lock_guard lock(mutex_);
        ++wake_count_;
        for (const auto& weak : waiters_) {
            if (auto waiter = weak.lock()) to_wake.push_back(std::move(waiter));
        }
        // Every subscription existing now is completed; later ones wait for
        // the next wake-all.
        waiters_.clear();
    }
    for (const auto& waiter : to_wake) waiter->fire();
}

std::uint64_t CancelSignal::wake_count() const {
    std::lock_guard lock(mutex_);
    return wake_count_;
}

CancelSignal::Subscription::~Subscription() = default;

bool CancelSignal::Subscription::fired() const {
    std::lock_guard lock(waiter_->mutex);
    return waiter_->fired;
}

asio::awaitable<void> CancelSignal::Subscription::wait() {
    auto executor = co_await asio::this_coro::executor;
    // An idle timer serves as the event: the wake cancels it on the
    // coroutine's own executor, so the timer is never touched concurrently.
    auto timer = std::make_shared<asio::steady_timer>(executor, asio::steady_timer::time_point::max());
    {
        std::lock_guard lock(waiter_->mutex);
        if (waiter_->fired) co_return;
        waiter_->wake = [executor, timer] { asio::post(executor, [timer] { timer->cancel(); }); };
    }
    struct ClearWake {
        Waiter& waiter;
        ~ClearWake() {
            std::lock_guard lock(waiter.mutex);
            waiter.wake = nullptr;
        }
    } clear_wake{*waiter_};

    std::error_code ec;
    co_await timer->async_wait(asio::redirect_error(asio::use_awaitable, ec));
    // Not fired: the wait itself was cancelled by its awaiter.
    if (!fired()) throw std::system_error(ec ? ec : make_error_code(asio::error::operation_aborted));
}

}  // namespace kestrelvane::shell::signin
