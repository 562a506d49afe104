// The headless event loop: a queue of tasks run on the constructing thread.

#include "framework/headless/headless_backend.hpp"

namespace framework::headless {

// Stores the constructing thread's id, which is_loop_thread compares against.
HeadlessBackend::HeadlessBackend() : loop_thread_(std::this_thread::get_id()) {}

HeadlessBackend::~HeadlessBackend() = default;

void HeadlessBackend::attach(BackendHost* host) { host_ = host; }

bool HeadlessBackend::is_loop_thread() const { return std::this_thread::get_id() == loop_thread_; }

void HeadlessBackend::post(std::function<void()> task) {
    {
        std::lock_guard lock(queue_mutex_);
        queue_.push_back(std::move(task));
    }
    // Notifying after the lock is released wakes a run or run_until that is waiting for work.
    queue_cv_.notify_all();
}

// Expects queue_mutex_ held. It releases the lock while the task runs, so the task may post more
// work, and takes it again before returning.
bool HeadlessBackend::run_one(std::unique_lock<std::mutex>& lock) {
    if (queue_.empty()) return false;
    auto task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    task();
    lock.lock();
    return true;
}

void HeadlessBackend::run() {
    std::unique_lock lock(queue_mutex_);
    while (!quit_) {
        // Sleeps until a task arrives or quit is set; tasks still queued at quit are left unrun.
        if (!run_one(lock)) queue_cv_.wait(lock, [this] { return quit_ || !queue_.empty(); });
    }
}

void HeadlessBackend::quit() {
    {
        std::lock_guard lock(queue_mutex_);
        quit_ = true;
    }
    // Recorded after quit_ is set, bypassing the failure table, so quit cannot be made to fail.
    record({"quit", "", "", false});
    queue_cv_.notify_all();
}

bool HeadlessBackend::quit_requested() const {
    std::lock_guard lock(queue_mutex_);
    return quit_;
}

std::size_t HeadlessBackend::run_pending() {
    std::size_t ran = 0;
    std::unique_lock lock(queue_mutex_);
    while (!quit_ && run_one(lock)) ++ran;
    return ran;
}

bool HeadlessBackend::run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(queue_mutex_);
    // done is evaluated without the lock, so it may call back into the backend or post work.
    while (true) {
        lock.unlock();
        if (done()) return true;
        lock.lock();
        if (quit_) break;
        if (run_one(lock)) continue;
        // wait_until returns false only at the deadline with nothing queued and no quit. The final
        // done() then decides the result, so a condition that holds at timeout or quit still
        // yields true.
        if (queue_cv_.wait_until(lock, deadline, [this] { return quit_ || !queue_.empty(); })) continue;
        break;
    }
    lock.unlock();
    return done();
}

}  // namespace framework::headless
