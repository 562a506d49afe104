#pragma once

// Threads for work that blocks on the network, a child process or the user,
// so that it never holds a worker of the asynchronous runtime. The pool grows
// as work arrives: an idle thread takes the next task, otherwise a new one
// starts; a thread idle for a while ends.
//
// Each task runs under a stop scope (support/stop_scope.hpp). At shutdown,
// running tasks are asked to stop and given a bounded time to end; a task
// still running then is left to end on its own detached thread, and the
// process must then end without its exit handlers (framework/process_end.hpp).

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace framework {

class BlockingPool {
public:
    static constexpr std::chrono::seconds DEFAULT_GRACE{5};
    static constexpr std::chrono::seconds IDLE_LIFETIME{10};

    BlockingPool();
    // Shuts down with the default grace.
    ~BlockingPool();

    BlockingPool(const BlockingPool&) = delete;
    BlockingPool& operator=(const BlockingPool&) = delete;

    // Runs the task on a thread of the pool; dropped after shutdown. An
    // exception escaping it is logged at Error with `context`.
    void spawn(std::string context, std::function<void()> task);

    // Drops the tasks not yet started, asks the running ones to stop and waits
    // at most `grace` for them; from a task of the pool, not for that task.
    // Later calls return at once.
    void shutdown(std::chrono::steady_clock::duration grace = DEFAULT_GRACE);

    // Threads alive now, idle ones included.
    std::size_t threads() const;

    // True once a shutdown of any pool of this process has left a task running.
    static bool left_work_behind();

private:
    struct State;
    static void work(const std::shared_ptr<State>& state);
    std::shared_ptr<State> state_;
};

}  // namespace framework
