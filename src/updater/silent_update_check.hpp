#pragma once

// The background update loop that the setup hook spawns: 45 s after start,
// then one pass at a time for ever, 5 h (+ the cohort's spread) apart, or
// 30 min after a failed pass.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "framework/app_handle.hpp"
#include "updater/update_env.hpp"

namespace kestrelvane::updater {

inline constexpr std::chrono::seconds FIRST_WAIT{45};
inline constexpr std::chrono::seconds FAILED_PASS_WAIT{1800};

// Set after a successful background install, never cleared; while set, the
// loop runs no passes.
extern std::atomic<bool> RESTART_PENDING;

// 18000 + 18 × min(cohort, 99) seconds.
std::chrono::seconds normal_wait(std::uint8_t cohort);

// Runs `then` once `delay` has passed; must not block itself.
using Waiter = std::function<void(std::chrono::seconds delay, std::function<void()> then)>;

// A one-shot timer of the asynchronous runtime; `then` runs on a thread for
// blocking work, since a pass waits on the network and the installer.
Waiter runtime_waiter(const framework::AppHandle& app);

// One pass; true when it failed.
bool silent_update_pass(const framework::AppHandle& app, std::atomic<bool>& restart_pending,
                        const UpdaterEnv& env = system_updater_env());

// Starts the loop on `wait` and returns; the loop then lives through the
// waits' continuations for the rest of the process.
void run_update_loop(const framework::AppHandle& app, const Waiter& wait, std::atomic<bool>& restart_pending,
                     const UpdaterEnv& env);

// The program's loop: runtime timers, RESTART_PENDING, the system env.
void silent_update_check(const framework::AppHandle& app);

}  // namespace kestrelvane::updater
