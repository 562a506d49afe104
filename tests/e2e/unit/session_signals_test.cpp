#include "framework/gtk/session_signals.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <glib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>

extern char** environ;

namespace framework::gtk {
namespace {

struct Signal {
    int number;
    const char* name;
};

void PrintTo(const Signal& signal, std::ostream* out) { *out << signal.name; }

const Signal kEndSignals[] = {{SIGTERM, "Sigterm"}, {SIGINT, "Sigint"}, {SIGHUP, "Sighup"}};

std::string signal_name(const testing::TestParamInfo<Signal>& info) { return info.param.name; }

void (*disposition(int number))(int) {
    struct sigaction current{};
    ::sigaction(number, nullptr, &current);
    return current.sa_handler;
}

gboolean raise_flag(gpointer flag) {
    *static_cast<bool*>(flag) = true;
    return G_SOURCE_REMOVE;
}

// Runs the default main context until `done` holds; false when `limit` passed first.
bool iterate_until(const bool& done, guint limit_seconds) {
    bool late = false;
    const guint bound = g_timeout_add_seconds(limit_seconds, &raise_flag, &late);
    while (!done && !late) g_main_context_iteration(nullptr, TRUE);
    if (!late) g_source_remove(bound);
    return done;
}

// One line of /proc/<pid>/status, as a started program sees it.
std::uint64_t child_mask(const std::string& status, const std::string& field) {
    std::istringstream lines(status);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(field + ":", 0) == 0) return std::stoull(line.substr(field.size() + 1), nullptr, 16);
    }
    ADD_FAILURE() << "no " << field << " in " << status;
    return ~std::uint64_t{0};
}

// Which of the end signals a program started now finds blocked or ignored.
// Started as the shell starts the installer (posix_spawn) or itself again
// (exec): GLib's own spawning sets these signals back to their defaults.
std::uint64_t kept_from_started_program() {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return ~std::uint64_t{0};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    char* argv[] = {const_cast<char*>("cat"), const_cast<char*>("/proc/self/status"), nullptr};
    pid_t pid = -1;
    const int failed = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string status;
    char buffer[512];
    for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) != 0;) {
        if (got > 0) status.append(buffer, static_cast<std::size_t>(got));
        if (got < 0 && errno != EINTR) break;
    }
    ::close(out[0]);
    if (failed != 0) {
        ADD_FAILURE() << "cannot start cat: " << std::strerror(failed);
        return ~std::uint64_t{0};
    }
    ::waitpid(pid, nullptr, 0);
    std::uint64_t ours = 0;
    for (const Signal& signal : kEndSignals) ours |= std::uint64_t{1} << (signal.number - 1);
    return (child_mask(status, "SigBlk") | child_mask(status, "SigIgn")) & ours;
}

// A held watch lasts until the process exits: what follows a hold runs in a
// process of its own, which ends with status 0 when all is as it should be.
[[noreturn]] void end_process(bool as_it_should, const char* otherwise) {
    if (!as_it_should) std::fputs(otherwise, stderr);
    std::exit(as_it_should ? 0 : 1);
}

void watch_then_begin_to_end() {
    SessionSignals watch([] {});
    watch.hold();
}

class EndSignal : public testing::TestWithParam<Signal> {};

// The signal reaches the loop as a call, and the process lives on.
TEST_P(EndSignal, CallsBackOnTheLoopThreadInsteadOfEndingTheProcess) {
    int calls = 0;
    bool called = false;
    std::thread::id caller;
    {
        SessionSignals watch([&] {
            ++calls;
            called = true;
            caller = std::this_thread::get_id();
        });
        ASSERT_EQ(::raise(GetParam().number), 0);
        EXPECT_TRUE(iterate_until(called, 20));
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(caller, std::this_thread::get_id());
    }
    EXPECT_EQ(disposition(GetParam().number), SIG_DFL);
}

// nohup, or a job started in the background, asked for the signal to be ignored.
TEST_P(EndSignal, AnIgnoredSignalStaysIgnored) {
    const int number = GetParam().number;
    ASSERT_NE(::signal(number, SIG_IGN), SIG_ERR);
    {
        SessionSignals watch([] {});
        EXPECT_EQ(disposition(number), SIG_IGN);
        // The other signals are still watched.
        for (const Signal& other : kEndSignals) {
            if (other.number == number) continue;
            EXPECT_NE(disposition(other.number), SIG_DFL) << other.name;
        }
    }
    EXPECT_EQ(disposition(number), SIG_IGN);
    ::signal(number, SIG_DFL);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndSignal, testing::ValuesIn(kEndSignals), signal_name);

class EndingDeathTest : public testing::TestWithParam<Signal> {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// The watch is gone, and the process has not exited yet.
TEST_P(EndingDeathTest, OnceTheEndHasBegunNoEndSignalEndsTheProcess) {
    const int number = GetParam().number;
    EXPECT_EXIT(
        {
            watch_then_begin_to_end();
            ::raise(number);
            end_process(disposition(number) != SIG_IGN, "ignored, as a program started now would be\n");
        },
        testing::ExitedWithCode(0), "");
}

TEST_P(EndingDeathTest, AnIgnoredSignalStaysIgnored) {
    const int number = GetParam().number;
    EXPECT_EXIT(
        {
            ::signal(number, SIG_IGN);
            watch_then_begin_to_end();
            end_process(disposition(number) == SIG_IGN, "no longer ignored\n");
        },
        testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingDeathTest, testing::ValuesIn(kEndSignals), signal_name);

// What the shell starts (the installer, the opener's handler, WebKit's
// processes, the program itself again) ends on these signals like any
// program: nothing is blocked or ignored for it, while the signals are
// watched and once the end has begun.
TEST(SessionSignals, ProgramsStartedMeanwhileKeepTheDefaultActions) {
    SessionSignals watch([] {});
    EXPECT_EQ(kept_from_started_program(), 0u);
}

TEST(SessionSignalsDeathTest, ProgramsStartedOnceTheEndHasBegunKeepTheDefaultActions) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            watch_then_begin_to_end();
            end_process(kept_from_started_program() == 0, "blocked or ignored in a started program\n");
        },
        testing::ExitedWithCode(0), "");
}

// A test process goes on to make backend after backend.
TEST(SessionSignalsDeathTest, ANewWatchEndsTheHold) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            watch_then_begin_to_end();
            { SessionSignals next([] {}); }
            bool defaults = true;
            for (const Signal& signal : kEndSignals) defaults = defaults && disposition(signal.number) == SIG_DFL;
            end_process(defaults, "still held\n");
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace framework::gtk
