// The program itself, as the README's run command starts it: on a desktop
// with no network it puts up the main window "Kestrelvane" and writes its
// log file. The check looks at the display from outside the program.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>

#include "harness/e2e.hpp"
#include "shell_e2e.hpp"
#include "testing/locations.hpp"
#include "x11_windows.hpp"

namespace {

TEST(ShellBinary, StartsOnTheDesktop) {
    e2e::Watchdog watchdog(std::chrono::seconds(90));
    shell_e2e::Sandbox sandbox;
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr) << "no display";
    // Top-level windows appearing, and their names changing, wake the wait below.
    shell_e2e::watch_top_level_windows(display);

    pid_t shell = shell_e2e::spawn({test_locations::shell_binary()});
    ASSERT_GT(shell, 0);
    shell_e2e::wait_for_viewable_window(display, "Kestrelvane");
    std::optional<int> ended = shell_e2e::exited(shell);
    EXPECT_FALSE(ended.has_value()) << "status " << ended.value_or(-1);
    EXPECT_TRUE(std::filesystem::exists(sandbox.root() / "data" / "com.kestrelvane.desktop" / "logs" / "Kestrelvane.log"));

    if (!ended) {
        ::kill(shell, SIGTERM);
        ::waitpid(shell, nullptr, 0);
    }
    XCloseDisplay(display);
}

}  // namespace
