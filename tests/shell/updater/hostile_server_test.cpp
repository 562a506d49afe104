// Broken or hostile update servers, each ended by a bound of the HTTP client
// (here shortened) with its own text, which reaches the page and the log.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "loopback_updates.hpp"
#include "testing/process_status.hpp"
#include "updater/check_on_request.hpp"
#include "updater/install_pending_update.hpp"
#include "updater/silent_update_check.hpp"

namespace {

using namespace std::chrono_literals;
using namespace kestrelvane::updater;
using testing_tls::http_response;
using updatertest::Level;

enum class Request { Feed, Download };

struct HostileCase {
    const char* name;
    Request request;
    // Empty: a listener that never completes a TLS handshake.
    std::optional<testing_tls::StreamHandler> answer;
    std::string error;
    std::chrono::milliseconds bound;  // the bound that must end it
};

constexpr std::uint64_t kFeedLimit = 64 * 1024;
constexpr std::uint64_t kDownloadLimit = 1024 * 1024;

struct HostileServers : testing::Test, updatertest::LoopbackUpdates {
    // The application, its clients bounded for the case. Only the listener
    // that never completes a handshake meets the short connection bound: a
    // handshake of a sanitized build on a busy machine can take longer, and
    // would end the other cases too soon with the wrong text.
    void start_for(const HostileCase& c) {
        auto options = client_options();
        if (!c.answer) options.connect_timeout = 300ms;
        options.low_speed = support::http::LowSpeedLimit{1000, 1s};
        start(options, kFeedLimit, kDownloadLimit);
    }

    // Runs one flow; answers the time it took.
    static std::chrono::milliseconds timed(const std::function<void()>& flow) {
        const auto start = std::chrono::steady_clock::now();
        flow();
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    }

    // Ended by the bound: not much sooner (libcurl rounds its clock to the
    // millisecond) and not much later (it looks at the low-speed bound about
    // once a second, and a busy machine can hold this process back for a
    // second or two more); far sooner than the whole-request bound, which
    // ends a request that the bound under test failed to end.
    void expect_within(std::chrono::milliseconds took, std::chrono::milliseconds bound) {
        EXPECT_GE(took + 50ms, bound);
        EXPECT_LT(took, bound + 3s);
    }
};

TEST_F(HostileServers, EachIsEndedByItsBoundWithAClearTextForThePageAndTheLog) {
    const std::string feed_head = http_response(200, {"Content-Type: application/json", "Content-Length: 4000"});
    const std::string download_head = http_response(200, {"Content-Length: 100000"});
    const std::string stalled = "the transfer stalled: fewer than 1000 bytes per second for 1 s";
    const std::vector<HostileCase> cases = {
        {"feed: headers then silence", Request::Feed, testing_tls::stall_after(feed_head), stalled, 1s},
        {"feed: one byte at a time", Request::Feed, testing_tls::drip_after(feed_head, 50ms), stalled, 1s},
        {"feed: no TLS handshake", Request::Feed, std::nullopt,
         "the server did not complete the connection within 300 ms", 300ms},
        {"feed: endless body", Request::Feed, testing_tls::endless_chunked(200),
         "the answer is larger than the limit of 65536 bytes", 0ms},
        {"download: headers then silence", Request::Download, testing_tls::stall_after(download_head), stalled, 1s},
        {"download: one byte at a time", Request::Download, testing_tls::drip_after(download_head, 50ms), stalled, 1s},
        {"download: endless body", Request::Download, testing_tls::endless_chunked(200),
         "the answer is larger than the limit of 1048576 bytes", 0ms},
        {"download: longer than its announced length", Request::Download,
         testing_tls::endless_chunked(200, {"Content-Length: 100000"}),
         "the answer is longer than its announced length of 100000 bytes", 0ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_for(c);
        std::optional<testing_tls::SilentListener> silent;
        std::optional<testing_tls::TlsTestServer> hostile;
        std::string origin;
        if (c.answer) {
            hostile.emplace(pki, *c.answer);
            origin = hostile->url("");
        } else {
            silent.emplace();
            origin = fmt::format("https://127.0.0.1:{}", silent->port());
        }
        if (c.request == Request::Feed) {
            fx->env.feed_origin = origin;
        } else {
            fx->env.feed_origin = server.url("");
            offer("24.1.0", "24.1.0", false, origin + "/download");
        }
        const auto rss_before = process_status::status_bytes("VmRSS:");
        process_status::restart_peak_memory();
        const auto events_before = fx->events().size();

        // The page: the result of a check on request, or the install command's answer.
        const auto page_took = timed([&] {
            if (c.request == Request::Feed) {
                check_for_updates_task(fx->app(), fx->env);
                const auto events = fx->events();
                ASSERT_EQ(events.size(), events_before + 1);
                EXPECT_EQ(events.back().name, "updater:result");
                EXPECT_EQ(events.back().payload, (support::Json{{"message", c.error}, {"status", "error"}}));
            } else {
                auto answer = install_pending_update(fx->app(), fx->env);
                ASSERT_FALSE(answer);
                EXPECT_EQ(answer.error().message, c.error);
            }
        });
        expect_within(page_took, c.bound);

        // The log: a background pass.
        std::atomic<bool> pending{false};
        const auto log_took = timed([&] { EXPECT_TRUE(silent_update_pass(fx->app(), pending, fx->env)); });
        expect_within(log_took, c.bound);
        const auto lines = c.request == Request::Feed ? fx->log(Level::Warn) : fx->log(Level::Error);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), (c.request == Request::Feed ? "silent check failed: " : "silent install failed: ") + c.error);
        EXPECT_FALSE(pending.load());

        // Neither the endless bodies nor the download grew the process.
        EXPECT_LT(process_status::status_bytes("VmHWM:"), rss_before + (32u << 20));
        EXPECT_TRUE(left_behind().empty());
        EXPECT_FALSE(installer_ran());
        RecordProperty(c.name, fmt::format("{} ms (page), {} ms (log): {}", page_took.count(), log_took.count(), c.error));
    }
}

}  // namespace
