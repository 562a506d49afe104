// The page's task commands on a runtime of two workers, while two update
// checks trickle in just above the low-speed bound and an install waits for
// its installer: each command still answers in time, an unrelated task still
// starts at once, and the application still ends promptly.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "framework/blocking_pool.hpp"
#include "framework/http_update_service.hpp"
#include "framework/service_plugins.hpp"
#include "framework/window.hpp"
#include "lib/dispatch.hpp"
#include "lib/dispatch_services.hpp"
#include "menu/app_menu_actions.hpp"
#include "shell/signin/listener_slot.hpp"
#include "shell/signin/signin_clients.hpp"
#include "shell/updater/loopback_updates.hpp"
#include "shell/window/main_window.hpp"
#include "shell/window/probe.hpp"
#include "updater/check_on_request.hpp"
#include "updater/install_pending_update.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace signin = kestrelvane::shell::signin;

const std::string kState = "concurrency-state_0123456789";
const std::string kGrant = "Concurrency-grant_0123456789abcdefghijklmno";
const std::string kSigninUrl =
    "https://app.example.test/api/auth/sso/authorize?workspace=acme&desktop_req=Concurrency-req_0123456789abcdefghijklmnopq";

std::chrono::milliseconds since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

// Counts arrivals; a test waits for a count, bounded.
class Arrivals {
public:
    void add() {
        std::lock_guard lock(mutex_);
        ++count_;
        changed_.notify_all();
    }
    bool wait_for(int count, Clock::duration limit) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return count_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

// A feed answer of 1 MB at 1.2 KB/s: above the low-speed bound of 1 KB/s, so
// it would take about 14 minutes.
testing_tls::StreamHandler trickle(Arrivals& asked, const std::atomic<bool>& give_up) {
    return [&asked, &give_up](const testing_tls::ReceivedRequest&, testing_tls::Connection& connection) {
        asked.add();
        if (!connection.send(testing_tls::http_response(200, {"Content-Type: application/json", "Content-Length: 1000000"}))) {
            return;
        }
        const std::string step(12, ' ');
        while (!give_up && connection.wait_while_open(10ms) && connection.send(step)) {
        }
    };
}

class TaskCommands : public testing::Test, public updatertest::LoopbackUpdates {
protected:
    void SetUp() override {
        std::filesystem::create_directories(temp_root);
        // The installer says it has started, then waits until the test lets
        // it go, 30 s at most; the release pipe is open before it says so.
        ASSERT_EQ(::mkfifo(started_path.c_str(), 0600), 0);
        ASSERT_EQ(::mkfifo(release_path.c_str(), 0600), 0);
        started_fd = ::open(started_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(started_fd, 0);
        set_installer("#!/bin/bash\nexec 3<> " + updatertest::shell_quoted(release_path) + "\necho started > " +
                      updatertest::shell_quoted(started_path) + "\nread -t 30 _ <&3\nexit 0\n");

        // The program's bounds, with the test CA.
        auto feed_options = framework::feed_client_options();
        feed_options.ca_file = pki.ca_file;
        auto download_options = framework::download_client_options();
        download_options.ca_file = pki.ca_file;
        auto service = make_service(feed_options, download_options);
        ASSERT_TRUE(service);

        const auto pubkey = key.pubkey_base64();
        fx = std::make_unique<updatertest::UpdaterApp>(
            service,
            [&](framework::AppContext& context) {
                context.plugin_settings["updater"]["pubkey"] = pubkey;
                context.authority.own_manifest_present = false;  // own commands pass from local pages
            },
            [&](framework::Builder& builder) {
                builder.plugin(std::make_shared<framework::OpenerPlugin>(opener))
                    .invoke_handler([this](const framework::AppHandle& app, framework::Invoke& invoke) {
                        return kestrelvane::dispatch_command(app, invoke, services);
                    });
            });
        fx->env.feed_origin = server.url("");
        offer("24.1.0", "24.1.0");

        for (auto* feed_server : {&trickling_a, &trickling_b}) {
            auto env = fx->env;
            env.feed_origin = feed_server->url("");
            env.emit = [this](const framework::AppHandle&, std::string_view name, support::Json payload) {
                std::lock_guard lock(results_mutex);
                if (name == kestrelvane::updater::RESULT_EVENT) check_results.push_back(std::move(payload));
            };
            check_envs.push_back(std::move(env));
        }
        fx->app().on_menu_event([this](const framework::AppHandle& app, const framework::MenuEvent& event) {
            kestrelvane::menu::on_app_menu_event_with(app, event, [this](const framework::AppHandle& handle) {
                kestrelvane::updater::check_for_updates_task(handle, check_envs.at(checks_started++));
            });
        });

        services.signin = std::make_shared<signin::SigninSlots>();
        services.app_origin = [] {
            return std::make_shared<const support::url::Url>(*support::url::parse("https://app.example.test"));
        };
        services.retry_connect = kestrelvane::shell::window::RetryConnect(
            [this](const kestrelvane::shell::nav_policy::NavPolicy&) { return probe_server_reachable(); });
        services.install_pending_update = [this, env = fx->env](const framework::AppHandle& app) {
            auto installed = kestrelvane::updater::install_pending_update(app, env);
            std::lock_guard lock(results_mutex);
            install_result = installed;
            return installed;
        };

        auto main = framework::WindowBuilder::from_config(fx->app(), "main");
        ASSERT_TRUE(main.has_value());
        ASSERT_TRUE(main->build().has_value());
        fx->backend->run_pending();
    }

    void TearDown() override {
        give_up = true;
        fx.reset();
        release_installer();
        if (started_fd >= 0) ::close(started_fd);
    }

    bool probe_server_reachable() {
        kestrelvane::shell::nav_policy::NavPolicy policy{*support::url::parse(probe_server.url("")), {}};
        kestrelvane::shell::window::ProbeOptions options;
        options.test_ca_file = pki.ca_file;
        return kestrelvane::shell::window::probe_app_origin(policy, options);
    }

    // True once the installer has said it started, within `limit`.
    bool installer_started(std::chrono::milliseconds limit) {
        pollfd watched{started_fd, POLLIN, 0};
        if (::poll(&watched, 1, static_cast<int>(limit.count())) != 1) return false;
        char said[16] = {};
        return ::read(started_fd, said, sizeof said) > 0 && std::string_view(said).starts_with("started");
    }

    // Lets a waiting installer end; nothing when none waits.
    void release_installer() {
        const int fd = ::open(release_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return;
        (void)!::write(fd, "go\n", 3);
        ::close(fd);
    }

    std::vector<support::Json> results() {
        std::lock_guard lock(results_mutex);
        return check_results;
    }

    std::optional<support::Result<void>> installed() {
        std::lock_guard lock(results_mutex);
        return install_result;
    }

    std::filesystem::path started_path = dir.path() / "installer-started";
    std::filesystem::path release_path = dir.path() / "installer-release";
    int started_fd = -1;

    std::atomic<bool> give_up{false};  // ends the trickles when the test fails
    Arrivals asked;
    testing_tls::TlsTestServer trickling_a{pki, trickle(asked, give_up)};
    testing_tls::TlsTestServer trickling_b{pki, trickle(asked, give_up)};
    testing_tls::TlsTestServer probe_server{pki, [](const testing_tls::ReceivedRequest&) {
                                                return testing_tls::http_response(404);
                                            }};

    std::shared_ptr<framework::headless::FakeOpener> opener = std::make_shared<framework::headless::FakeOpener>();
    kestrelvane::CommandServices services;
    std::vector<kestrelvane::updater::UpdaterEnv> check_envs;
    std::atomic<std::size_t> checks_started{0};
    std::mutex results_mutex;
    std::vector<support::Json> check_results;
    std::optional<support::Result<void>> install_result;
};

TEST_F(TaskCommands, AnswerInTimeWhileChecksTrickleAndTheInstallerWaitsAndTheAppStillEndsPromptly) {
    // Outlives the application: the pending answers point at it.
    const auto backend_owner = fx->backend;
    auto& backend = *backend_owner;

    // Two checks on request, each reading a feed that trickles.
    backend.choose_menu_item("check_updates");
    backend.choose_menu_item("check_updates");
    ASSERT_TRUE(asked.wait_for(2, 20s)) << "the checks did not reach their feeds";

    // An install whose installer then waits.
    auto install = backend.invoke("main", {"install_pending_update"});
    backend.run_pending();  // hands it to the dispatcher
    const auto install_start = Clock::now();
    const bool installing = installer_started(20s);
    EXPECT_TRUE(installing) << "the installer did not start within 20 s";
    RecordProperty("installer started after (ms)", static_cast<int>(since(install_start).count()));

    // An unrelated task starts at once.
    auto ran = std::make_shared<Arrivals>();
    const auto spawned = Clock::now();
    fx->app().spawn("unrelated", [ran] { ran->add(); });
    EXPECT_TRUE(ran->wait_for(1, 1s)) << "an unrelated task waited more than 1 s to start";
    RecordProperty("unrelated task started after (ms)", static_cast<int>(since(spawned).count()));

    // A sign-in wait answers the browser's callback within 1 s.
    auto listened = backend.invoke("main", {"desktop_signin_listen"});
    const auto port = listened.wait(10s);
    ASSERT_TRUE(port && port->has_value() && (*port)->is_number_unsigned());
    auto signin_wait = backend.invoke("main", {"desktop_signin_wait", {{"url", kSigninUrl}, {"state", kState}}});
    const auto called_back = Clock::now();
    auto browser = std::async(std::launch::async, [port = (*port)->get<std::uint16_t>()] {
        return signin::testing::curl_get(fmt::format("http://127.0.0.1:{}/callback?state={}&grant={}", port, kState, kGrant));
    });
    const auto granted = signin_wait.wait(5s);
    const auto signin_took = since(called_back);
    EXPECT_TRUE(granted.has_value()) << "no sign-in answer within 5 s";
    EXPECT_EQ(signin_wait.value_text(), "{\"grant\":\"" + kGrant + "\",\"error\":null}");
    EXPECT_LT(signin_took, 1s);
    EXPECT_TRUE(browser.get().ok);
    RecordProperty("sign-in answered after (ms)", static_cast<int>(signin_took.count()));

    // A retry answers within the probe's bound.
    const auto retried = Clock::now();
    auto retry = backend.invoke("main", {"retry_connect"});
    const auto reachable = retry.wait(10s);
    const auto retry_took = since(retried);
    EXPECT_EQ(reachable, std::optional(framework::headless::PageAnswer(true))) << "no retry answer within 10 s";
    EXPECT_LT(retry_took, kestrelvane::shell::window::PROBE_TIMEOUT);
    RecordProperty("retry_connect answered after (ms)", static_cast<int>(retry_took.count()));

    // All of it happened while the checks and the install were still going on.
    EXPECT_TRUE(results().empty());
    EXPECT_FALSE(installed().has_value());

    // The application ends without waiting for the trickles or the installer:
    // they are asked to stop, and do so before any of them is left behind.
    std::promise<void> ended;
    std::thread watchdog([&give_up = give_up, done = ended.get_future()] {
        if (done.wait_for(20s) != std::future_status::ready) give_up = true;
    });
    const auto teardown = Clock::now();
    fx.reset();
    const auto teardown_took = since(teardown);
    ended.set_value();
    watchdog.join();
    EXPECT_LT(teardown_took, framework::BlockingPool::DEFAULT_GRACE);
    RecordProperty("teardown took (ms)", static_cast<int>(teardown_took.count()));
    const auto stopped_checks = results();
    ASSERT_EQ(stopped_checks.size(), 2u);
    for (const auto& result : stopped_checks) {
        EXPECT_EQ(result, (support::Json{{"message", "the request was cancelled"}, {"status", "error"}}));
    }
    if (installing) {
        const auto stopped_install = installed();
        ASSERT_TRUE(stopped_install.has_value());
        ASSERT_FALSE(stopped_install->has_value());
        EXPECT_EQ(stopped_install->error().message, "stopped waiting for the installer, which goes on");
    }
}

}  // namespace
