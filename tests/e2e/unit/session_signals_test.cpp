#include "framework/gtk/session_signals.hpp"

#include <gtest/gtest.h>

#include <glib.h>
#include <signal.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <thread>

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

// What the shell starts (the installer, the opener's handler, WebKit's
// processes) ends on these signals like any program: nothing is blocked or
// ignored for it.
TEST(SessionSignals, ProgramsStartedMeanwhileKeepTheDefaultActions) {
    SessionSignals watch([] {});
    gchar* output = nullptr;
    gint wait_status = 0;
    GError* error = nullptr;
    const gchar* argv[] = {"cat", "/proc/self/status", nullptr};
    ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                             &output, nullptr, &wait_status, &error))
        << (error ? error->message : "");
    const std::string status(output);
    g_free(output);
    std::uint64_t ours = 0;
    for (const Signal& signal : kEndSignals) ours |= std::uint64_t{1} << (signal.number - 1);
    EXPECT_EQ(child_mask(status, "SigBlk") & ours, 0u);
    EXPECT_EQ(child_mask(status, "SigIgn") & ours, 0u);
}

}  // namespace
}  // namespace framework::gtk
