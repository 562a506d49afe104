#include "framework/blocking_pool.hpp"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stop_token>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "framework/async_runtime.hpp"
#include "support/log.hpp"
#include "support/stop_scope.hpp"

namespace framework {

namespace {

constexpr std::string_view kPoolLogTarget = "framework::blocking_pool";

// The pool whose task this thread runs, if any.
thread_local const void* pool_of_this_thread = nullptr;

std::atomic<bool> work_left_behind{false};

void run_blocking_task(const std::string& context, const std::function<void()>& task, const std::stop_token& stop) {
    support::StopScope scope(stop);
    try {
        task();
    } catch (...) {
        log_escaped_exception(context, std::current_exception());
    }
}

}  // namespace

// Shared with the threads, which outlive the pool when left behind.
struct BlockingPool::State {
    struct Job {
        std::string context;
        std::function<void()> task;
    };

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Job> queue;
    std::size_t threads = 0;
    std::size_t idle = 0;
    bool stopped = false;
    std::stop_source stop;
};

void BlockingPool::work(const std::shared_ptr<State>& state) {
    pool_of_this_thread = state.get();
    std::unique_lock lock(state->mutex);
    while (true) {
        ++state->idle;
        const bool woken =
            state->changed.wait_for(lock, IDLE_LIFETIME, [&] { return state->stopped || !state->queue.empty(); });
        --state->idle;
        if (!woken || state->stopped) break;
        State::Job job = std::move(state->queue.front());
        state->queue.pop_front();
        const auto stop = state->stop.get_token();
        lock.unlock();
        run_blocking_task(job.context, job.task, stop);
        // The task may hold the last handle of whatever owns the pool.
        job = {};
        lock.lock();
    }
    --state->threads;
    state->changed.notify_all();
}

BlockingPool::BlockingPool() : state_(std::make_shared<State>()) {}

BlockingPool::~BlockingPool() { shutdown(); }

void BlockingPool::spawn(std::string context, std::function<void()> task) {
    State::Job job{std::move(context), std::move(task)};
    std::unique_lock lock(state_->mutex);
    if (state_->stopped) {
        lock.unlock();
        return;  // `job` goes here, outside the lock
    }
    state_->queue.push_back(std::move(job));
    if (state_->idle >= state_->queue.size()) {
        state_->changed.notify_one();
        return;
    }
    try {
        std::thread([state = state_] { work(state); }).detach();
        ++state_->threads;
    } catch (const std::system_error& error) {
        // The task waits for a thread that becomes free.
        support::log::error(kPoolLogTarget, fmt::format("could not start a thread for blocking work: {}", error.what()));
    }
}

void BlockingPool::shutdown(std::chrono::steady_clock::duration grace) {
    std::deque<State::Job> dropped;
    std::unique_lock lock(state_->mutex);
    if (state_->stopped) return;
    state_->stopped = true;
    dropped.swap(state_->queue);
    state_->changed.notify_all();
    // Outside the lock: the tasks' stop callbacks run in this call.
    lock.unlock();
    state_->stop.request_stop();
    lock.lock();
    const std::size_t own = pool_of_this_thread == state_.get() ? 1 : 0;
    const bool ended = state_->changed.wait_for(lock, grace, [&] { return state_->threads <= own; });
    const std::size_t left = state_->threads - own;
    lock.unlock();
    if (!ended) {
        work_left_behind = true;
        support::log::warn(kPoolLogTarget, fmt::format("{} blocking task(s) still running at shutdown are left behind", left));
    }
    // `dropped` goes after the lock: its tasks may hold the pool's owner.
}

bool BlockingPool::left_work_behind() { return work_left_behind; }

std::size_t BlockingPool::threads() const {
    std::lock_guard lock(state_->mutex);
    return state_->threads;
}

}  // namespace framework
