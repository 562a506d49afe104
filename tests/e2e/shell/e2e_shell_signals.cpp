// The session's end signals end the shell the way the tray's Quit does: the
// spans it had queued reach the trace collector, its single-instance socket
// goes, and it ends with status 0. Each case starts the shell's real start-up
// with spans queued (shell_with_queued_spans.cpp) and ends it one way. Once
// the end has begun, a further end signal changes nothing of it.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "config/build_settings.hpp"
#include "harness/e2e.hpp"
#include "os/single_instance.hpp"
#include "shell/telemetry/loopback_collector.hpp"
#include "shell_e2e.hpp"
#include "testing/locations.hpp"
#include "testing/scoped_env.hpp"

extern char** environ;

namespace {

using namespace std::chrono_literals;

// What shell_with_queued_spans records.
constexpr std::string_view kMarkedVersion = "0.0.0-queued";
constexpr std::size_t kQueuedSpans = 3;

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

struct Outcome {
    int status = -1;
    std::size_t spans = 0;
    bool socket_left = true;
};

// One start of the program in a sandbox of its own, with a trace collector
// of its own: starts side by side are independent. The environment is this
// start's while it is made; starts made together end in the reverse order.
class Start {
public:
    // `in_program`: the end the program begins itself (KV_E2E_END), or nullptr.
    explicit Start(const char* in_program)
        : endpoint_("OTEL_EXPORTER_OTLP_ENDPOINT", collector_.url("/v1/traces")),
          sampling_("OTEL_SAMPLING_RATE", std::nullopt),
          environment_("KV_ENVIRONMENT", std::nullopt),
          // The capture tray holds the Quit item; without it, closing main ends the program.
          tray_("KV_CAPTURE_V2_ENABLED",
                in_program != nullptr && std::string_view(in_program) == "quit" ? std::optional<std::string>("1")
                                                                                : std::nullopt),
          end_("KV_E2E_END", in_program ? std::optional<std::string>(in_program) : std::nullopt) {
        // Where the program listens, found as the program finds it.
        const auto socket = os::instance_socket_path(kestrelvane::config::APP_IDENTIFIER);
        if (!socket) {
            ADD_FAILURE() << socket.error().message;
            return;
        }
        socket_ = *socket;
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe: " << std::strerror(errno);
            return;
        }
        pid_ = start_shell(ready[1], sandbox_.root() / "output.txt");
        ::close(ready[1]);
        ready_ = ready[0];
    }
    ~Start() {
        if (ready_ >= 0) ::close(ready_);
    }
    Start(const Start&) = delete;
    Start& operator=(const Start&) = delete;

    // Once the program has queued its spans, and begun the end it was asked
    // for; false, with a failure, when it ended first.
    bool wait_queued() {
        if (pid_ <= 0 || ready_ < 0) return false;
        const std::string said = read_to_end(ready_);
        ::close(ready_);
        ready_ = -1;
        if (said == "queued\n") return true;
        ADD_FAILURE() << "the program ended with status " << wait_exit(pid_) << " before it queued its spans";
        pid_ = -1;
        return false;
    }
    bool listening() const { return std::filesystem::is_socket(socket_); }
    // Only while the program is there to take it (a pid of -1 is every process).
    void signal(int number) const {
        if (pid_ > 0) ::kill(pid_, number);
    }
    bool running() {
        if (!status_) status_ = pid_ > 0 ? shell_e2e::exited(pid_) : -1;
        return !status_;
    }

    Outcome wait_end() {
        Outcome outcome;
        if (!status_) status_ = pid_ > 0 ? wait_exit(pid_) : -1;
        outcome.status = *status_;
        for (const auto& request : collector_.requests()) outcome.spans += count(request.body, kMarkedVersion);
        std::error_code error;
        outcome.socket_left =
            std::filesystem::symlink_status(socket_, error).type() != std::filesystem::file_type::not_found;
        return outcome;
    }
    const std::filesystem::path& socket() const { return socket_; }

private:
    shell_e2e::Sandbox sandbox_;
    telemetry_test::LoopbackCollector collector_;
    testing_env::ScopedEnv endpoint_;
    testing_env::ScopedEnv sampling_;
    testing_env::ScopedEnv environment_;
    testing_env::ScopedEnv tray_;
    testing_env::ScopedEnv end_;
    std::filesystem::path socket_;
    int ready_ = -1;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

struct Ending {
    const char* name;
    int signal;  // 0: the tray's Quit item
};

void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.name; }

class ShellEnding : public testing::TestWithParam<Ending> {};

TEST_P(ShellEnding, FlushesTheQueuedSpansRemovesTheSocketAndEndsWithStatusZero) {
    const Ending ending = GetParam();
    e2e::Watchdog watchdog(90s);
    Start start(ending.signal == 0 ? "quit" : nullptr);
    ASSERT_TRUE(start.wait_queued());
    // The tray's Quit follows at once, and an ending program withdraws its link first.
    if (ending.signal != 0) {
        EXPECT_TRUE(start.listening()) << start.socket();
    }

    const auto signalled = std::chrono::steady_clock::now();
    if (ending.signal != 0) start.signal(ending.signal);
    const Outcome outcome = start.wait_end();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - signalled);

    std::printf("%s: status %d, %zu of %zu spans received, socket %s, ended %lld ms after the %s\n", ending.name,
                outcome.status, outcome.spans, kQueuedSpans, outcome.socket_left ? "left" : "removed",
                static_cast<long long>(took.count()), ending.signal != 0 ? "signal" : "spans were queued");

    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.spans, kQueuedSpans);
    EXPECT_FALSE(outcome.socket_left) << start.socket();
}

INSTANTIATE_TEST_SUITE_P(Endings, ShellEnding,
                         testing::Values(Ending{"Sigterm", SIGTERM}, Ending{"Sigint", SIGINT}, Ending{"Sighup", SIGHUP},
                                         Ending{"TrayQuit", 0}),
                         [](const testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

// An end, then an end signal every 10 ms while it runs: the first 10 ms
// after a first signal, or at once after the program began its own end.
struct LaterSignals {
    const char* name;
    const char* in_program;  // the end the program begins itself; or nullptr
    int first;               // the end begun by a signal; 0 with `in_program`
    int then;
};

void PrintTo(const LaterSignals& ending, std::ostream* out) { *out << ending.name; }

constexpr int kRuns = 10;
constexpr auto kApart = 10ms;

class ShellLaterSignals : public testing::TestWithParam<LaterSignals> {};

TEST_P(ShellLaterSignals, DoNotCutTheEndShort) {
    const LaterSignals ending = GetParam();
    e2e::Watchdog watchdog(120s);
    std::vector<std::unique_ptr<Start>> starts;
    for (int run = 0; run < kRuns; ++run) starts.push_back(std::make_unique<Start>(ending.in_program));

    std::vector<Outcome> outcomes(kRuns);
    std::vector<std::chrono::milliseconds> took(kRuns);
    std::vector<std::thread> runs;
    for (int run = 0; run < kRuns; ++run) {
        runs.emplace_back([&, run] {
            Start& start = *starts[run];
            if (!start.wait_queued()) return;
            const auto began = std::chrono::steady_clock::now();
            // The pace of the signals; the end is seen through waitpid.
            if (ending.first != 0) {
                start.signal(ending.first);
                std::this_thread::sleep_for(kApart);
            }
            while (start.running()) {
                start.signal(ending.then);
                std::this_thread::sleep_for(kApart);
            }
            outcomes[run] = start.wait_end();
            took[run] = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
        });
    }
    for (auto& run : runs) run.join();
    // The environment of each start is put back, the last made first.
    while (!starts.empty()) starts.pop_back();

    std::map<int, int> statuses;
    int short_of_spans = 0;
    int sockets_left = 0;
    for (const Outcome& outcome : outcomes) {
        ++statuses[outcome.status];
        if (outcome.spans != kQueuedSpans) ++short_of_spans;
        if (outcome.socket_left) ++sockets_left;
    }
    std::string tally;
    for (auto [status, times] : statuses) tally += " status " + std::to_string(status) + " x" + std::to_string(times);
    std::printf("%s, %d runs:%s; %d short of spans, %d left their socket; the longest end took %lld ms\n",
                ending.name, kRuns, tally.c_str(), short_of_spans, sockets_left,
                static_cast<long long>(std::ranges::max(took).count()));

    EXPECT_EQ(statuses[0], kRuns) << tally;
    EXPECT_EQ(short_of_spans, 0);
    EXPECT_EQ(sockets_left, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, ShellLaterSignals,
    testing::Values(LaterSignals{"SigtermThenSigterm", nullptr, SIGTERM, SIGTERM},
                    LaterSignals{"SigintThenSigint", nullptr, SIGINT, SIGINT},
                    LaterSignals{"SighupThenSighup", nullptr, SIGHUP, SIGHUP},
                    LaterSignals{"CtrlWThenSigterm", "close", 0, SIGTERM}),
    [](const testing::TestParamInfo<LaterSignals>& info) { return std::string(info.param.name); });

}  // namespace
