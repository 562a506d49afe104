#pragma once

// Sees whether a thread has really ended when a call returns. Code running on
// the thread marks it; the mark goes in the thread's clean-up at exit, after
// everything the thread ran, the way the libraries' per-thread state goes:
// through a thread-specific key, as theirs do (mingw-w64 runs the destructors
// of thread_local objects after their storage is freed). That clean-up takes
// a while, as theirs may: it holds until the test says the call under test
// has returned, or for at most SLOW_END.

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace testing_threads {

class ThreadEnds : public std::enable_shared_from_this<ThreadEnds> {
public:
    static constexpr std::chrono::milliseconds SLOW_END{250};

    // Marks the calling thread, once.
    void mark_this_thread() {
        const pthread_key_t key = mark_key();
        if (pthread_getspecific(key) == nullptr) (void)pthread_setspecific(key, new Mark{shared_from_this()});
    }

    // Waits until `count` marked threads have begun their clean-up at exit.
    bool wait_for_ending(int count, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return ending_ >= count; });
    }

    // To be called as soon as the call under test returns: lets the
    // clean-ups go on, and answers how many had ended before.
    int ended_when_returned() {
        std::lock_guard lock(mutex_);
        returned_ = true;
        changed_.notify_all();
        return ended_;
    }

private:
    struct Mark {
        std::shared_ptr<ThreadEnds> ends;
    };

    static pthread_key_t mark_key() {
        static const pthread_key_t key = [] {
            pthread_key_t made{};
            (void)pthread_key_create(&made, [](void* mark) {
                const std::unique_ptr<Mark> owned(static_cast<Mark*>(mark));
                owned->ends->end_slowly();
            });
            return made;
        }();
        return key;
    }

    void end_slowly() {
        std::unique_lock lock(mutex_);
        ++ending_;
        changed_.notify_all();
        changed_.wait_for(lock, SLOW_END, [&] { return returned_; });
        ++ended_;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    int ending_ = 0;
    int ended_ = 0;
    bool returned_ = false;
};

}  // namespace testing_threads
