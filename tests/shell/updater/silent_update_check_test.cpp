/*
 * Drives the silent update loop and single passes against the fake update service, with waits that
 * never sleep. ManualWaits hands each scheduled continuation back to the test, which runs it with
 * elapse() to play one pass. LoopFixture stores a fixed install id before each test, so the
 * cohort, and with it the normal wait, is known in advance. The tests then read the fake's checks,
 * the captured log lines, the recorded spans and the restart flag. A pass stopped by a requested
 * stop token answers false, and the loop then schedules nothing more.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <stop_token>

#include "support/stop_scope.hpp"
#include "updater/install_id.hpp"
#include "updater/silent_update_check.hpp"
#include "updater_fixture.hpp"

namespace {

using namespace kestrelvane::updater;
using namespace std::chrono_literals;
using updatertest::Level;
using kestrelvane::shell::mdm::UpdateMode;
using updatertest::found_update;
using updatertest::Span;

// Records each wait and keeps its continuation for the test to run.
struct ManualWaits {
    std::vector<std::chrono::seconds> delays;
    std::function<void()> pending;

    Waiter waiter() {
        return [this](std::chrono::seconds delay, std::function<void()> then) {
            delays.push_back(delay);
            pending = std::move(then);
        };
    }
    // The continuation is moved out and cleared before it runs, because running it usually
    // schedules the next wait into pending; clearing afterwards would wipe that new one. When
    // nothing is pending, the assertion fails and returns from elapse.
    void elapse() {
        auto then = std::move(pending);
        pending = nullptr;
        ASSERT_TRUE(then);
        then();
    }
};

struct LoopFixture : testing::Test {
    updatertest::UpdaterApp fx;
    ManualWaits waits;
    std::atomic<bool> restart_pending{false};
    std::string id = "0123456789abcdef0123456789abcdef";

    // Writes a fixed 32-character id so the loop reads this id rather than making one, and every
    // LoopFixture test shares the same cohort.
    void SetUp() override {
        std::filesystem::create_directories(fx.data_dir);
        std::ofstream(fx.data_dir / "install-id", std::ios::binary) << id;
    }
    // The expected steady wait for the stored id, derived from its cohort the same way the loop is
    // expected to derive it.
    std::chrono::seconds normal() const { return normal_wait(cohort_of(id)); }
    void start() { run_update_loop(fx.app(), waits.waiter(), restart_pending, fx.env); }
};

// The expected values fit 18000 s plus 18 s per cohort: cohort 37 gives 18000 + 666 = 18666,
// cohort 99 gives 18000 + 1782 = 19782, and cohort 200 waits no longer than 99.
TEST(NormalWait, SpreadByCohort) {
    EXPECT_EQ(normal_wait(0), std::chrono::seconds(18000));
    EXPECT_EQ(normal_wait(37), std::chrono::seconds(18666));
    EXPECT_EQ(normal_wait(99), std::chrono::seconds(19782));
    EXPECT_EQ(normal_wait(200), std::chrono::seconds(19782));
}

// The loop waits 45 s before its first check. Each elapse then runs one pass, which finds nothing
// and schedules the cohort's normal wait.
TEST_F(LoopFixture, FirstWaitThenPassesForEver) {
    start();
    ASSERT_EQ(waits.delays, (std::vector<std::chrono::seconds>{45s}));
    EXPECT_TRUE(fx.fake->checks().empty());
    waits.elapse();
    waits.elapse();
    EXPECT_EQ(fx.fake->checks().size(), 2u);
    EXPECT_EQ(waits.delays, (std::vector<std::chrono::seconds>{45s, normal(), normal()}));
    EXPECT_EQ(fx.log(Level::Info), (std::vector<std::string>{"silent check: up to date", "silent check: up to date"}));
    EXPECT_TRUE(fx.spans().empty());
}

// For each non-auto mode the id file is removed and the waits are reset. The check then shows that
// the skipped pass still made a new id and took its wait from that id's cohort.
TEST_F(LoopFixture, PolicyOtherThanAutoSkipsButStillCreatesTheId) {
    for (auto mode : {UpdateMode::Manual, UpdateMode::Disabled}) {
        std::filesystem::remove(fx.data_dir / "install-id");
        fx.policy.update_mode = mode;
        waits = {};
        start();
        waits.elapse();
        EXPECT_TRUE(fx.fake->checks().empty());
        EXPECT_TRUE(std::filesystem::exists(fx.data_dir / "install-id"));
        std::ifstream in(fx.data_dir / "install-id");
        std::string created;
        in >> created;
        EXPECT_EQ(waits.delays.back(), normal_wait(cohort_of(created)));
    }
    EXPECT_EQ(fx.log(Level::Info), (std::vector<std::string>(2, "silent update check skipped by policy")));
    EXPECT_TRUE(fx.spans().empty());
}

// An http feed origin makes the client build fail: the pass logs only a warning, records no span
// and retries after 30 minutes.
TEST_F(LoopFixture, BuildFailureWarnsWithoutSpanAndWaitsHalfAnHour) {
    fx.env.feed_origin = "http://insecure.example.test";
    start();
    waits.elapse();
    EXPECT_EQ(fx.log(Level::Warn),
              (std::vector<std::string>{
                  "updater unavailable: The configured updater endpoint must use a secure protocol like `https`."}));
    EXPECT_TRUE(fx.spans().empty());
    EXPECT_EQ(waits.delays.back(), 1800s);
}

// A failed check is recorded as a check span with no target version and not required, then retried
// after 1800 s.
TEST_F(LoopFixture, CheckFailureRecordsCheckSpan) {
    fx.fake->set_check_result(support::fail("feed down"));
    start();
    waits.elapse();
    EXPECT_EQ(fx.log(Level::Warn), (std::vector<std::string>{"silent check failed: feed down"}));
    EXPECT_EQ(fx.spans(), (std::vector<Span>{{"check", "failed", std::nullopt, false}}));
    EXPECT_EQ(waits.delays.back(), 1800s);
}

// The required flag comes from the found update's raw data. A failed install leaves the restart
// flag down, and the next elapse checks again.
TEST_F(LoopFixture, InstallFailureRecordsSpanAndTriesAgain) {
    fx.fake->set_check_result(std::optional(found_update("24.1.0", {{"required", true}})));
    fx.fake->set_install_result(support::fail("installer refused"));
    start();
    waits.elapse();
    EXPECT_EQ(fx.log(Level::Info), (std::vector<std::string>{"update found: v24.1.0 (required: true)"}));
    EXPECT_EQ(fx.log(Level::Error), (std::vector<std::string>{"silent install failed: installer refused"}));
    EXPECT_EQ(fx.spans(), (std::vector<Span>{{"install", "failed", "24.1.0", true}}));
    EXPECT_FALSE(restart_pending.load());
    EXPECT_EQ(waits.delays.back(), 1800s);
    waits.elapse();
    EXPECT_EQ(fx.fake->checks().size(), 2u);
}

// With the stop already requested, a cancelled check or an abandoned installer wait counts as
// shutdown: nothing is logged or recorded, and the pass answers false. Started under the same
// stop, the loop runs its first pass after 45 s and then schedules no further wait.
TEST_F(LoopFixture, APassStoppedBecauseTheProgramEndsLeavesNoFailureBehindAndEndsTheLoop) {
    std::stop_source ending;
    ending.request_stop();
    support::StopScope scope(ending.get_token());
    fx.fake->set_check_result(support::fail("the request was cancelled"));
    EXPECT_FALSE(silent_update_pass(fx.app(), restart_pending, fx.env));
    fx.fake->set_check_result(std::optional(found_update("24.1.0")));
    fx.fake->set_install_result(support::fail("stopped waiting for the installer, which goes on"));
    EXPECT_FALSE(silent_update_pass(fx.app(), restart_pending, fx.env));
    EXPECT_TRUE(fx.log(Level::Warn).empty());
    EXPECT_TRUE(fx.log(Level::Error).empty());
    EXPECT_TRUE(fx.spans().empty());
    EXPECT_FALSE(restart_pending.load());

    start();
    waits.elapse();
    EXPECT_EQ(waits.delays, (std::vector<std::chrono::seconds>{45s}));
    EXPECT_FALSE(waits.pending);
}

// Download chunks of 40 and 60 out of 100 bytes yield progress events at 40 and 100 percent, then
// the restart notice, whose dialog shows on the backend loop. After a successful install the loop
// keeps waiting, but it runs no more checks and logs nothing.
TEST_F(LoopFixture, InstallSuccessRaisesFlagNoticeAndStopsPasses) {
    fx.fake->set_check_result(std::optional(found_update("24.1.0")));
    fx.fake->set_download({40, 60}, 100, std::string("installer"));
    start();
    waits.elapse();
    EXPECT_TRUE(restart_pending.load());
    EXPECT_EQ(fx.spans(), (std::vector<Span>{{"install", "ok", "24.1.0", false}}));
    EXPECT_EQ(fx.fake->installed_versions(), (std::vector<std::string>{"24.1.0"}));
    const auto events = fx.events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].payload.dump(), R"({"percent":40})");
    EXPECT_EQ(events[1].payload.dump(), R"({"percent":100})");
    EXPECT_EQ(events[2].name, "updater:restart_required");
    EXPECT_TRUE(fx.backend->run_until([&] { return fx.backend->dialogs().size() == 1; }, 5s));
    EXPECT_EQ(waits.delays.back(), normal());

    const auto lines = fx.log_count();
    waits.elapse();
    waits.elapse();
    EXPECT_EQ(fx.fake->checks().size(), 1u);
    EXPECT_EQ(fx.log_count(), lines);
    EXPECT_EQ(waits.delays.back(), normal());
}

// Only a JSON boolean true under required marks the span required; a string, a number, null, a
// missing key or a non-object all count as not required. The pass answers true here because an
// install failure lets the loop go on.
TEST(RequiredFlag, OnlyABooleanTrueCounts) {
    struct Case {
        support::Json raw;
        bool required;
    };
    for (const auto& c : {Case{{{"required", true}}, true}, Case{{{"required", false}}, false},
                          Case{{{"required", "true"}}, false}, Case{{{"required", 1}}, false},
                          Case{{{"required", nullptr}}, false}, Case{support::Json::object(), false},
                          Case{support::Json::array({true}), false}}) {
        updatertest::UpdaterApp fx;
        std::atomic<bool> pending{false};
        fx.fake->set_check_result(std::optional(found_update("24.1.0", c.raw)));
        fx.fake->set_install_result(support::fail("no"));
        EXPECT_TRUE(silent_update_pass(fx.app(), pending, fx.env));
        ASSERT_EQ(fx.spans().size(), 1u);
        EXPECT_EQ(fx.spans()[0].required, c.required) << c.raw.dump();
    }
}

// A zero delay runs the continuation on the application. The empty posted task wakes the backend
// loop so that run_until sees the flag.
TEST(RuntimeWaiter, RunsTheContinuationOnceTheDelayHasPassed) {
    updatertest::UpdaterApp fx;
    std::atomic<bool> ran{false};
    auto app = fx.app();
    runtime_waiter(app)(0s, [&ran, app] {
        ran = true;
        app.post([] {});  // wakes the loop the test waits on
    });
    EXPECT_TRUE(fx.backend->run_until([&] { return ran.load(); }, 5s));
}

}  // namespace
