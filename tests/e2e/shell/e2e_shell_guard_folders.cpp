// With the kept guard's folder unusable, every instance compiles the network
// guard into a folder of its own run in the temporary folder. None is left
// behind: a start removes the folders of instances that were killed, a start
// that hands its link over makes none, and a clean end removes its own.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "harness/e2e.hpp"
#include "shell/telemetry/loopback_collector.hpp"
#include "shell_e2e.hpp"
#include "testing/locations.hpp"
#include "x11_windows.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kKilled = 5;
constexpr int kHandOvers = 5;
// Generous for a start on a loaded machine.
constexpr auto kStartLimit = 20s;
constexpr const char* kWindow = "Kestrelvane";

// The guard folders of a run under `temporary`.
std::set<std::string> guard_folders(const fs::path& temporary) {
    std::set<std::string> found;
    std::error_code error;
    for (fs::directory_iterator entry(temporary, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.starts_with("webview-filters-")) found.insert(name);
    }
    return found;
}

TEST(GuardFoldersOfARun, OnlyTheRunningInstancesFolderIsLeftAndNoneAfterItsEnd) {
    e2e::Watchdog watchdog(240s);
    shell_e2e::Sandbox sandbox;
    ::unsetenv("KV_CAPTURE_V2_ENABLED");
    telemetry_test::LoopbackCollector collector;
    ::setenv("OTEL_EXPORTER_OTLP_ENDPOINT", collector.url("/v1/traces").c_str(), 1);
    const fs::path temporary = sandbox.root() / "tmp";
    const auto folders = [&] { return guard_folders(temporary); };

    // Other users can write the kept folder, so it is not used.
    const fs::path kept = sandbox.root() / "cache" / "com.kestrelvane.desktop" / "content-filters";
    fs::create_directories(kept);
    fs::permissions(kept.parent_path(), fs::perms::owner_all);
    fs::permissions(kept, fs::perms::all);

    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr) << "no display";
    shell_e2e::watch_top_level_windows(display);
    const auto window_gone = [&] { return shell_e2e::viewable_window(display, kWindow) == 0; };

    // Each instance makes a folder of its own before it is killed.
    std::set<std::string> made_by_killed;
    for (int n = 1; n <= kKilled; ++n) {
        const pid_t instance = shell_e2e::spawn({test_locations::shell_binary()});
        ASSERT_GT(instance, 0);
        shell_e2e::wait_for_viewable_window(display, kWindow);
        std::string made;
        const auto its_own = [&] {
            for (const auto& name : folders()) {
                if (!made_by_killed.contains(name)) made = name;
            }
            return !made.empty();
        };
        ASSERT_TRUE(shell_e2e::poll_until(its_own, kStartLimit)) << "instance " << n << " made no guard folder";
        made_by_killed.insert(made);
        ASSERT_EQ(::kill(instance, SIGKILL), 0);
        ASSERT_TRUE(shell_e2e::wait_exit_for(instance, kStartLimit).has_value());
        ASSERT_TRUE(shell_e2e::poll_until(window_gone, kStartLimit)) << "the killed instance's window stays";
    }
    const std::set<std::string> killed = folders();

    const pid_t instance = shell_e2e::spawn({test_locations::shell_binary()});
    ASSERT_GT(instance, 0);
    shell_e2e::wait_for_viewable_window(display, kWindow);
    XCloseDisplay(display);
    // Its own is made; the killed ones go beside its start.
    const auto only_its_own = [&] {
        const auto left = folders();
        return left.size() == 1 && !made_by_killed.contains(*left.begin());
    };
    const bool swept = shell_e2e::poll_until(only_its_own, kStartLimit);
    const std::set<std::string> running = folders();

    std::size_t warned = 0;
    for (int n = 1; n <= kHandOvers; ++n) {
        const fs::path errors = sandbox.root() / ("hand-over-" + std::to_string(n) + ".txt");
        const pid_t start = shell_e2e::spawn({test_locations::shell_binary(), "kestrelvane://h" + std::to_string(n) + "/x"},
                                             {.errors = errors});
        ASSERT_GT(start, 0);
        EXPECT_EQ(shell_e2e::wait_exit_for(start, kStartLimit), 0) << "start " << n << " did not hand over";
        const std::string said = shell_e2e::read_text(errors);
        warned += shell_e2e::count(said, "network guard");
        EXPECT_EQ(shell_e2e::count(said, "network guard"), 0u) << "start " << n << " said: " << said;
    }
    const std::set<std::string> after_hand_overs = folders();

    ASSERT_EQ(::kill(instance, SIGTERM), 0);
    EXPECT_EQ(shell_e2e::wait_exit_for(instance, kStartLimit), 0);
    const std::set<std::string> after_end = folders();

    std::printf("guard folders: %zu after %d killed instances, %zu once a new one runs, %zu after %d hand-overs "
                "(%zu guard lines on their standard error), %zu after a clean end\n",
                killed.size(), kKilled, running.size(), after_hand_overs.size(), kHandOvers, warned,
                after_end.size());
    EXPECT_TRUE(swept) << "left: " << testing::PrintToString(running);
    EXPECT_EQ(after_hand_overs, running);
    EXPECT_TRUE(after_end.empty()) << testing::PrintToString(after_end);
}

}  // namespace
