/*
 * Runs the background update loop as a chain of continuations sharing one LoopState.
 * run_update_loop waits FIRST_WAIT; each loop_turn then runs one pass unless a restart is pending,
 * and schedules the next turn through the Waiter. A pass checks policy, then checks for, downloads
 * and installs an update, recording spans. On success it sets the restart flag and notifies the
 * page. The next wait depends on whether the pass failed and on the installation's cohort, and a
 * stop request ends the chain.
 */
#include "updater/silent_update_check.hpp"

#include <algorithm>

#include <asio/steady_timer.hpp>

#include "framework/async_runtime.hpp"
#include "support/log.hpp"
#include "support/stop_scope.hpp"
#include "updater/download_progress.hpp"
#include "updater/install_id.hpp"
#include "updater/update_client.hpp"
#include "updater/update_installed_notice.hpp"

namespace kestrelvane::updater {

std::atomic<bool> RESTART_PENDING{false};

namespace {

// The feed's `required`: only a JSON boolean true counts.
bool required_flag(const support::Json& raw) {
    // A missing member, the string "true" or the number 1 all read as not required.
    if (!raw.is_object()) return false;
    auto member = raw.find("required");
    return member != raw.end() && member->is_boolean() && member->get<bool>();
}

// Stopped because the program is ending: the pass did not fail, and leaves no
// log line or span behind.
bool abandoned() { return support::current_stop_token().stop_requested(); }

struct LoopState {
    framework::AppHandle app;
    Waiter wait;
    std::atomic<bool>* restart_pending;
    UpdaterEnv env;
};

void loop_turn(const std::shared_ptr<LoopState>& state) {
    bool failed = false;
    // While a restart is pending no pass runs, yet the loop keeps rescheduling itself at the
    // normal wait.
    if (!state->restart_pending->load()) failed = silent_update_pass(state->app, *state->restart_pending, state->env);
    // The program is ending: the loop ends with it, arming no timer that
    // would hold the application.
    if (abandoned()) return;
    // The cohort is read again on every turn, which goes through load_install_id and so may write
    // the id file.
    const auto cohort = update_cohort(state->app, state->env);
    state->wait(failed ? FAILED_PASS_WAIT : normal_wait(cohort), [state] { loop_turn(state); });
}

}  // namespace

std::chrono::seconds normal_wait(std::uint8_t cohort) {
    // Cohort 0 waits 18000 s and cohort 99 waits 18000 + 1782 = 19782 s; any cohort above 99 is
    // clamped to 99.
    return std::chrono::seconds(18000 + 18 * std::min<unsigned>(cohort, 99));
}

Waiter runtime_waiter(const framework::AppHandle& app) {
    return [app](std::chrono::seconds delay, std::function<void()> then) {
        auto timer = std::make_shared<asio::steady_timer>(app.runtime().executor(), delay);
        // The timer stays alive in its own handler until the wait is over.
        timer->async_wait([timer, app, then = std::move(then)](const std::error_code& error) {
            // A wait that ends in error runs nothing, which ends the chain; otherwise the
            // continuation runs as blocking work named "silent_update_check".
            if (!error) app.spawn_blocking("silent_update_check", then);
        });
    };
}

bool silent_update_pass(const framework::AppHandle& app, std::atomic<bool>& restart_pending, const UpdaterEnv& env) {
    // Only Auto runs a pass; any other mode is logged and returns false, so the next wait is the
    // normal one.
    if (env.policy().update_mode != shell::mdm::UpdateMode::Auto) {
        support::log::info(LOG_TARGET, "silent update check skipped by policy");
        return false;
    }
    auto client = build_updater(app, env);
    if (!client) {
        support::log::warn(LOG_TARGET, "updater unavailable: " + client.error().message);
        // An updater that cannot be built counts as a failure, which gives the 30-minute retry.
        return true;
    }
    auto found = client->check();
    if (!found) {
        // Checked before logging, so a check cut short by shutdown leaves no warning or span.
        if (abandoned()) return false;
        support::log::warn(LOG_TARGET, "silent check failed: " + found.error().message);
        env.record_span("check", "failed", std::nullopt, false);
        return true;
    }
    if (!*found) {
        support::log::info(LOG_TARGET, "silent check: up to date");
        return false;
    }
    const auto& update = **found;
    const bool required = required_flag(update.raw);
    support::log::info(LOG_TARGET,
                       "update found: v" + update.version + " (required: " + (required ? "true" : "false") + ")");

    // The completion action is empty here.
    auto installed = client->download_and_install(update, progress_reporter(app, env), [] {});
    if (!installed) {
        if (abandoned()) return false;
        support::log::error(LOG_TARGET, "silent install failed: " + installed.error().message);
        env.record_span("install", "failed", update.version, required);
        return true;
    }
    // Set only after a successful install; from then on, each turn skips its pass.
    restart_pending.exchange(true);
    env.record_span("install", "ok", update.version, required);
    notify_update_installed(app, update.version, required, env);
    return false;
}

void run_update_loop(const framework::AppHandle& app, const Waiter& wait, std::atomic<bool>& restart_pending,
                     const UpdaterEnv& env) {
    // LoopState keeps only a pointer to restart_pending, so the flag must outlive the loop;
    // silent_update_check passes the process-wide RESTART_PENDING.
    auto state = std::make_shared<LoopState>(LoopState{app, wait, &restart_pending, env});
    wait(FIRST_WAIT, [state] { loop_turn(state); });
}

void silent_update_check(const framework::AppHandle& app) {
    run_update_loop(app, runtime_waiter(app), RESTART_PENDING, system_updater_env());
}

}  // namespace kestrelvane::updater
