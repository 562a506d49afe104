#pragma once

// Threads for work that blocks on the network, a child process or the user,
// so that it never holds a worker of the asynchronous runtime. The pool grows
// as work arrives: an idle thread takes the next task, otherwise a new one
// starts, up to a ceiling; beyond it, tasks wait in the queue and start in
// the order they came as threads become free. A thread idle for a while
// ends. A task must therefore never wait for another task of the pool.
//
// Each task runs under a stop scope (support/stop_scope.hpp). At shutdown,
// running tasks are asked to stop and given a bounded time to end, and their
// threads to end with them: a thread counts as ended once it has been joined,
// its own clean-up at exit (the libraries' per-thread state) done. A task or
// thread still running then is left to end on its own detached thread, and
// the process must then end without its exit handlers (support/work_left_behind.hpp).

#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <thread>

namespace framework {

class BlockingPool {
public:
    static constexpr std::chrono::seconds DEFAULT_GRACE{5};
    static constexpr std::chrono::seconds IDLE_LIFETIME{10};
    // The ceiling common asynchronous runtimes set on their blocking threads.
    static constexpr std::size_t MAX_THREADS = 512;

    // At most `max_threads` threads (at least one); a thread idle for
    // `idle_lifetime` ends.
    explicit BlockingPool(std::size_t max_threads = MAX_THREADS,
                          std::chrono::steady_clock::duration idle_lifetime = IDLE_LIFETIME);
    // Shuts down with the default grace.
    ~BlockingPool();

    BlockingPool(const BlockingPool&) = delete;
    BlockingPool& operator=(const BlockingPool&) = delete;

    // Runs the task on a thread of the pool; dropped after shutdown. An
    // exception escaping it is logged at Error with `context`.
    void spawn(std::string context, std::function<void()> task);

    // Drops the tasks not yet started, asks the running ones to stop and waits
    // at most `grace` for them and for every thread of the pool to end; from a
    // task of the pool, not for that task's thread. What is still running then
    // is noted as work left behind. Later calls return at once.
    void shutdown(std::chrono::steady_clock::duration grace = DEFAULT_GRACE);

    // Threads that take tasks now, idle ones included; not those ending.
    std::size_t threads() const;

private:
    struct State;
    using Thread = std::list<std::thread>::iterator;
    static void work(const std::shared_ptr<State>& state, Thread self);
    std::shared_ptr<State> state_;
};

}  // namespace framework
