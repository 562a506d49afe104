#pragma once

// The context is built on a thread of its own with a large stack, which the
// caller waits for at once.

#include <cstddef>
#include <functional>

#include "config/asset_table.hpp"
#include "framework/app_context.hpp"
#include "support/error.hpp"

namespace kestrelvane::config {

inline constexpr std::size_t CONTEXT_THREAD_STACK_BYTES = 8 * 1024 * 1024;

// Runs `body` on a new thread with at least `stack_bytes` of stack and waits
// for it. Fails with the system's text when the thread cannot start.
support::Result<void> run_on_thread_with_stack(std::size_t stack_bytes, const char* name,
                                               std::function<void()> body);

// build_context on the context thread. Fails with "unable to create thread
// with 8MiB stack: ..." when that thread cannot start.
support::Result<framework::AppContext> build_context_on_thread(AssetTable assets);

}  // namespace kestrelvane::config
