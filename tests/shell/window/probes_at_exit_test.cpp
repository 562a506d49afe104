// A program that quits while hundreds of blocking tasks probe an origin that
// never answers runs its exit handlers only once every thread of its pool has
// ended, TLS's clean-up at exit included: it ends with its own status, and no
// exit handler tears TLS down beneath a thread. On a busy machine a run's
// teardown may outlast the pool's grace: it then ends without its exit
// handlers, as sound an end.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "framework/child_process.hpp"
#include "testing/locations.hpp"
#include "testing/tls/test_pki.hpp"
#include "testing/tls/tls_test_server.hpp"

namespace {

using namespace std::chrono_literals;

// Side by side. Each run costs a second and a half of processor time on
// its TLS set-ups, several times that under the sanitizers. Exit handlers run
// beneath the pool's threads show in every run, and crash many.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kRuns = 6;
#else
constexpr int kRuns = 20;
#endif
// Room for every probe of a run to connect.
constexpr int kBacklog = 1024;
constexpr int kLowestPriority = 19;

const std::regex kLeftBehind(
    R"((\d+ (blocking task\(s\) still running|thread\(s\) for blocking work still ending) at shutdown are left behind\n)+)");

TEST(ProbesAtExit, EveryRunEndsWithItsStatusOnceItsThreadsHaveEnded) {
    testing_tls::TempDir dir;
    // Made from a thread of the lowest priority, which the runs and their
    // threads inherit, so that tests running beside this one keep their timing.
    std::vector<std::unique_ptr<testing_tls::SilentListener>> origins;
    std::vector<std::unique_ptr<fwtest::ChildProcess>> runs;
    std::thread([&] {
        (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kLowestPriority);
        for (int i = 0; i < kRuns; ++i) {
            origins.push_back(std::make_unique<testing_tls::SilentListener>(kBacklog));
            runs.push_back(std::make_unique<fwtest::ChildProcess>(
                std::vector<std::string>{test_locations::probes_at_exit(), std::to_string(origins.back()->port())},
                std::vector<std::string>{}, dir.path().string()));
        }
    }).join();
    // Every run's status, in order; -1 for one that did not end.
    std::vector<int> statuses;
    int through_exit_handlers = 0;
    for (auto& run : runs) {
        ASSERT_TRUE(run->started());
        const auto status = run->wait_exit(60s);
        const std::string& output = run->pending_output();
        if (output == "0 pool thread(s) still ending at exit\n") {
            ++through_exit_handlers;
        } else {
            EXPECT_TRUE(std::regex_match(output, kLeftBehind)) << "run " << statuses.size() << ": " << output;
        }
        statuses.push_back(status.value_or(-1));
    }
    EXPECT_EQ(statuses, std::vector<int>(kRuns, 0));
    EXPECT_GT(through_exit_handlers, 0) << "every run outlasted the pool's grace";
    RecordProperty("runs that ended through their exit handlers", through_exit_handlers);
}

}  // namespace
