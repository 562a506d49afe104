// Starts against a running program that does not answer (stopped with
// SIGSTOP) end within the hand-over's bound, say so and end with a failure
// status, and open nothing; once the program runs again the next start hands
// over, and what the stopped program had queued meanwhile is not opened.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "harness/e2e.hpp"
#include "shell/telemetry/loopback_collector.hpp"
#include "shell_e2e.hpp"
#include "testing/locations.hpp"
#include "x11_windows.hpp"

namespace {

using namespace std::chrono_literals;

constexpr int kStarts = 20;
// The hand-over's bound is 5 s; the rest is the start's own start-up on a loaded machine.
constexpr auto kStartBound = 8500ms;
constexpr std::string_view kNotAnswered = "the running Kestrelvane did not answer; the link was not opened";

using shell_e2e::ignored_host_line;

std::string host_link(int n) { return "kestrelvane://h" + std::to_string(n) + "/x"; }

TEST(StoppedInstance, StartsEndWithinTheBoundAndTheNextStartAfterItRunsAgainHandsOver) {
    e2e::Watchdog watchdog(std::chrono::seconds(240));
    shell_e2e::Sandbox sandbox;
    ::unsetenv("KV_CAPTURE_V2_ENABLED");
    telemetry_test::LoopbackCollector collector;
    ::setenv("OTEL_EXPORTER_OTLP_ENDPOINT", collector.url("/v1/traces").c_str(), 1);
    const auto log = [&] { return shell_e2e::read_text(sandbox.log_file()); };
    const auto logged = [&](int n) { return shell_e2e::count(log(), ignored_host_line("h" + std::to_string(n))); };

    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr) << "no display";
    shell_e2e::watch_top_level_windows(display);
    const pid_t shell = shell_e2e::spawn({test_locations::shell_binary()}, {.own_group = true});
    ASSERT_GT(shell, 0);
    shell_e2e::wait_for_viewable_window(display, "Kestrelvane");
    XCloseDisplay(display);

    // The program takes hand-overs.
    const pid_t first = shell_e2e::spawn({test_locations::shell_binary(), host_link(0)});
    ASSERT_EQ(shell_e2e::wait_exit_for(first, 20s), 0);
    ASSERT_TRUE(shell_e2e::poll_until([&] { return logged(0) > 0; }, 20s)) << log();

    ASSERT_EQ(::kill(shell, SIGSTOP), 0);
    std::string figures;
    for (int n = 1; n <= kStarts; ++n) {
        const auto errors = sandbox.root() / ("start-" + std::to_string(n) + ".txt");
        const auto began = std::chrono::steady_clock::now();
        const pid_t start = shell_e2e::spawn({test_locations::shell_binary(), host_link(n)}, {.errors = errors});
        ASSERT_GT(start, 0);
        const auto status = shell_e2e::wait_exit_for(start, kStartBound);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
        figures += " " + std::to_string(n) + ":" + (status ? std::to_string(*status) : "hung") + "/" +
                   std::to_string(took.count()) + "ms";
        if (!status) {
            ADD_FAILURE() << "start " << n << " did not end within " << kStartBound.count() << " ms";
            // It holds the start lock: every later start would wait behind it.
            ::kill(start, SIGKILL);
            (void)shell_e2e::wait_exit_for(start, 5s);
            break;
        }
        EXPECT_NE(*status, 0) << "start " << n << " reported a hand-over to a stopped program";
        EXPECT_NE(shell_e2e::read_text(errors).find(kNotAnswered), std::string::npos)
            << "start " << n << ": " << shell_e2e::read_text(errors);
    }
    std::printf("starts against the stopped program (number:status/time):%s\n", figures.c_str());
    ASSERT_EQ(::kill(shell, SIGCONT), 0);

    const pid_t next = shell_e2e::spawn({test_locations::shell_binary(), host_link(kStarts + 1)});
    ASSERT_GT(next, 0);
    const auto status = shell_e2e::wait_exit_for(next, 20s);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(shell_e2e::poll_until([&] { return logged(kStarts + 1) > 0; }, 20s)) << log();
    // Hand-overs are taken in order: the stopped program's queue came before.
    std::size_t stale = 0;
    for (int n = 1; n <= kStarts; ++n) stale += logged(n);
    std::printf("after SIGCONT: the next start ended with status %s; %zu link(s) of the unanswered starts opened\n",
                status ? std::to_string(*status).c_str() : "none (still running)", stale);
    EXPECT_EQ(stale, 0u) << log();

    ::kill(shell, SIGTERM);
    EXPECT_EQ(shell_e2e::wait_exit_for(shell, 20s), 0);
}

}  // namespace
