// A faulty offline page floods `retry_connect` while the hosted application
// never answers: the threads stay within the blocking pool's ceiling, every
// call is answered once within 10 s, and inline commands asked meanwhile are
// still answered within a second.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "framework/async_runtime.hpp"
#include "shell/dispatch/dispatch_fixture.hpp"
#include "shell/window/main_window.hpp"
#include "shell/window/probe.hpp"
#include "testing/process_status.hpp"
#include "testing/tls/tls_test_server.hpp"

namespace dispatch_test {
namespace {

using Clock = std::chrono::steady_clock;
namespace window = kestrelvane::shell::window;

constexpr std::size_t kCalls = 5000;
// How long an inline command may wait. The sanitizers make the loop's own
// work, handing 5,000 calls over, about three times slower.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::chrono::seconds kInlineBound{3};
#else
constexpr std::chrono::seconds kInlineBound{1};
#endif

std::chrono::milliseconds since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

// Samples the threads of the process and of the blocking pool every 10 ms
// until it goes (a thread lives at least as long as its task, and then idles
// for seconds); keeps the highest counts.
class ThreadPeaks {
public:
    explicit ThreadPeaks(std::function<std::size_t()> pool_threads)
        : sampler_([this, pool_threads = std::move(pool_threads)](std::stop_token stop) {
              while (!stop.stop_requested()) {
                  raise(process_, process_status::threads());
                  raise(pool_, pool_threads());
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
              }
          }) {}

    std::size_t process() const { return process_.load(); }
    std::size_t pool() const { return pool_.load(); }

private:
    static void raise(std::atomic<std::size_t>& peak, std::size_t now) {
        std::size_t seen = peak.load();
        while (now > seen && !peak.compare_exchange_weak(seen, now)) {
        }
    }

    std::atomic<std::size_t> process_{0};
    std::atomic<std::size_t> pool_{0};
    std::jthread sampler_;
};

class RetryFlood : public DispatchTest {
protected:
    RetryFlood() {
        // The real probe, with the program's roots and bound, of an origin
        // whose server takes the connection and never answers.
        services.retry_connect =
            window::RetryConnect([port = target.port()](const kestrelvane::shell::nav_policy::NavPolicy&) {
                const kestrelvane::shell::nav_policy::NavPolicy silent{
                    *support::url::parse(fmt::format("https://127.0.0.1:{}", port)), {}};
                return window::probe_app_origin(silent, window::ProbeOptions{});
            });
    }

    testing_tls::SilentListener target{4096};
};

TEST_F(RetryFlood, StaysUnderTheThreadCeilingAnswersEveryCallOnceAndKeepsTheLoopAnswering) {
    auto& runtime = handle().runtime();
    (void)runtime.executor();  // the runtime's workers are part of the baseline
    ThreadPeaks threads([&runtime] { return runtime.blocking_threads(); });
    const std::size_t baseline = process_status::threads();
    process_status::restart_peak_memory();

    std::size_t settled = 0;
    std::vector<framework::headless::PendingAnswer> retries;
    auto all_settled = [&] {
        while (settled < retries.size() && retries[settled].ready()) ++settled;
        return settled == retries.size();
    };
    std::chrono::milliseconds slowest_inline{0};
    int inline_calls = 0;
    // An inline command: asked, and answered on the loop.
    auto ask_inline = [&] {
        const auto asked = Clock::now();
        auto info = backend->invoke("main", {"bridge_info"});
        EXPECT_TRUE(info.wait(kInlineBound).has_value()) << "no answer to an inline command";
        slowest_inline = std::max(slowest_inline, since(asked));
        ++inline_calls;
    };

    const auto start = Clock::now();
    retries.reserve(kCalls);
    for (std::size_t i = 0; i < kCalls; ++i) retries.push_back(backend->invoke("main", {"retry_connect"}));
    // The first comes behind the whole flood: the loop hands every call to the
    // dispatcher before it.
    ask_inline();
    const auto handed_over = since(start);
    // Then one every tenth of a second while the calls are in flight.
    while (!all_settled() && since(start) < std::chrono::seconds(10)) {
        ask_inline();
        backend->run_until(all_settled, std::chrono::milliseconds(100));
    }
    const auto answered_after = since(start);
    EXPECT_TRUE(all_settled()) << settled << " of " << kCalls << " calls answered";
    EXPECT_LT(answered_after, std::chrono::seconds(10));
    EXPECT_LT(slowest_inline, kInlineBound);

    std::size_t wrong = 0;
    for (const auto& retry : retries) {
        wrong += retry.answer_count() == 1 && retry.wait(std::chrono::milliseconds(0)) ==
                                                   std::optional(framework::headless::PageAnswer(false))
                     ? 0
                     : 1;
    }
    EXPECT_EQ(wrong, 0u) << "calls not answered false exactly once";
    EXPECT_LE(threads.pool(), framework::BlockingPool::MAX_THREADS);
    EXPECT_LE(threads.process(), baseline + framework::BlockingPool::MAX_THREADS);

    RecordProperty("handed over after (ms)", static_cast<int>(handed_over.count()));
    RecordProperty("answered all after (ms)", static_cast<int>(answered_after.count()));
    RecordProperty("slowest inline command (ms)", static_cast<int>(slowest_inline.count()));
    RecordProperty("inline commands", inline_calls);
    RecordProperty("peak threads above the baseline", static_cast<int>(threads.process() - baseline));
    RecordProperty("peak pool threads", static_cast<int>(threads.pool()));
    RecordProperty("peak resident memory (MB)", static_cast<int>(process_status::status_bytes("VmHWM:") >> 20));
}

}  // namespace
}  // namespace dispatch_test
