// A headless app whose 600 blocking tasks each run the shell's origin probe
// again and again against an HTTPS origin that never answers, stopping when
// asked; the app quits 3 s after it starts, and the process ends the way the
// desktop program ends. Argument: the port of a listener on 127.0.0.1 that
// takes connections and never answers. After the app's run the log's Warn
// lines are printed. The exit handlers, when they run, first print how many
// of the pool's threads had not yet finished their clean-up at exit.
//
// The pool's threads end as slowly as they may on a busy machine: before
// TLS's own clean-up at exit, each holds until the process has begun to exit,
// or for at most kSlowEnd. A thread still ending then reaches TLS's clean-up
// while the exit handlers tear TLS down.

#include <openssl/ssl.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include <asio/steady_timer.hpp>

#include "framework/app.hpp"
#include "framework/async_runtime.hpp"
#include "framework/headless/fake_services.hpp"
#include "shell/window/probe.hpp"
#include "support/log.hpp"
#include "support/stop_scope.hpp"
#include "testing/headless_end.hpp"

namespace {

constexpr int kTasks = 600;
constexpr std::chrono::seconds kQuitAfter{3};
constexpr std::chrono::milliseconds kSlowEnd{500};

// A thread's clean-up at exit runs the destructors of its keys in the order
// the keys were made: this one before TLS's...
pthread_key_t slow_end_key;
// ...and this one after.
pthread_key_t end_key;
std::atomic<int> threads_marked{0};
std::atomic<int> threads_ended{0};

// Never destroyed: threads still ending use it while the process exits.
struct Exiting {
    std::mutex mutex;
    std::condition_variable began;
    bool exiting = false;
};
Exiting& exiting = *new Exiting;

void end_slowly(void*) {
    std::unique_lock lock(exiting.mutex);
    (void)exiting.began.wait_for(lock, kSlowEnd, [] { return exiting.exiting; });
}

void on_thread_end(void*) { ++threads_ended; }

void mark_this_thread() {
    if (pthread_getspecific(end_key) != nullptr) return;
    ++threads_marked;
    (void)pthread_setspecific(slow_end_key, &slow_end_key);
    (void)pthread_setspecific(end_key, &end_key);
}

void report_threads_still_ending() {
    std::printf("%d pool thread(s) still ending at exit\n", threads_marked.load() - threads_ended.load());
    std::fflush(stdout);
    std::lock_guard lock(exiting.mutex);
    exiting.exiting = true;
    exiting.began.notify_all();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: probes_at_exit <port>\n", stderr);
        return 2;
    }
    auto origin = support::url::parse(std::string("https://127.0.0.1:") + argv[1]);
    if (!origin || pthread_key_create(&slow_end_key, end_slowly) != 0 || OPENSSL_init_ssl(0, nullptr) != 1 ||
        pthread_key_create(&end_key, on_thread_end) != 0) {
        std::fputs("no origin, TLS or thread key\n", stderr);
        return 2;
    }
    const kestrelvane::shell::nav_policy::NavPolicy silent{*origin, {}};
    auto log = std::make_shared<framework::headless::CapturingLogger>();
    support::log::install(log);

    framework::Builder builder;
    builder.arguments({argv[0]}).setup([&](const framework::AppHandle& app) -> support::Result<void> {
        for (int i = 0; i < kTasks; ++i) {
            app.spawn_blocking("probe loop", [silent] {
                mark_this_thread();
                while (!support::current_stop_token().stop_requested()) {
                    (void)kestrelvane::shell::window::probe_app_origin(silent);
                }
            });
        }
        auto quit = std::make_shared<asio::steady_timer>(app.runtime().executor(), kQuitAfter);
        quit->async_wait([quit, app](const std::error_code&) { app.exit(0); });
        return {};
    });
    // Registered last, so it runs first.
    testing_headless::run_and_end(builder, *log, [] { std::atexit(report_threads_still_ending); });
}
