// A second start of the real program whose links are more than the running
// program reads says so and ends with a failure status; the running program
// stays the only one, with its window, and the next start reaches it. Links
// just under that size are handed over as any others.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "config/build_settings.hpp"
#include "harness/e2e.hpp"
#include "os/second_start_message.hpp"
#include "shell/telemetry/loopback_collector.hpp"
#include "shell_e2e.hpp"
#include "testing/locations.hpp"
#include "x11_windows.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Generous for a start on a loaded machine; a hand-over itself is bounded far below.
constexpr auto kStartLimit = 20s;
// Nine links of this size, about 990,000 bytes in all, must be handed over. Ten, about 1,100,000
// bytes, must be refused, since the expected message gives 1048576 as the most.
constexpr std::size_t kLinkSize = 110'000;

using shell_e2e::ignored_host_line;

std::string host_link(int n, std::size_t size = 0) {
    std::string link = "kestrelvane://h" + std::to_string(n) + "/";
    link.append(size > link.size() ? size - link.size() : 0, 'x');
    return link;
}

// The program with links to hosts first..last, each `size` bytes long.
std::vector<std::string> start_with_links(int first, int last, std::size_t size) {
    std::vector<std::string> args{test_locations::shell_binary()};
    for (int n = first; n <= last; ++n) args.push_back(host_link(n, size));
    return args;
}

std::string shown(const std::optional<int>& status) {
    return status ? "ended with status " + std::to_string(*status) : "still runs";
}

TEST(OversizedStart, SaysSoAndLeavesTheRunningProgramTheOnlyOne) {
    e2e::Watchdog watchdog(150s);
    shell_e2e::Sandbox sandbox;
    ::unsetenv("KV_CAPTURE_V2_ENABLED");
    telemetry_test::LoopbackCollector collector;
    ::setenv("OTEL_EXPORTER_OTLP_ENDPOINT", collector.url("/v1/traces").c_str(), 1);
    const auto log = [&] { return shell_e2e::read_text(sandbox.log_file()); };
    const auto logged = [&](int n) { return shell_e2e::count(log(), ignored_host_line("h" + std::to_string(n))); };
    // The running program is expected to publish its socket as a symlink at this path under the
    // sandbox's data folder.
    const std::string identifier(kestrelvane::config::APP_IDENTIFIER);
    const fs::path link = sandbox.root() / "data" / identifier / "instance" / (identifier + ".sock");
    const auto published = [&] {
        std::error_code error;
        // The error_code form does not throw, so a missing link gives an empty path.
        return fs::read_symlink(link, error);
    };

    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr) << "no display";
    shell_e2e::watch_top_level_windows(display);
    const pid_t shell = shell_e2e::spawn({test_locations::shell_binary()});
    ASSERT_GT(shell, 0);
    shell_e2e::wait_for_viewable_window(display, "Kestrelvane");
    // The count of main windows from before the oversized start, to show later that no second
    // program put up a window.
    const std::size_t windows_before = shell_e2e::viewable_windows(display, "Kestrelvane").size();
    const fs::path socket = published();
    ASSERT_FALSE(socket.empty()) << "the running program published no socket at " << link;

    // Nine links of 110 kB: under the limit, handed over.
    const auto nine_errors = sandbox.root() / "nine-errors.txt";
    const pid_t nine = shell_e2e::spawn(start_with_links(1, 9, kLinkSize), {.errors = nine_errors});
    ASSERT_GT(nine, 0);
    const auto nine_status = shell_e2e::wait_exit_for(nine, kStartLimit);
    EXPECT_EQ(nine_status, 0) << shell_e2e::read_text(nine_errors);
    const auto opened_once = [&] {
        std::size_t opened = 0;
        // Counts only links logged exactly once, so a link handled twice counts as not opened
        // once.
        for (int n = 1; n <= 9; ++n) opened += logged(n) == 1 ? 1 : 0;
        return opened;
    };
    // The poll's result is ignored. A timeout shows as nine_opened below 9 in the check further
    // down.
    shell_e2e::poll_until([&] { return opened_once() == 9; }, 20s);
    const std::size_t nine_opened = opened_once();

    // Ten: over it.
    const auto ten_errors = sandbox.root() / "ten-errors.txt";
    const std::vector<std::string> ten_args = start_with_links(11, 20, kLinkSize);
    const pid_t ten = shell_e2e::spawn(ten_args, {.errors = ten_errors});
    ASSERT_GT(ten, 0);
    const auto ten_status = shell_e2e::wait_exit_for(ten, kStartLimit);
    // A start that still runs has become a program of its own: give it time to show its window.
    if (!ten_status) {
        shell_e2e::poll_until([&] { return shell_e2e::viewable_windows(display, "Kestrelvane").size() > windows_before; },
                              20s);
    }
    const std::size_t windows_after = shell_e2e::viewable_windows(display, "Kestrelvane").size();
    const fs::path published_after = published();

    const pid_t later = shell_e2e::spawn({test_locations::shell_binary(), host_link(21)});
    ASSERT_GT(later, 0);
    const auto later_status = shell_e2e::wait_exit_for(later, kStartLimit);
    const bool later_logged = shell_e2e::poll_until([&] { return logged(21) > 0; }, 20s);
    // A start reaches the first program only if it exits with 0, its link is logged, and the
    // socket link still names the first program's socket.
    const bool reached_first = later_status == 0 && later_logged && published_after == socket;

    std::printf("nine links of 110 kB: the start %s, %zu of 9 links opened once\n", shown(nine_status).c_str(),
                nine_opened);
    std::printf("ten links of 110 kB: the start %s; windows %zu before, %zu after; socket %s; a later start %s, %s\n",
                shown(ten_status).c_str(), windows_before, windows_after,
                published_after == socket ? "kept" : "REPLACED", shown(later_status).c_str(),
                reached_first ? "reached the first program" : "did NOT reach the first program");

    EXPECT_EQ(nine_opened, 9u);
    EXPECT_EQ(ten_status, 1);
    // The size is computed with the same encoder over the same arguments and this process's
    // current folder, so the message must name exactly that byte count.
    const std::size_t ten_size = os::encode_second_start({ten_args, fs::current_path().string()}).size();
    EXPECT_NE(shell_e2e::read_text(ten_errors).find("the links are too long to hand to the running Kestrelvane (" +
                                                    std::to_string(ten_size) +
                                                    " bytes, at most 1048576); they were not opened"),
              std::string::npos)
        << shell_e2e::read_text(ten_errors);
    EXPECT_EQ(windows_after, windows_before);
    EXPECT_EQ(published_after, socket);
    EXPECT_TRUE(reached_first);
    // None of the refused start's links may have opened.
    for (int n = 11; n <= 20; ++n) EXPECT_EQ(logged(n), 0u) << "a link of the refused start opened: h" << n;

    // Ends a refused start that kept running, so it does not outlive the test.
    if (!ten_status) {
        ::kill(ten, SIGTERM);
        (void)shell_e2e::wait_exit_for(ten, kStartLimit);
    }
    ::kill(shell, SIGTERM);
    // A SIGTERM end of the running program is expected to finish with status 0.
    EXPECT_EQ(shell_e2e::wait_exit_for(shell, kStartLimit), 0);
    XCloseDisplay(display);
}

}  // namespace
