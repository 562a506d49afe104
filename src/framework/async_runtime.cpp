#include "framework/async_runtime.hpp"

#include <asio/post.hpp>

namespace framework {

AsyncRuntime::AsyncRuntime(std::size_t workers) : workers_(workers == 0 ? 1 : workers) {}

AsyncRuntime::~AsyncRuntime() { shutdown(); }

asio::thread_pool& AsyncRuntime::pool() {
    std::lock_guard lock(mutex_);
    if (!pool_) pool_.emplace(workers_);
    // After shutdown, an executor of a stopped pool: nothing posted to it runs.
    if (stopped_) pool_->stop();
    return *pool_;
}

void AsyncRuntime::spawn(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return;
    }
    asio::post(pool(), std::move(task));
}

asio::any_io_executor AsyncRuntime::executor() { return pool().get_executor(); }

void AsyncRuntime::shutdown() {
    std::unique_lock lock(mutex_);
    stopped_ = true;
    if (!pool_) return;
    pool_->stop();
    lock.unlock();
    // Joining outside the lock: a finishing task may still call spawn().
    std::call_once(joined_, [this] {
        pool_->join();
        // Tasks that never ran are destroyed here, not with the runtime: they
        // may hold the application that owns it.
        pool_.reset();
    });
}

bool AsyncRuntime::started() const {
    std::lock_guard lock(mutex_);
    return pool_.has_value();
}

}  // namespace framework
