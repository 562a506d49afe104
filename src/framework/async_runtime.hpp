#pragma once

// The asynchronous runtime: a pool of worker threads for tasks, timers and
// sockets, and threads for blocking work beside it. The workers start on
// first use. An exception that escapes a task or a handler is logged at
// Error and the worker goes on.

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <asio/any_io_executor.hpp>

#include "framework/blocking_pool.hpp"

namespace framework {

class AsyncRuntime {
public:
    explicit AsyncRuntime(std::size_t workers);
    ~AsyncRuntime();

    AsyncRuntime(const AsyncRuntime&) = delete;
    AsyncRuntime& operator=(const AsyncRuntime&) = delete;

    // Runs the task on a worker; dropped after shutdown. `context` names the
    // task in the log when an exception escapes it. The task must not block:
    // there are few workers and the timers and sockets need them.
    void spawn(std::string context, std::function<void()> task);
    void spawn(std::function<void()> task);

    // Runs the task on a thread for blocking work (waits on the network, a
    // child process or the user), never on a worker; dropped after shutdown.
    void spawn_blocking(std::string context, std::function<void()> task);

    // For timers and sockets. Starts the workers.
    asio::any_io_executor executor();

    // Stops the workers and waits for them; pending tasks are dropped. Then
    // asks the blocking work to stop and waits a bounded time for it
    // (BlockingPool::shutdown).
    void shutdown();

    bool started() const;

    // Threads for blocking work that take tasks now (BlockingPool::threads).
    std::size_t blocking_threads() const;

private:
    struct Workers;
    Workers& workers();

    const std::size_t worker_count_;
    mutable std::mutex mutex_;
    std::unique_ptr<Workers> workers_;
    bool stopped_ = false;
    std::once_flag joined_;
    BlockingPool blocking_;
};

// The exception's text: what() for a standard exception.
std::string exception_text(const std::exception_ptr& error);

// The Error record of an exception that escaped the work named `context`.
void log_escaped_exception(std::string_view context, const std::exception_ptr& error);

}  // namespace framework
