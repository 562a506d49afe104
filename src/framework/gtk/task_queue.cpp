#include "framework/gtk/task_queue.hpp"

#include <glib.h>

#include <utility>

namespace framework::gtk {

// Shared with the idle source, which may outlive the queue by one dispatch.
struct TaskQueue::State {
    std::mutex mutex;
    std::deque<std::function<void()>> tasks;
    bool scheduled = false;
    bool closed = false;
};

TaskQueue::TaskQueue() : state_(std::make_shared<State>()) {}

TaskQueue::~TaskQueue() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(state_->mutex);
        state_->closed = true;
        dropped.swap(state_->tasks);
    }
    // `dropped` is destroyed outside the lock: a task's captures may post.
}

void TaskQueue::clear() {
    std::deque<std::function<void()>> dropped;
    std::lock_guard lock(state_->mutex);
    dropped.swap(state_->tasks);
}

void TaskQueue::post(std::function<void()> task) {
    bool schedule = false;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->closed) return;
        state_->tasks.push_back(std::move(task));
        schedule = !std::exchange(state_->scheduled, true);
    }
    // One idle source drains a whole batch, so posting stays cheap and the
    // order is the queue's, whatever GLib does with equal-priority sources.
    if (schedule) {
        g_idle_add_full(G_PRIORITY_DEFAULT, &TaskQueue::dispatch, new std::shared_ptr<State>(state_),
                        [](void* data) { delete static_cast<std::shared_ptr<State>*>(data); });
    }
}

int TaskQueue::dispatch(void* data) {
    auto& state = *static_cast<std::shared_ptr<State>*>(data);
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(state->mutex);
        batch.swap(state->tasks);
        state->scheduled = false;
    }
    // Tasks posted meanwhile form the next batch, behind this one.
    for (auto& task : batch) {
        {
            std::lock_guard lock(state->mutex);
            if (state->closed) return G_SOURCE_REMOVE;
        }
        task();
        task = nullptr;
    }
    return G_SOURCE_REMOVE;
}

}  // namespace framework::gtk
