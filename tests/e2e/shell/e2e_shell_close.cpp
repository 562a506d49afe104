// The program without the capture tray, seen from outside: started with no
// XDG_RUNTIME_DIR, as from a terminal under su, it takes a second start from
// the desktop, whose runtime and temporary folders differ; closing the main
// window with its close button ends the program with status 0 and removes
// its socket. What was logged before the logger existed reaches the log file.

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
    // As under su or in a container: no runtime folder, and a temporary
    // folder of the first start's own.
    const std::string runtime = std::getenv("XDG_RUNTIME_DIR");
    ::unsetenv("XDG_RUNTIME_DIR");
    const auto temporary = sandbox.root() / "tmp-terminal";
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

    // The running program listens in a private folder of its own in the
    // temporary folder, found through a link in its data folder.
    const auto link = sandbox.root() / "data" / "com.kestrelvane.desktop" / "instance" / "com.kestrelvane.desktop.sock";
    const auto socket = std::filesystem::read_symlink(link);
    const auto folder = socket.parent_path();
    EXPECT_EQ(folder.parent_path(), temporary);
    struct stat status{};
    ASSERT_EQ(::stat(folder.c_str(), &status), 0) << folder;
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    EXPECT_TRUE(std::filesystem::is_socket(socket));

    // A second start from the desktop hands over and ends instead of
    // becoming a second shell.
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    const auto desktop_temporary = sandbox.root() / "tmp-desktop";
    std::filesystem::create_directory(desktop_temporary);
    ::setenv("TMPDIR", desktop_temporary.c_str(), 1);
    pid_t second = shell_e2e::spawn({test_locations::shell_binary()});
    ASSERT_GT(second, 0);
    EXPECT_EQ(wait_exit(second), 0);
    EXPECT_FALSE(shell_e2e::exited(shell).has_value());

    // The hidden capture panel does not keep the program alive.
    shell_e2e::request_close(display, main);
    EXPECT_EQ(wait_exit(shell), 0);
    EXPECT_FALSE(std::filesystem::exists(folder)) << "the socket's folder outlived the program";
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));

    const auto log = read_text(sandbox.root() / "data" / "com.kestrelvane.desktop" / "logs" / "Kestrelvane.log");
    EXPECT_NE(log.find("[WARN] OTEL init failed (continuing without tracing): "), std::string::npos) << log;
    XCloseDisplay(display);
}

}  // namespace
