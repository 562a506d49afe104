// The program without the capture tray, seen from outside: with no
// XDG_RUNTIME_DIR a second start still hands over to the running one, and
// closing the main window with its close button ends the program with
// status 0. What was logged before the logger existed reaches the log file.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "harness/e2e.hpp"
#include "shell_e2e.hpp"
#include "testing/locations.hpp"
#include "x11_windows.hpp"

namespace {

// Waits for the process to end (the watchdog bounds the wait); its status.
int wait_exit(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string read_text(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(ShellClose, WithoutTheTrayClosingMainEndsTheProgram) {
    e2e::Watchdog watchdog(std::chrono::seconds(90));
    shell_e2e::Sandbox sandbox;
    // As under su or in a container: no runtime folder. The private one goes
    // into a temporary folder of this test's own.
    ::unsetenv("XDG_RUNTIME_DIR");
    const auto temporary = sandbox.root() / "tmp";
    std::filesystem::create_directory(temporary);
    ::setenv("TMPDIR", temporary.c_str(), 1);
    // Telemetry fails before the logger exists.
    ::setenv("OTEL_EXPORTER_OTLP_ENDPOINT", "http://bad host/v1/traces", 1);
    ::unsetenv("KV_CAPTURE_V2_ENABLED");

    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr) << "no display";
    shell_e2e::watch_top_level_windows(display);

    pid_t shell = shell_e2e::spawn({test_locations::shell_binary()});
    ASSERT_GT(shell, 0);
    const Window main = shell_e2e::wait_for_viewable_window(display, "Kestrelvane");

    // The running program listens in its private folder.
    const auto folder = temporary / ("com.kestrelvane.desktop-" + std::to_string(::geteuid()));
    struct stat status{};
    ASSERT_EQ(::stat(folder.c_str(), &status), 0) << folder;
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    EXPECT_TRUE(std::filesystem::is_socket(folder / "com.kestrelvane.desktop.sock"));

    // A second start hands over and ends instead of becoming a second shell.
    pid_t second = shell_e2e::spawn({test_locations::shell_binary()});
    ASSERT_GT(second, 0);
    EXPECT_EQ(wait_exit(second), 0);
    EXPECT_FALSE(shell_e2e::exited(shell).has_value());

    // The hidden capture panel does not keep the program alive.
    shell_e2e::request_close(display, main);
    EXPECT_EQ(wait_exit(shell), 0);

    const auto log = read_text(sandbox.root() / "data" / "com.kestrelvane.desktop" / "logs" / "Kestrelvane.log");
    EXPECT_NE(log.find("[WARN] OTEL init failed (continuing without tracing): "), std::string::npos) << log;
    XCloseDisplay(display);
}

}  // namespace
