#pragma once

// The asynchronous runtime: a pool of worker threads for tasks, timers and
// sockets. The workers start on first use.

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include <asio/any_io_executor.hpp>
#include <asio/thread_pool.hpp>

namespace framework {

class AsyncRuntime {
public:
    explicit AsyncRuntime(std::size_t workers);
    ~AsyncRuntime();

    AsyncRuntime(const AsyncRuntime&) = delete;
    AsyncRuntime& operator=(const AsyncRuntime&) = delete;

    // Runs the task on a worker; dropped after shutdown.
    void spawn(std::function<void()> task);

    // For timers and sockets. Starts the workers.
    asio::any_io_executor executor();

    // Stops the workers and waits for them; pending tasks are dropped.
    void shutdown();

    bool started() const;

private:
    asio::thread_pool& pool();

    const std::size_t workers_;
    mutable std::mutex mutex_;
    std::optional<asio::thread_pool> pool_;
    bool stopped_ = false;
    std::once_flag joined_;
};

}  // namespace framework
