/*
 * Runs a function on a newly created POSIX thread with a chosen stack size and blocks until that
 * thread ends; build_context_on_thread uses this to build the context. The function and the thread
 * name reach the thread through a ThreadStart on the caller's stack. That stays valid because the
 * caller joins before returning.
 */
#include "config/context_thread.hpp"

#include <pthread.h>

#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "config/context.hpp"

namespace kestrelvane::config {

namespace {

struct ThreadStart {
    const char* name;
    std::function<void()> body;
};

void* thread_entry(void* argument) {
    auto* start = static_cast<ThreadStart*>(argument);
    // Linux limits thread names to 15 characters; a longer one is just not set.
    pthread_setname_np(pthread_self(), start->name);
    start->body();
    return nullptr;
}

// Owns the attribute object for the one thread start.
class ThreadAttributes {
public:
    ThreadAttributes() : status_(pthread_attr_init(&attr_)) {}
    ~ThreadAttributes() {
        // Only destroys the attribute object when pthread_attr_init succeeded.
        if (status_ == 0) pthread_attr_destroy(&attr_);
    }
    ThreadAttributes(const ThreadAttributes&) = delete;
    ThreadAttributes& operator=(const ThreadAttributes&) = delete;

    int status() const { return status_; }
    pthread_attr_t* get() { return &attr_; }

private:
    pthread_attr_t attr_{};
    int status_;
};

// pthread functions return the error number instead of setting errno, so that number goes straight
// to strerror.
support::Error system_error(int code) { return support::Error{std::strerror(code)}; }

}  // namespace

support::Result<void> run_on_thread_with_stack(std::size_t stack_bytes, const char* name,
                                               std::function<void()> body) {
    ThreadAttributes attributes;
    if (attributes.status() != 0) return std::unexpected(system_error(attributes.status()));
    // A size below the system's minimum stack is rejected here and returned as the error.
    if (int rc = pthread_attr_setstacksize(attributes.get(), stack_bytes); rc != 0) {
        return std::unexpected(system_error(rc));
    }
    ThreadStart start{name, std::move(body)};
    pthread_t thread{};
    if (int rc = pthread_create(&thread, attributes.get(), thread_entry, &start); rc != 0) {
        return std::unexpected(system_error(rc));
    }
    // A failed join is reported just like a failed start.
    if (int rc = pthread_join(thread, nullptr); rc != 0) return std::unexpected(system_error(rc));
    return {};
}

support::Result<framework::AppContext> build_context_on_thread(AssetTable assets) {
    std::optional<framework::AppContext> context;
    auto ran = run_on_thread_with_stack(CONTEXT_THREAD_STACK_BYTES, "kv-context",
                                        [&] { context.emplace(build_context(std::move(assets))); });
    if (!ran) return support::fail("unable to create thread with 8MiB stack: " + ran.error().message);
    // After a successful join the body has run to completion, so context holds a value.
    return std::move(*context);
}

}  // namespace kestrelvane::config
