/*
 * Holds the answer slot of a pending command: the first settled answer is kept, and every waiter
 * is woken.
 */
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>

#include "framework/headless/headless_backend.hpp"

namespace framework::headless {

struct PendingAnswer::State {
    std::mutex mutex;
    std::condition_variable cv;
    std::optional<InvokeResponse> response;
    int count = 0;

    void settle(InvokeResponse answer) {
        {
            std::lock_guard lock(mutex);
            ++count;
            // count grows with every settle, duplicates included, but only the first answer is
            // stored.
            if (!response) response = std::move(answer);
        }
        cv.notify_all();
    }
};

}  // namespace framework::headless
