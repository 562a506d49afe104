#pragma once

// Work posted to the GLib main loop from any thread, run in posting order.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace framework::gtk {

class TaskQueue {
public:
    TaskQueue();
    // Drops the tasks that have not run.
    ~TaskQueue();

    TaskQueue(const TaskQueue&) = delete;
    TaskQueue& operator=(const TaskQueue&) = delete;

    // Any thread.
    void post(std::function<void()> task);
    // Drops the tasks that have not run; later posts still run.
    void clear();

private:
    struct State;
    static int dispatch(void* data);

    std::shared_ptr<State> state_;
};

}  // namespace framework::gtk
