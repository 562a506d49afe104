#include "framework/async_runtime.hpp"

#include <thread>
#include <vector>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <fmt/format.h>

#include "support/log.hpp"

namespace framework {

namespace {
constexpr std::string_view kLogTarget = "framework::async_runtime";
}

std::string exception_text(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& exception) {
        return exception.what();
    } catch (...) {
        return "an exception of unknown type";
    }
}

void log_escaped_exception(std::string_view context, const std::exception_ptr& error) {
    support::log::error(kLogTarget, fmt::format("uncaught exception in {}: {}", context, exception_text(error)));
}

// Not asio::thread_pool: its workers end the process when a handler throws.
struct AsyncRuntime::Workers {
    asio::io_context io;
    // Idle workers wait for work instead of returning.
    asio::executor_work_guard<asio::io_context::executor_type> idle_guard{io.get_executor()};
    std::vector<std::thread> threads;

    void start(std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) threads.emplace_back([this] { work(); });
    }

    void work() {
        while (true) {
            try {
                io.run();
                return;  // stopped
            } catch (...) {
                // A handler of a timer, a socket or a coroutine threw; run() picks up where it was.
                log_escaped_exception("a handler of the asynchronous runtime", std::current_exception());
            }
        }
    }
};

AsyncRuntime::AsyncRuntime(std::size_t workers) : worker_count_(workers == 0 ? 1 : workers) {}

AsyncRuntime::~AsyncRuntime() { shutdown(); }

AsyncRuntime::Workers& AsyncRuntime::workers() {
    std::lock_guard lock(mutex_);
    if (!workers_) {
        workers_ = std::make_unique<Workers>();
        // After shutdown, a loop that no thread runs: nothing posted to it runs.
        if (!stopped_) workers_->start(worker_count_);
    }
    return *workers_;
}

void AsyncRuntime::spawn(std::string context, std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return;
    }
    asio::post(workers().io, [context = std::move(context), task = std::move(task)] {
        try {
            task();
        } catch (...) {
            log_escaped_exception(context, std::current_exception());
        }
    });
}

void AsyncRuntime::spawn(std::function<void()> task) { spawn("a task", std::move(task)); }

void AsyncRuntime::spawn_blocking(std::string context, std::function<void()> task) {
    blocking_.spawn(std::move(context), std::move(task));
}

asio::any_io_executor AsyncRuntime::executor() { return workers().io.get_executor(); }

void AsyncRuntime::shutdown() {
    std::unique_lock lock(mutex_);
    stopped_ = true;
    if (workers_) {
        workers_->io.stop();
        lock.unlock();
        // Joining outside the lock: a finishing task may still call spawn().
        std::call_once(joined_, [this] {
            for (auto& thread : workers_->threads) thread.join();
            // Tasks that never ran are destroyed here, not with the runtime: they
            // may hold the application that owns it.
            workers_.reset();
        });
    } else {
        lock.unlock();
    }
    blocking_.shutdown();
}

bool AsyncRuntime::started() const {
    std::lock_guard lock(mutex_);
    return workers_ != nullptr;
}

std::size_t AsyncRuntime::blocking_threads() const { return blocking_.threads(); }

}  // namespace framework
