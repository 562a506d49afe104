/*
 * Tests that the main window opens the hosted origin or the local offline page depending on a
 * reachability answer, and that the bridge script is installed on either page. main_window_task
 * runs one probe, builds the window from its answer, logs a failed build under kStartupTarget and
 * follows a kestrelvane deep link taken from the program's arguments. RetryConnect wraps a probe
 * and navigates an existing main window to the origin root when the probe says reachable; calls
 * made while a probe is in flight share its answer. RetryAnswer and HeldProbe run calls on workers
 * and hold probes open, and HeadlessShell::run_until drives the loop until each check passes.
 */
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "shell/bridge/bridge_script.hpp"
#include "shell/window/headless_shell.hpp"
#include "shell/window/main_window.hpp"

namespace {

namespace window = kestrelvane::shell::window;
using shelltest::HeadlessShell;
using shelltest::kOriginRoot;
using shelltest::Level;

// Log target under which startup errors are expected, and checked to be absent.
constexpr const char* kStartupTarget = "kestrelvane_desktop_lib";

// Probe with a fixed answer that also checks it was handed the policy for kOriginRoot; the counter
// is atomic because probes run on worker threads.
window::ReachabilityProbe answers(bool reachable, std::atomic<int>* calls = nullptr) {
    return [reachable, calls](const kestrelvane::shell::nav_policy::NavPolicy& policy) {
        EXPECT_EQ(std::string(policy.app_origin.href()), kOriginRoot);
        if (calls != nullptr) ++*calls;
        return reachable;
    };
}

// One retry_connect on a worker; its answer, once the loop has delivered it.
class RetryAnswer {
public:
    void start(HeadlessShell& shell, const window::RetryConnect& retry) {
        auto app = shell.app();
        // The retry runs on a worker so it cannot block the loop that run_until drives; its
        // callback may fire on any thread, hence the mutex.
        app.spawn([this, app, retry] {
            retry(app, [this, app](bool value) {
                {
                    std::lock_guard lock(mutex_);
                    ++count_;
                    value_ = value;
                }
                app.post([] {});  // wakes the loop the test runs
            });
            {
                std::lock_guard lock(mutex_);
                returned_ = true;
            }
            // Same wake-up for returned_, which is set whether or not the callback has fired, so a
            // test can tell that a call returned before its answer existed.
            app.post([] {});
        });
    }
    void start(HeadlessShell& shell, const window::ReachabilityProbe& probe) {
        start(shell, window::RetryConnect(probe));
    }
    // Gives nullopt when run_until gives up before any answer arrives.
    std::optional<bool> wait(HeadlessShell& shell) {
        shell.run_until([&] {
            std::lock_guard lock(mutex_);
            return value_.has_value();
        });
        std::lock_guard lock(mutex_);
        return value_;
    }
    // True once the call has returned, answered or not, within 5 s.
    bool wait_returned(HeadlessShell& shell) {
        return shell.run_until([&] {
            std::lock_guard lock(mutex_);
            return returned_;
        });
    }
    // Tests expect 1, showing the callback fires exactly once per call.
    int count() {
        std::lock_guard lock(mutex_);
        return count_;
    }

private:
    std::mutex mutex_;
    std::optional<bool> value_;
    int count_ = 0;
    bool returned_ = false;
};

// A probe that holds until opened, with the answer given then.
class HeldProbe {
public:
    // Each call counts itself, wakes wait_for_probes, then blocks until open(); every held probe
    // then returns the same answer. It captures this, so the HeldProbe must outlive every retry
    // using it.
    window::ReachabilityProbe probe() {
        return [this](const kestrelvane::shell::nav_policy::NavPolicy&) {
            std::unique_lock lock(mutex_);
            ++probes_;
            changed_.notify_all();
            changed_.wait(lock, [&] { return open_; });
            return reachable_;
        };
    }
    // False if fewer than count probes have started within 5 s.
    bool wait_for_probes(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return probes_ >= count; });
    }
    // After this, probes already held and any later ones return reachable at once.
    void open(bool reachable) {
        std::lock_guard lock(mutex_);
        reachable_ = reachable;
        open_ = true;
        changed_.notify_all();
    }
    int probes() {
        std::lock_guard lock(mutex_);
        return probes_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int probes_ = 0;
    bool open_ = false;
    bool reachable_ = false;
};

// Title and size come from the configuration's "main" record, while the page is swapped for the
// hosted origin.
TEST(BuildMainWindow, OpensTheHostedApplicationWhenReachable) {
    HeadlessShell shell;
    ASSERT_TRUE(window::build_main_window(shell.app(), true).has_value());

    auto main = shell.backend->window("main");
    ASSERT_TRUE(main.has_value());
    EXPECT_EQ(main->url, kOriginRoot);
    EXPECT_EQ(main->record.title, "Kestrelvane");
    EXPECT_EQ(main->record.width, 1280);
    EXPECT_EQ(main->record.height, 840);
    // The configuration's own record is not changed.
    EXPECT_EQ(shell.app().context().window_record("main")->url, framework::WindowPage::local("index.html"));
}

TEST(BuildMainWindow, OpensTheOfflinePageWhenUnreachable) {
    HeadlessShell shell;
    ASSERT_TRUE(window::build_main_window(shell.app(), false).has_value());
    EXPECT_EQ(shell.url_of("main"), "app://localhost/index.html");
}

// The script carries the origin and the version "24.0.2"; it must be the last init script, with
// its second field true, on both the hosted and the offline page.
TEST(BuildMainWindow, InstallsTheBridgeScriptForTheMainFrameOnEitherPage) {
    const std::string expected = kestrelvane::shell::bridge::bridge_init_script(shelltest::kOrigin, "24.0.2");
    for (bool reachable : {true, false}) {
        HeadlessShell shell;
        ASSERT_TRUE(window::build_main_window(shell.app(), reachable).has_value());
        auto scripts = shell.backend->window("main")->init_scripts;
        ASSERT_FALSE(scripts.empty());
        EXPECT_EQ(scripts.back(), (framework::InitScript{expected, true})) << "reachable " << reachable;
    }
}

// Without a "main" record the build fails with "window not found" and no window is created.
TEST(BuildMainWindow, FailsWithoutTheRecord) {
    HeadlessShell shell({.main_record = false});
    auto built = window::build_main_window(shell.app(), true);
    ASSERT_FALSE(built.has_value());
    EXPECT_EQ(built.error().message, "window not found");
    EXPECT_FALSE(shell.backend->has_window("main"));
}

// Exactly one probe per task, and no error logged on either page.
TEST(MainWindowTask, ProbesThenOpensTheRightPage) {
    for (bool reachable : {true, false}) {
        HeadlessShell shell;
        std::atomic<int> probes{0};
        auto app = shell.app();
        app.spawn([app, &probes, reachable] { window::main_window_task(app, answers(reachable, &probes)); });
        ASSERT_TRUE(shell.run_until([&] { return shell.backend->has_window("main"); }));
        EXPECT_EQ(probes.load(), 1);
        EXPECT_EQ(shell.url_of("main"), reachable ? kOriginRoot : "app://localhost/index.html");
        EXPECT_TRUE(shell.log(Level::Error, kStartupTarget).empty());
    }
}

// run_pending flushes leftover backend work so a second error line would show; the task logs once
// and creates nothing.
TEST(MainWindowTask, LogsAFailedBuildOnceAndRunsOnWithoutAWindow) {
    HeadlessShell shell({.main_record = false});
    auto app = shell.app();
    app.spawn([app] { window::main_window_task(app, answers(true)); });
    ASSERT_TRUE(shell.run_until([&] { return !shell.log(Level::Error, kStartupTarget).empty(); }));
    shell.backend->run_pending();
    EXPECT_EQ(shell.log(Level::Error, kStartupTarget),
              std::vector<std::string>{"could not create the main window: window not found"});
    EXPECT_FALSE(shell.backend->has_window("main"));
}

// The injected create_window failure's own message is passed into the log line.
TEST(MainWindowTask, LogsTheFrameworksRefusal) {
    HeadlessShell shell;
    shell.backend->fail("create_window", "display gone", "main");
    auto app = shell.app();
    app.spawn([app] { window::main_window_task(app, answers(false)); });
    ASSERT_TRUE(shell.run_until([&] { return !shell.log(Level::Error, kStartupTarget).empty(); }));
    EXPECT_EQ(shell.log(Level::Error, kStartupTarget),
              std::vector<std::string>{"could not create the main window: display gone"});
}

// The deep link's path and query are applied on kOrigin with a single navigate after the window
// opens.
TEST(MainWindowTask, OpensTheDeepLinkTheProgramWasStartedWith) {
    HeadlessShell shell({.arguments = {"/usr/bin/kestrelvane_desktop", "kestrelvane://open/chat?cid=7"}});
    auto app = shell.app();
    app.spawn([app] { window::main_window_task(app, answers(true)); });
    ASSERT_TRUE(shell.run_until([&] { return shell.url_of("main") == shelltest::kOrigin + "/chat?cid=7"; }));
    EXPECT_EQ(shell.operations("navigate", "main").size(), 1u);
}

// No argument, a non-kestrelvane URL, and two deep links at once each leave the first page alone
// and hand nothing to the opener.
TEST(MainWindowTask, LeavesTheFirstPageAloneWithoutADeepLink) {
    for (std::vector<std::string> arguments :
         {std::vector<std::string>{"/usr/bin/kestrelvane_desktop"},
          std::vector<std::string>{"/usr/bin/kestrelvane_desktop", "https://example.com/x"},
          std::vector<std::string>{"/usr/bin/kestrelvane_desktop", "kestrelvane://open/a", "kestrelvane://open/b"}}) {
        HeadlessShell shell({.arguments = arguments});
        auto app = shell.app();
        app.spawn([app] { window::main_window_task(app, answers(true)); });
        ASSERT_TRUE(shell.run_until([&] { return shell.backend->has_window("main"); }));
        shell.backend->run_pending();
        EXPECT_TRUE(shell.operations("navigate", "main").empty()) << arguments.size();
        EXPECT_TRUE(shell.opener->opened().empty());
    }
}

// One retry scenario: the probe's answer, whether "main" was built (on the offline page), whether
// navigation is made to fail, and the answer expected.
struct RetryCase {
    const char* name;
    bool reachable;
    bool main_exists;
    bool navigate_fails;
    bool answer;
};

class RetryConnect : public testing::TestWithParam<RetryCase> {};

// The answer is true only when reachable, main exists and navigation succeeds. In
// "navigation_refused" the navigate is still recorded, but the answer is false and the offline
// page stays.
TEST_P(RetryConnect, AnswersWhetherTheNavigationWasIssued) {
    const auto& c = GetParam();
    HeadlessShell shell;
    if (c.main_exists) {
        ASSERT_TRUE(window::build_main_window(shell.app(), false).has_value());
    }
    if (c.navigate_fails) shell.backend->fail("navigate", "webview gone", "main");

    RetryAnswer answer;
    answer.start(shell, answers(c.reachable));
    EXPECT_EQ(answer.wait(shell), c.answer);
    shell.backend->run_pending();
    EXPECT_EQ(answer.count(), 1);

    const auto navigations = shell.operations("navigate", "main");
    if (c.reachable && c.main_exists) {
        ASSERT_EQ(navigations.size(), 1u);
        EXPECT_EQ(navigations[0].detail, kOriginRoot);
    } else {
        EXPECT_TRUE(navigations.empty());
    }
    if (c.main_exists) {
        EXPECT_EQ(shell.url_of("main"), c.answer ? kOriginRoot : "app://localhost/index.html");
    }
    // No outcome of a retry is logged.
    EXPECT_EQ(shell.log_count(), 0u);
}

// The lambda turns each case's name into its test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, RetryConnect,
    testing::Values(RetryCase{"unreachable", false, true, false, false},
                    RetryCase{"no_main", true, false, false, false},
                    RetryCase{"navigates", true, true, false, true},
                    RetryCase{"navigation_refused", true, true, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Even from a deep page (/chat?cid=1), a successful retry lands on the origin root.
TEST(RetryConnect, ReloadsTheHostedApplicationAtTheRoot) {
    HeadlessShell shell;
    ASSERT_TRUE(window::build_main_window(shell.app(), true).has_value());
    ASSERT_NE(shell.backend->request_navigation("main", shelltest::kOrigin + "/chat?cid=1"),
              framework::NavigationDecision::Deny);

    RetryAnswer answer;
    answer.start(shell, answers(true));
    EXPECT_EQ(answer.wait(shell), true);
    EXPECT_EQ(shell.url_of("main"), kOriginRoot);
}

// Call 0 holds the probe open; calls 1 to 3 must each return before it answers, so they do not
// start or wait on probes of their own. After open all four get the same answer from one probe,
// with at most one navigation.
TEST(RetryConnect, CallsMadeWhileAProbeIsInFlightShareItsOutcome) {
    for (bool reachable : {true, false}) {
        SCOPED_TRACE(reachable ? "reachable" : "unreachable");
        HeadlessShell shell;
        ASSERT_TRUE(window::build_main_window(shell.app(), false).has_value());
        HeldProbe held;
        const window::RetryConnect retry(held.probe());

        std::array<RetryAnswer, 4> calls;
        calls[0].start(shell, retry);
        ASSERT_TRUE(held.wait_for_probes(1));
        for (std::size_t i = 1; i < calls.size(); ++i) {
            calls[i].start(shell, retry);
            EXPECT_TRUE(calls[i].wait_returned(shell)) << "call " << i << " waits for the probe in flight";
        }
        held.open(reachable);
        for (auto& call : calls) EXPECT_EQ(call.wait(shell), reachable);
        shell.backend->run_pending();

        EXPECT_EQ(held.probes(), 1);
        EXPECT_EQ(shell.operations("navigate", "main").size(), reachable ? 1u : 0u);
        for (auto& call : calls) EXPECT_EQ(call.count(), 1);
    }
}

// Sharing lasts only while a probe is in flight: two calls made one after the other run two probes
// and two navigations.
TEST(RetryConnect, ACallAfterTheProbeHasLandedProbesAgain) {
    HeadlessShell shell;
    ASSERT_TRUE(window::build_main_window(shell.app(), false).has_value());
    std::atomic<int> probes{0};
    const window::RetryConnect retry(answers(true, &probes));
    RetryAnswer first;
    first.start(shell, retry);
    EXPECT_EQ(first.wait(shell), true);
    RetryAnswer second;
    second.start(shell, retry);
    EXPECT_EQ(second.wait(shell), true);
    EXPECT_EQ(probes.load(), 2);
    EXPECT_EQ(shell.operations("navigate", "main").size(), 2u);
}

}  // namespace
