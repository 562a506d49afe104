// Second starts of the real program, seen from outside: the link a second
// start hands over opens once in the running program, and a start made
// while the running program ends, on a signal or because main was closed,
// opens its link in a program that runs.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "config/build_settings.hpp"
#include "harness/e2e.hpp"
#include "shell/telemetry/loopback_collector.hpp"
#include "shell_e2e.hpp"
#include "testing/locations.hpp"
#include "x11_windows.hpp"

namespace {

using namespace std::chrono_literals;

const std::string kOrigin(kestrelvane::config::APP_ORIGIN);
// Generous for a start on a loaded machine; a hand-over itself is bounded far below.
constexpr auto kStartLimit = 20s;

using shell_e2e::ignored_host_line;

std::size_t opened_count(const shell_e2e::Sandbox& sandbox, const std::string& url) {
    std::size_t found = 0;
    for (const auto& opened : sandbox.opened_urls()) found += opened == url ? 1 : 0;
    return found;
}

// A second start with one link; its status once it has ended.
std::optional<int> second_start(const std::string& link) {
    const pid_t start = shell_e2e::spawn({test_locations::shell_binary(), link});
    if (start <= 0) return std::nullopt;
    return shell_e2e::wait_exit_for(start, kStartLimit);
}

TEST(SecondStart, EachLinkItHandsOverOpensOnce) {
    e2e::Watchdog watchdog(90s);
    shell_e2e::Sandbox sandbox;
    ::unsetenv("KV_CAPTURE_V2_ENABLED");
    telemetry_test::LoopbackCollector collector;
    ::setenv("OTEL_EXPORTER_OTLP_ENDPOINT", collector.url("/v1/traces").c_str(), 1);

    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr) << "no display";
    shell_e2e::watch_top_level_windows(display);
    const pid_t shell = shell_e2e::spawn({test_locations::shell_binary()});
    ASSERT_GT(shell, 0);
    shell_e2e::wait_for_viewable_window(display, "Kestrelvane");

    // A route kept in the browser, a host the shell does not open, then a
    // marker: the running program handles hand-overs in order, so once the
    // marker is logged everything before it has been handled.
    for (const char* link : {"kestrelvane://open/billing", "kestrelvane://h1/x", "kestrelvane://h2/x"}) {
        EXPECT_EQ(second_start(link), 0) << link;
    }
    const auto log = [&] { return shell_e2e::read_text(sandbox.log_file()); };
    ASSERT_TRUE(shell_e2e::poll_until([&] { return shell_e2e::count(log(), ignored_host_line("h2")) > 0; }, 20s))
        << log();
    ASSERT_TRUE(shell_e2e::poll_until([&] { return opened_count(sandbox, kOrigin + "/billing") > 0; }, 20s));

    const std::string text = log();
    std::printf("browser opened the billing link %zu time(s); the unknown host was logged %zu time(s)\n",
                opened_count(sandbox, kOrigin + "/billing"), shell_e2e::count(text, ignored_host_line("h1")));
    EXPECT_EQ(sandbox.opened_urls(), std::vector<std::string>{kOrigin + "/billing"});
    EXPECT_EQ(shell_e2e::count(text, ignored_host_line("h1")), 1u) << text;
    EXPECT_EQ(shell_e2e::count(text, "[INFO] " + ignored_host_line("h1")), 1u) << text;

    ::kill(shell, SIGTERM);
    EXPECT_EQ(shell_e2e::wait_exit_for(shell, kStartLimit), 0);
    XCloseDisplay(display);
}

// How the running program's end begins, and how long after that the start
// comes. That program flushes its queued spans to a collector that never
// answers, so its end takes seconds.
struct EndingStart {
    const char* end;  // "signal": SIGTERM; "close": Ctrl+W in main, without the tray
    std::chrono::milliseconds delay;
};

void PrintTo(const EndingStart& start, std::ostream* out) { *out << start.end << "+" << start.delay.count() << "ms"; }

class StartDuringTheEnding : public testing::TestWithParam<EndingStart> {};

TEST_P(StartDuringTheEnding, OpensItsLinkInAProgramThatRuns) {
    const auto [end, delay] = GetParam();
    const bool close_main = std::string_view(end) == "close";
    e2e::Watchdog watchdog(90s);
    shell_e2e::Sandbox sandbox;
    // Without the tray, closing main ends the program.
    ::unsetenv("KV_CAPTURE_V2_ENABLED");
    if (close_main) ::setenv("KV_E2E_END", "close", 1);
    else ::unsetenv("KV_E2E_END");
    ::unsetenv("OTEL_SAMPLING_RATE");
    ::unsetenv("KV_ENVIRONMENT");
    telemetry_test::SilentCollector silent;
    ::setenv("OTEL_EXPORTER_OTLP_ENDPOINT", silent.url("/v1/traces").c_str(), 1);

    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    const pid_t ending = shell_e2e::spawn({test_locations::shell_with_queued_spans()},
                                          {.output = sandbox.root() / "ending.txt", .fd3 = ready[1]});
    ::close(ready[1]);
    ASSERT_GT(ending, 0);
    // Written just before the program presses Ctrl+W, when asked to.
    char said[16] = {};
    const ssize_t got = ::read(ready[0], said, sizeof said - 1);
    ::close(ready[0]);
    ASSERT_EQ(std::string(said, got > 0 ? static_cast<std::size_t>(got) : 0), "queued\n")
        << "the program ended before it queued its spans";
    ::unsetenv("KV_E2E_END");

    // The new program's own end is quick.
    telemetry_test::LoopbackCollector collector;
    ::setenv("OTEL_EXPORTER_OTLP_ENDPOINT", collector.url("/v1/traces").c_str(), 1);
    const auto began = std::chrono::steady_clock::now();
    if (!close_main) ::kill(ending, SIGTERM);
    std::this_thread::sleep_until(began + delay);
    const pid_t start = shell_e2e::spawn({test_locations::shell_binary(), "kestrelvane://open/billing"},
                                         {.output = sandbox.root() / "start.txt",
                                          .errors = sandbox.root() / "start-errors.txt"});
    ASSERT_GT(start, 0);

    const std::string billing = kOrigin + "/billing";
    const bool opened = shell_e2e::poll_until([&] { return opened_count(sandbox, billing) > 0; }, 30s);
    const auto start_status = shell_e2e::exited(start);
    const auto ending_status = shell_e2e::wait_exit_for(ending, kStartLimit);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
    std::printf("start %lld ms after %s: link %s, the start %s, the ending program %s after %lld ms\n",
                static_cast<long long>(delay.count()), close_main ? "Ctrl+W" : "SIGTERM",
                opened ? "opened" : "NOT opened",
                start_status ? ("ended with status " + std::to_string(*start_status)).c_str() : "runs",
                ending_status ? ("ended with status " + std::to_string(*ending_status)).c_str() : "runs",
                static_cast<long long>(took.count()));

    EXPECT_TRUE(opened) << shell_e2e::read_text(sandbox.root() / "start-errors.txt");
    EXPECT_EQ(opened_count(sandbox, billing), 1u);
    // The start became the running program: no start was told that its link
    // was taken by a program that then ended without opening it.
    EXPECT_FALSE(start_status.has_value());
    EXPECT_EQ(ending_status, 0);
    if (!start_status) {
        ::kill(start, SIGTERM);
        EXPECT_EQ(shell_e2e::wait_exit_for(start, kStartLimit), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Delays, StartDuringTheEnding,
                         testing::Values(EndingStart{"signal", 200ms}, EndingStart{"signal", 500ms},
                                         EndingStart{"signal", 1000ms}, EndingStart{"signal", 1500ms},
                                         EndingStart{"close", 500ms}, EndingStart{"close", 2000ms}),
                         [](const testing::TestParamInfo<EndingStart>& info) {
                             const bool close_main = std::string_view(info.param.end) == "close";
                             return std::string(close_main ? "AfterClosingMain" : "After") +
                                    std::to_string(info.param.delay.count()) + "ms";
                         });

}  // namespace
