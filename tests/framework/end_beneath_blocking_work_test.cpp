// A program that ends while blocking tasks it could not stop are still inside
// TLS ends with its own status: nothing those tasks use is torn down beneath
// them.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "child_process.hpp"
#include "testing/locations.hpp"
#include "testing/tls/tls_test_server.hpp"
#include "testing/word_pipe.hpp"

namespace {

using namespace std::chrono_literals;

// Side by side: each run waits out the pool's grace.
constexpr int kRuns = 20;
constexpr int kLowestPriority = 19;

TEST(EndBeneathBlockingWork, TlsTasksThatIgnoreTheStopRequestDoNotCrashTheEnd) {
    testing_tls::TempDir dir;
    const auto pki = testing_tls::make_test_pki(dir.path(), {"IP:127.0.0.1"});
    testing_pipes::WordPipe go(dir.path() / "go");
    ASSERT_TRUE(go.ready());
    // A peer for each run: one serves one connection at a time. Runs and
    // peers spin in TLS on purpose; they are made from a thread of the lowest
    // priority, which their threads and processes inherit, so that tests
    // running beside this one keep their timing.
    std::vector<std::unique_ptr<testing_tls::TlsTestServer>> peers;
    std::vector<std::unique_ptr<fwtest::ChildProcess>> runs;
    std::thread([&] {
        (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kLowestPriority);
        for (int i = 0; i < kRuns; ++i) {
            peers.push_back(std::make_unique<testing_tls::TlsTestServer>(
                pki, [](const testing_tls::ReceivedRequest&) { return testing_tls::http_response(200, {}, "ok"); }));
            runs.push_back(std::make_unique<fwtest::ChildProcess>(
                std::vector<std::string>{test_locations::tls_tasks_at_exit(), peers.back()->url("/"),
                                         pki.ca_file.string(), go.path().string()},
                std::vector<std::string>{}, dir.path().string()));
        }
    }).join();
    for (const auto& run : runs) ASSERT_TRUE(run->started());
    std::vector<bool> ready;
    for (auto& run : runs) ready.push_back(run->read_line(60s) == "ready");
    ASSERT_TRUE(go.say(std::string(kRuns, 'g')));
    // Every run's status, in order; -1 for one that did not get its tasks going or did not end.
    std::vector<int> statuses;
    for (auto& run : runs) {
        const auto status = run->wait_exit(60s);
        const bool began = ready[statuses.size()];
        EXPECT_TRUE(began && run->pending_output() == "8 blocking task(s) still running at shutdown are left behind\n")
            << "run " << statuses.size() << " did not end beneath its tasks: " << run->pending_output();
        statuses.push_back(began && status ? *status : -1);
    }
    EXPECT_EQ(statuses, std::vector<int>(kRuns, 0));
}

}  // namespace
