#include "framework/blocking_pool.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stop_token>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "framework/async_runtime.hpp"
#include "support/log.hpp"
#include "support/stop_scope.hpp"
#include "support/work_left_behind.hpp"

namespace framework {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kPoolLogTarget = "framework::blocking_pool";

// The pool whose task this thread runs, if any.
thread_local const void* pool_of_this_thread = nullptr;

void run_blocking_task(const std::string& context, const std::function<void()>& task, const std::stop_token& stop) {
    support::StopScope scope(stop);
    try {
        task();
    } catch (...) {
        log_escaped_exception(context, std::current_exception());
    }
}

void join_all(std::list<std::thread>& threads) {
    for (auto& thread : threads) thread.join();
}

// Joins `threads` by `deadline`; how many had not ended by then, left to a
// detached joiner. The joins run on a thread of their own: a join has no
// bound, and a thread's clean-up at exit may take long.
std::size_t join_by(std::list<std::thread> threads, Clock::time_point deadline) {
    if (threads.empty()) return 0;
    struct Joins {
        std::mutex mutex;
        std::condition_variable changed;
        std::list<std::thread> threads;
        std::size_t joined = 0;
    };
    auto joins = std::make_shared<Joins>();
    joins->threads = std::move(threads);
    const std::size_t count = joins->threads.size();
    std::thread joiner;
    try {
        joiner = std::thread([joins] {
            for (auto& thread : joins->threads) {
                thread.join();
                std::lock_guard lock(joins->mutex);
                ++joins->joined;
                joins->changed.notify_all();
            }
        });
    } catch (const std::system_error&) {
        for (auto& thread : joins->threads) thread.detach();
        return count;
    }
    std::unique_lock lock(joins->mutex);
    if (!joins->changed.wait_until(lock, deadline, [&] { return joins->joined == count; })) {
        const std::size_t left = count - joins->joined;
        lock.unlock();
        joiner.detach();
        return left;
    }
    lock.unlock();
    joiner.join();
    return 0;
}

}  // namespace

// Shared with the threads, which outlive the pool when left behind.
struct BlockingPool::State {
    State(std::size_t ceiling, Clock::duration idle) : max_threads(ceiling), idle_lifetime(idle) {}

    struct Job {
        std::string context;
        std::function<void()> task;
    };

    const std::size_t max_threads;
    const Clock::duration idle_lifetime;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Job> queue;
    // Threads in their loop; each moves its own entry to `ending` as it leaves.
    std::list<std::thread> running;
    // Out of their loop; a thread cannot join itself, so the next spawn or the
    // shutdown joins them.
    std::list<std::thread> ending;
    // Taken from `ending` by a spawn that joins them now.
    std::size_t being_joined = 0;
    std::size_t idle = 0;
    bool stopped = false;
    std::stop_source stop;
};

void BlockingPool::work(const std::shared_ptr<State>& state, Thread self) {
    pool_of_this_thread = state.get();
    std::unique_lock lock(state->mutex);
    while (true) {
        ++state->idle;
        const bool woken = state->changed.wait_for(lock, state->idle_lifetime,
                                                   [&] { return state->stopped || !state->queue.empty(); });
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
    state->ending.splice(state->ending.end(), state->running, self);
    state->changed.notify_all();
}

BlockingPool::BlockingPool(std::size_t max_threads, Clock::duration idle_lifetime)
    : state_(std::make_shared<State>(std::max<std::size_t>(max_threads, 1), idle_lifetime)) {}

BlockingPool::~BlockingPool() { shutdown(); }

void BlockingPool::spawn(std::string context, std::function<void()> task) {
    State::Job job{std::move(context), std::move(task)};
    std::list<std::thread> ended;
    std::unique_lock lock(state_->mutex);
    if (state_->stopped) {
        lock.unlock();
        return;  // `job` goes here, outside the lock
    }
    ended.swap(state_->ending);
    state_->being_joined += ended.size();
    state_->queue.push_back(std::move(job));
    if (state_->idle >= state_->queue.size()) {
        state_->changed.notify_one();
    } else if (state_->running.size() < state_->max_threads) {
        // At the ceiling, the task waits for the next thread that becomes free.
        const Thread self = state_->running.emplace(state_->running.end());
        try {
            *self = std::thread([state = state_, self] { work(state, self); });
        } catch (const std::system_error& error) {
            state_->running.erase(self);
            // The task waits for a thread that becomes free.
            support::log::error(kPoolLogTarget,
                                fmt::format("could not start a thread for blocking work: {}", error.what()));
        }
    }
    if (ended.empty()) return;
    // Outside the lock: a thread's clean-up at exit may take a while.
    lock.unlock();
    join_all(ended);
    lock.lock();
    state_->being_joined -= ended.size();
    state_->changed.notify_all();
}

void BlockingPool::shutdown(Clock::duration grace) {
    const auto deadline = Clock::now() + grace;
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
    (void)state_->changed.wait_until(lock, deadline, [&] {
        return state_->running.size() <= own && state_->being_joined == 0;
    });
    const std::size_t tasks_left = state_->running.size() - own;
    std::size_t threads_left = state_->being_joined;
    // Never joined: the caller's own thread, and those still in a task.
    for (auto& thread : state_->running) thread.detach();
    std::list<std::thread> ended;
    ended.swap(state_->ending);
    lock.unlock();
    threads_left += join_by(std::move(ended), deadline);
    if (tasks_left > 0 || threads_left > 0) support::note_work_left_behind();
    if (tasks_left > 0) {
        support::log::warn(kPoolLogTarget,
                           fmt::format("{} blocking task(s) still running at shutdown are left behind", tasks_left));
    }
    if (threads_left > 0) {
        support::log::warn(kPoolLogTarget,
                           fmt::format("{} thread(s) for blocking work still ending at shutdown are left behind",
                                       threads_left));
    }
    // `dropped` goes after the lock: its tasks may hold the pool's owner.
}

std::size_t BlockingPool::threads() const {
    std::lock_guard lock(state_->mutex);
    return state_->running.size();
}

}  // namespace framework
