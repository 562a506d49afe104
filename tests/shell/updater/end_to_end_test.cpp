// The update flows against a loopback HTTPS feed, with installers signed by
// the real minisign tool.

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <sys/wait.h>

#include <future>
#include <mutex>

#include "loopback_updates.hpp"
#include "shell/window/desktop_events.hpp"
#include "shell/window/main_window.hpp"
#include "support/utf8.hpp"
#include "testing/word_pipe.hpp"
#include "updater/check_on_request.hpp"
#include "updater/install_pending_update.hpp"
#include "updater/silent_update_check.hpp"

namespace {

using namespace kestrelvane::updater;
using kestrelvane::shell::mdm::UpdateChannel;
using updatertest::Level;
using namespace std::chrono_literals;

// Reaps the child process `pid` once it has ended, within `limit`.
bool reaped(pid_t pid, std::chrono::milliseconds limit = 10s) {
    // A pidfd becomes readable when the process ends, so polling it waits without reaping; waitpid
    // then collects the exit status only if that happened in time.
    const int watched = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    // Without a pidfd the caller gets false at once, without waiting.
    if (watched < 0) return false;
    pollfd ended{watched, POLLIN, 0};
    // Only 1, the single descriptor ready, counts; 0 is a timeout and -1 an error.
    const bool in_time = ::poll(&ended, 1, static_cast<int>(limit.count())) == 1;
    ::close(watched);
    return in_time && ::waitpid(pid, nullptr, 0) == pid;
}

struct EndToEnd : testing::Test, updatertest::LoopbackUpdates {
    // Each test starts the loopback application with the default client options before its body
    // runs.
    void SetUp() override { start(client_options()); }
};

TEST_F(EndToEnd, CheckOnRequestAsksTheFeedWithChannelAndCohort) {
    fx->policy.update_channel = UpdateChannel::Beta;
    fx->random_fails = true;  // no id can be stored: cohort 99
    offer("v24.1.0", "24.1.0");
    check_for_updates_task(fx->app(), fx->env);
    // The feed sees the platform, the running version, the channel and the cohort in the request
    // target.
    EXPECT_EQ(feed_target(), "/linux-x86_64/24.0.2?channel=beta&cohort=99");
    ASSERT_EQ(fx->events().size(), 1u);
    EXPECT_EQ(fx->events()[0].payload.at("status"), "update_available");
    EXPECT_EQ(fx->events()[0].payload.at("new_version"), "24.1.0");
}

TEST_F(EndToEnd, AFeedErrorThatIsNotUtf8StillReachesThePage) {
    // The main window must exist so the emitted event can be turned into a script for it.
    ASSERT_TRUE(kestrelvane::shell::window::build_main_window(fx->app(), true));
    // Replaces the recording emitter with the window's desktop emitter, so the payload travels all
    // the way to the page.
    fx->env.emit = [](const framework::AppHandle& app, std::string_view name, support::Json payload) {
        kestrelvane::shell::window::emit_desktop_event(app, name, std::move(payload));
    };
    {
        // manifest is shared with the server's handler, so it is swapped under mutex.
        std::lock_guard lock(mutex);
        // The version field carries a byte that is not valid UTF-8.
        manifest = testing_tls::http_response(200, {"Content-Type: application/json"}, "{\"version\":\"24.1.\xff\"}");
    }
    // The reader's text quotes the byte that is not UTF-8.
    const auto found = check_for_updates(fx->app(), fx->env);
    ASSERT_TRUE(std::holds_alternative<CheckError>(found));
    const auto raw = std::get<CheckError>(found).message;
    ASSERT_FALSE(support::is_valid_utf8(raw));
    std::string repaired;
    // The page is expected to receive the same message with its invalid bytes replaced by this
    // helper.
    support::append_utf8_replacing_invalid(repaired, raw);

    check_for_updates_task(fx->app(), fx->env);
    // Scripts for the window run only once the backend's queued work is drained.
    fx->backend->run_pending();
    const auto main = fx->backend->window("main");
    ASSERT_TRUE(main);
    ASSERT_EQ(main->evaluated_scripts.size(), 1u);
    const auto payload = support::Json{{"message", repaired}, {"status", "error"}};
    EXPECT_EQ(main->evaluated_scripts[0], kestrelvane::shell::window::desktop_event_script("updater:result", payload));
    // A second check that the status survives, independent of how desktop_event_script formats the
    // whole script.
    EXPECT_NE(main->evaluated_scripts[0].find("\"status\":\"error\""), std::string::npos);
}

TEST_F(EndToEnd, InstallCommandVerifiesRunsTheInstallerAndCleansUp) {
    // The first argument is the announced version and the second the version named in the
    // signature; here they agree.
    offer("24.1.0", "24.1.0");
    auto answer = install_pending_update(fx->app(), fx->env);
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_TRUE(installer_ran());
    // The single info line falls between download and install, and the last event is the 100
    // percent progress report.
    EXPECT_EQ(fx->log(Level::Info), (std::vector<std::string>{"Download complete; about to install"}));
    EXPECT_EQ(fx->events().back().payload.dump(), R"({"percent":100})");
    EXPECT_TRUE(left_behind().empty());
}

TEST_F(EndToEnd, TamperedOfferIsNeverRun) {
    // The feed announces 24.1.1 while the signature names 24.1.0, so verification rejects the file
    // after the download completes, which is why the info line still appears.
    offer("24.1.1", "24.1.0");
    auto answer = install_pending_update(fx->app(), fx->env);
    ASSERT_FALSE(answer);
    EXPECT_TRUE(answer.error().message.starts_with("The update was signed for version 24.1.0 but the update endpoint "
                                                   "announced version 24.1.1."));
    EXPECT_EQ(fx->log(Level::Info), (std::vector<std::string>{"Download complete; about to install"}));
    EXPECT_FALSE(installer_ran());
    EXPECT_TRUE(left_behind().empty());
}

TEST_F(EndToEnd, AFailedDownloadAnswerSendsNoProgress) {
    offer("24.1.0", "24.1.0");
    // Both a missing file and a server error fail before any byte is reported, leaving no progress
    // events, no info line and no folder.
    for (int status : {404, 500}) {
        {
            std::lock_guard lock(mutex);
            download_status = status;
        }
        auto answer = install_pending_update(fx->app(), fx->env);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().message, "the update download answered with status " + std::to_string(status));
    }
    EXPECT_TRUE(fx->events().empty());
    EXPECT_TRUE(fx->log(Level::Info).empty());
    EXPECT_FALSE(installer_ran());
    EXPECT_TRUE(left_behind().empty());
}

TEST_F(EndToEnd, BackgroundPassInstallsRequiredUpdate) {
    // The third argument marks the offer required, as the log line's required: true shows.
    offer("24.1.0", "24.1.0", true);
    std::atomic<bool> pending{false};
    // A successful background install returns false and sets pending; the failing-installer tests
    // expect true with pending left false.
    EXPECT_FALSE(silent_update_pass(fx->app(), pending, fx->env));
    EXPECT_TRUE(installer_ran());
    EXPECT_TRUE(pending.load());
    EXPECT_EQ(fx->spans(), (std::vector<updatertest::Span>{{"install", "ok", "24.1.0", true}}));
    EXPECT_EQ(fx->log(Level::Info)[0], "update found: v24.1.0 (required: true)");
    EXPECT_TRUE(left_behind().empty());
}

// The program quits while a background install waits for its installer and a
// check on request waits for a feed that does not answer. The installer goes
// on and reads its own file after the program has ended; the next start
// removes its folder once it has ended.
TEST_F(EndToEnd, AnInstallerStillRunningAtQuitKeepsItsFile) {
    // Two named pipes link the test and the installer script: said carries the script's reports,
    // and release lets it continue.
    testing_pipes::WordPipe said(dir.path() / "said");
    testing_pipes::WordPipe release(dir.path() / "release");
    ASSERT_TRUE(said.ready() && release.ready());
    const auto copy = dir.path() / "copy";
    // The script opens release read-write so the open does not block, reports its pid, waits up to
    // 30 s for a line, then copies its own file ($0) to copy and reports finished.
    set_installer("#!/bin/bash\nexec {release}<> " + updatertest::shell_quoted(release.path()) + "\necho \"started $$\" > " +
                  updatertest::shell_quoted(said.path()) + "\nread -t 30 _ <&$release\ncat \"$0\" > " +
                  updatertest::shell_quoted(copy) + "\necho finished > " + updatertest::shell_quoted(said.path()) + "\n");
    offer("24.1.0", "24.1.0");
    // A feed that never answers, and says when it is first asked.
    std::promise<void> asked;
    std::once_flag first;
    testing_tls::TlsTestServer silent_feed(
        pki, [&, stall = testing_tls::stall_after("")](const testing_tls::ReceivedRequest& request,
                                                       testing_tls::Connection& connection) {
            // call_once sets the promise only on the first request, since a second set_value would
            // throw.
            std::call_once(first, [&] { asked.set_value(); });
            stall(request, connection);
        });

    const auto app = fx->app();
    auto pending = std::make_shared<std::atomic<bool>>(false);
    // pending is shared-owned so it stays alive even if the blocking task outlives this scope.
    app.spawn_blocking("silent_update_check", [app, pending, env = fx->env] { silent_update_pass(app, *pending, env); });
    const auto started = said.next_word();
    ASSERT_TRUE(started.starts_with("started ")) << started;
    // Skips the eight characters of "started " to read the pid the script echoed.
    const pid_t installer_pid = std::stoi(started.substr(8));
    auto check_env = fx->env;
    check_env.feed_origin = silent_feed.url("");
    app.spawn_blocking("check_for_updates", [app, check_env] { check_for_updates_task(app, check_env); });
    // Both tasks are now blocked: the installer waits on release and the check waits on the silent
    // feed.
    ASSERT_EQ(asked.get_future().wait_for(10s), std::future_status::ready);

    // The logger is copied out so its lines stay readable after fx is destroyed.
    const auto log = fx->logger;
    app.exit(0);
    fx->backend->run_pending();
    ASSERT_EQ(fx->application().exit_code(), 0);
    // Destroying the fixture ends the program side while the installer still runs.
    fx.reset();

    // The program has ended; the installer goes on.
    ASSERT_TRUE(release.say("go\n"));
    ASSERT_EQ(said.next_word(), "finished\n");
    // The installer could read its own file after the program ended, so that file was not removed
    // at quit.
    EXPECT_EQ(updatertest::slurp(copy), installer);
    std::vector<std::string> errors;
    std::vector<std::string> infos;
    for (const auto& line : log->lines()) {
        if (line.level == Level::Error) errors.push_back(line.message);
        if (line.level == Level::Info) infos.push_back(line.message);
    }
    EXPECT_EQ(errors, std::vector<std::string>{});
    const auto left = left_behind();
    // Exactly one folder remains, the running installer's, and an info line names its full path.
    ASSERT_EQ(left.size(), 1u);
    EXPECT_NE(std::ranges::find(infos, "the installer goes on after the program: its folder " +
                                           (temp_root / left[0]).string() + " is left for the next start to remove"),
              infos.end());

    ASSERT_TRUE(reaped(installer_pid));
    // Once the installer is reaped, a second start over the same temporary root is expected to
    // remove the folder.
    start(client_options());
    EXPECT_TRUE(left_behind().empty()) << "the next start left the folder";
}

// A failing installer script and the exact message its ending must produce.
struct FailingInstaller {
    const char* name;
    std::string script;
    std::string error;
};

class InstallerThatFails : public EndToEnd, public testing::WithParamInterface<FailingInstaller> {};

TEST_P(InstallerThatFails, IsAnErrorForTheCommandAndTheBackgroundPass) {
    set_installer(GetParam().script);
    offer("24.1.0", "24.1.0", true);

    auto answer = install_pending_update(fx->app(), fx->env);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message, GetParam().error);
    EXPECT_TRUE(left_behind().empty());

    std::atomic<bool> pending{false};
    // The background pass reports the failure by returning true, leaving pending false, logging
    // one error and recording a failed span.
    EXPECT_TRUE(silent_update_pass(fx->app(), pending, fx->env));
    EXPECT_FALSE(pending.load());
    EXPECT_EQ(fx->log(Level::Error), (std::vector<std::string>{"silent install failed: " + GetParam().error}));
    EXPECT_EQ(fx->spans(), (std::vector<updatertest::Span>{{"install", "failed", "24.1.0", true}}));
    for (const auto& event : fx->events()) EXPECT_NE(event.name, "updater:restart_required");
    // Queued work is drained first so a dialog scheduled by the pass would have appeared.
    fx->backend->run_pending();
    EXPECT_TRUE(fx->backend->dialogs().empty());
    EXPECT_TRUE(left_behind().empty());
}

// One script exits with status 1 and the other kills itself with SIGKILL, covering a normal exit
// with failure and an ending by signal.
INSTANTIATE_TEST_SUITE_P(
    Endings, InstallerThatFails,
    testing::Values(FailingInstaller{"status_1", "#!/bin/sh\nexit 1\n", "the installer ended with status 1"},
                    FailingInstaller{"killed_by_a_signal", "#!/bin/sh\nkill -KILL $$\n",
                                     "the installer was ended by signal 9"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
