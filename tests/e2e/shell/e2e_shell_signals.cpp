// The session's end signals end the shell the way the tray's Quit does: the
// spans it had queued reach the trace collector, its single-instance socket
// goes, and it ends with status 0. Each case starts the shell's real start-up
// with spans queued (shell_with_queued_spans.cpp) and ends it one way.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "config/build_settings.hpp"
#include "harness/e2e.hpp"
#include "os/single_instance.hpp"
#include "shell/telemetry/loopback_collector.hpp"
#include "shell_e2e.hpp"
#include "testing/locations.hpp"

extern char** environ;

namespace {

using namespace std::chrono_literals;

// What shell_with_queued_spans records.
constexpr std::string_view kMarkedVersion = "0.0.0-queued";
constexpr std::size_t kQueuedSpans = 3;

struct Ending {
    const char* name;
    int signal;  // 0: the tray's Quit item
};

// The program with descriptor 3 on `ready` and its output in `output`; its id.
pid_t start_shell(int ready, const std::filesystem::path& output) {
    const std::string program = test_locations::shell_with_queued_spans();
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ready, 3);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const int failed = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        ADD_FAILURE() << "cannot start " << program << ": " << std::strerror(failed);
        return -1;
    }
    return pid;
}

// What the program writes on descriptor 3 before it closes it.
std::string read_to_end(int fd) {
    std::string text;
    char buffer[64];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return text;
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

// Waits for the process to end (the watchdog bounds the wait); its status.
int wait_exit(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::size_t count(const std::string& text, std::string_view part) {
    std::size_t found = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++found;
    return found;
}

void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.name; }

class ShellEnding : public testing::TestWithParam<Ending> {};

TEST_P(ShellEnding, FlushesTheQueuedSpansRemovesTheSocketAndEndsWithStatusZero) {
    const Ending ending = GetParam();
    e2e::Watchdog watchdog(90s);
    shell_e2e::Sandbox sandbox;
    telemetry_test::LoopbackCollector collector;
    ::setenv("OTEL_EXPORTER_OTLP_ENDPOINT", collector.url("/v1/traces").c_str(), 1);
    ::unsetenv("OTEL_SAMPLING_RATE");
    ::unsetenv("KV_ENVIRONMENT");
    if (ending.signal == 0) {
        ::setenv("KV_CAPTURE_V2_ENABLED", "1", 1);
        ::setenv("KV_E2E_END", "quit", 1);
    } else {
        ::unsetenv("KV_CAPTURE_V2_ENABLED");
        ::unsetenv("KV_E2E_END");
    }
    // Where the program listens, found as the program finds it.
    const auto socket = os::instance_socket_path(kestrelvane::config::APP_IDENTIFIER);
    ASSERT_TRUE(socket.has_value()) << socket.error().message;

    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    const pid_t shell = start_shell(ready[1], sandbox.root() / "output.txt");
    ::close(ready[1]);
    ASSERT_GT(shell, 0);
    const std::string said = read_to_end(ready[0]);
    ::close(ready[0]);
    if (said != "queued\n") {
        const int status = wait_exit(shell);
        FAIL() << "the program ended with status " << status << " before it queued its spans";
    }
    // The tray's Quit follows at once, and an ending program withdraws its link first.
    if (ending.signal != 0) EXPECT_TRUE(std::filesystem::is_socket(*socket)) << *socket;

    const auto signalled = std::chrono::steady_clock::now();
    if (ending.signal != 0) ::kill(shell, ending.signal);
    const int status = wait_exit(shell);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - signalled);

    std::size_t spans = 0;
    for (const auto& request : collector.requests()) spans += count(request.body, kMarkedVersion);
    std::error_code error;
    const bool socket_left = std::filesystem::symlink_status(*socket, error).type() != std::filesystem::file_type::not_found;
    std::printf("%s: status %d, %zu of %zu spans received, socket %s, ended %lld ms after the %s\n", ending.name, status,
                spans, kQueuedSpans, socket_left ? "left" : "removed", static_cast<long long>(took.count()),
                ending.signal != 0 ? "signal" : "spans were queued");

    EXPECT_EQ(status, 0);
    EXPECT_EQ(spans, kQueuedSpans);
    EXPECT_FALSE(socket_left) << *socket;
}

INSTANTIATE_TEST_SUITE_P(Endings, ShellEnding,
                         testing::Values(Ending{"Sigterm", SIGTERM}, Ending{"Sigint", SIGINT}, Ending{"Sighup", SIGHUP},
                                         Ending{"TrayQuit", 0}),
                         [](const testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

}  // namespace
