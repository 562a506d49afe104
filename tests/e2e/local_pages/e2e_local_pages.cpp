// The shell's own local pages in WebKitGTK: the embedded offline page in
// `main` and the capture panel page in `capturePanel`, built through the
// shell's navigation guard with the shipped context, so every page command
// passes the real capability check and the real dispatcher. The pages'
// timers and clock are driven by the test (page_clock.hpp); `retry_connect`
// is answered by the test, so the page can be seen while an answer is
// pending.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "config/asset_table.hpp"
#include "config/context.hpp"
#include "framework/app.hpp"
#include "framework/local_pages.hpp"
#include "harness/e2e.hpp"
#include "lib/dispatch.hpp"
#include "lib/dispatch_services.hpp"
#include "local_pages/page_clock.hpp"
#include "local_pages/page_query.hpp"
#include "shell/bridge/bridge_script.hpp"
#include "shell/nav_policy/nav_policy.hpp"
#include "shell/shell_e2e.hpp"
#include "shell/window/capture_panel.hpp"
#include "shell/window/guard.hpp"

namespace {

using local_pages_e2e::ask_page;
using local_pages_e2e::deferred;
using local_pages_e2e::run_in_page;
using nlohmann::json;

constexpr const char* kMain = "Kestrelvane";
constexpr const char* kPanel = "Kestrelvane Capture";

const char* const kOfflineTitle = "You are offline";
const char* const kOfflineMessage = "Kestrelvane could not be reached. We will keep trying.";
const char* const kConnectingTitle = "Connecting to Kestrelvane";
const char* const kConnectingMessage = "Checking your connection.";

struct Run {
    std::optional<framework::AppHandle> app;
    // Every command that reached the dispatcher, in order.
    std::vector<std::string> handled;
    // Answers of `retry_connect` calls still pending.
    std::vector<std::function<void(bool)>> retries;
    // The offline page's retry timer and the panel's refresh timer.
    json retry_timer;
    json refresh_timer;
};

Run& run() {
    static Run state;
    return state;
}

std::size_t count_handled(std::string_view command) {
    return static_cast<std::size_t>(std::count(run().handled.begin(), run().handled.end(), command));
}

// A step that notes how many commands were handled so far.
std::function<bool()> remember_handled(std::size_t& mark) {
    return [&mark] {
        mark = run().handled.size();
        return true;
    };
}

// The commands handled after the first `from` ones.
std::vector<std::string> handled_since(std::size_t from) {
    return {run().handled.begin() + static_cast<std::ptrdiff_t>(std::min(from, run().handled.size())),
            run().handled.end()};
}

constexpr const char* kOfflineState = R"JS(JSON.stringify({
  title: document.getElementById("title").textContent,
  message: document.getElementById("message").textContent,
  retry: document.getElementById("retry").textContent,
  retryDisabled: document.getElementById("retry").disabled,
  url: location.href,
  timers: window.__testClock.list(),
}))JS";

constexpr const char* kPanelState = R"JS(JSON.stringify({
  visibility: document.visibilityState,
  elapsed: document.getElementById("elapsed").textContent,
  timers: window.__testClock.list(),
}))JS";

// Sends `bridge_info` after `script`: once it has reached the dispatcher,
// every command the script sent has too (one channel, in order).
std::string then_marker(const std::string& script) {
    return script + "; window.__IPC__.invoke('bridge_info');";
}

// Waits for the marker after `mark`, then checks what came before it.
std::function<bool()> sent_before_marker(const std::size_t& mark, std::vector<std::string> expected) {
    expected.push_back("bridge_info");
    return [&mark, expected] {
        const auto since = handled_since(mark);
        if (std::find(since.begin(), since.end(), "bridge_info") == since.end()) return false;
        EXPECT_EQ(since, expected);
        return true;
    };
}

void expect_texts(const json& state, const char* title, const char* message) {
    EXPECT_EQ(state["title"], json(title)) << state;
    EXPECT_EQ(state["message"], json(message)) << state;
}

void answer_retries(bool reached) {
    auto pending = std::move(run().retries);
    run().retries.clear();
    for (auto& answer : pending) answer(reached);
}

// Refused by the capability check from every page; the dispatcher never
// sees it.
std::function<bool()> install_update_is_refused(const char* window) {
    return ask_page(window, R"JS(
window.__installAnswer ??= window.__IPC__.invoke("install_pending_update").then(
    (value) => ({ ok: value }), (error) => ({ error: String(error) }));
window.__installAnswer.then((answer) => { window.__installDone = answer; });
JSON.stringify(window.__installDone ?? null))JS",
                    [](const json& answer) {
                        if (answer.is_null()) return false;
                        EXPECT_EQ(answer, json({{"error", "Command install_pending_update not allowed by ACL"}}));
                        return true;
                    });
}

// True when the page has exactly one timer and it is of this kind; it is
// stored in `slot`.
bool take_timer(const json& state, const char* kind, json& slot) {
    const auto& timers = state["timers"];
    if (timers.size() != 1 || timers[0]["kind"] != kind) return false;
    slot = timers[0];
    return true;
}

std::string fire(const json& timer) {
    return "if (!window.__testClock.fire(" + timer["id"].dump() + ")) throw new Error('no such timer')";
}

void add_offline_page_steps(shell_e2e::Steps& steps) {
    static std::size_t mark = 0;
    steps
        .then("the offline page has loaded in main",
              [] { return shell_e2e::loaded_uri(kMain) == framework::local_page_url("index.html"); })
        .then("right after load it shows the offline texts and one 15 s interval",
              ask_page(kMain, kOfflineState,
                       [](const json& state) {
                           expect_texts(state, kOfflineTitle, kOfflineMessage);
                           EXPECT_EQ(state["retry"], json("Try again"));
                           EXPECT_EQ(state["retryDisabled"], false);
                           EXPECT_TRUE(take_timer(state, "interval", run().retry_timer)) << state;
                           EXPECT_EQ(run().retry_timer["delay"], 15000);
                           EXPECT_EQ(count_handled("retry_connect"), 0u);
                           return true;
                       }))
        .then("Try again is clicked", remember_handled(mark))
        .then("(the click)", run_in_page(kMain, then_marker("document.getElementById('retry').click()")))
        .then("retry_connect reaches the dispatcher", sent_before_marker(mark, {"retry_connect"}))
        .then("and waits for its answer", [] { return run().retries.size() == 1; })
        .then("while the answer is pending the page shows the connecting texts",
              ask_page(kMain, kOfflineState,
                       [](const json& state) {
                           expect_texts(state, kConnectingTitle, kConnectingMessage);
                           EXPECT_EQ(state["retryDisabled"], true);
                           return true;
                       }))
        .then("a second click during the attempt", remember_handled(mark))
        .then("is sent nowhere (the button is disabled)",
              run_in_page(kMain, then_marker("document.getElementById('retry').click()")))
        .then("only the marker arrives", sent_before_marker(mark, {}))
        .then("retry_connect answers false", [] {
            answer_retries(false);
            return true;
        })
        .then("the offline texts come back and Try again is enabled",
              ask_page(kMain, kOfflineState,
                       [](const json& state) {
                           if (state["retryDisabled"] != false) return false;
                           expect_texts(state, kOfflineTitle, kOfflineMessage);
                           return true;
                       }))
        .then("the 15 s timer fires", remember_handled(mark))
        .then("(fired by the test)",
              deferred([] { return run_in_page(kMain, then_marker(fire(run().retry_timer))); }))
        .then("it invoked retry_connect once", sent_before_marker(mark, {"retry_connect"}))
        .then("which waits for its answer", [] { return run().retries.size() == 1; })
        .then("the timer's attempt shows the connecting texts",
              ask_page(kMain, kOfflineState,
                       [](const json& state) {
                           expect_texts(state, kConnectingTitle, kConnectingMessage);
                           EXPECT_EQ(state["retryDisabled"], true);
                           return true;
                       }))
        .then("the timer fires again while that attempt is pending", remember_handled(mark))
        .then("(fired by the test)",
              deferred([] { return run_in_page(kMain, then_marker(fire(run().retry_timer))); }))
        .then("a second attempt starts: attempts are not serialised", sent_before_marker(mark, {"retry_connect"}))
        .then("both wait for their answers", [] { return run().retries.size() == 2; })
        .then("both answer false",
              [] {
                  answer_retries(false);
                  return true;
              })
        .then("offline again",
              ask_page(kMain, kOfflineState,
                       [](const json& state) {
                           if (state["retryDisabled"] != false) return false;
                           expect_texts(state, kOfflineTitle, kOfflineMessage);
                           // Attempts make no timers of their own.
                           EXPECT_EQ(state["timers"], json::array({run().retry_timer})) << state;
                           return true;
                       }))
        .then("another attempt", remember_handled(mark))
        .then("(the click)", run_in_page(kMain, then_marker("document.getElementById('retry').click()")))
        .then("reaches the dispatcher", sent_before_marker(mark, {"retry_connect"}))
        .then("and waits for its answer", [] { return run().retries.size() == 1; })
        .then("is answered true",
              [] {
                  answer_retries(true);
                  return true;
              })
        .then("leaves the page as it is: the shell, not the page, moves the window",
              ask_page(kMain, kOfflineState,
                       [](const json& state) {
                           if (state["retryDisabled"] != false) return false;
                           expect_texts(state, kConnectingTitle, kConnectingMessage);
                           EXPECT_EQ(state["url"], framework::local_page_url("index.html"));
                           return true;
                       }))
        .then("install_pending_update is refused to the offline page", install_update_is_refused(kMain));
}

// The elapsed time since the panel was shown, as the page shows it.
struct Elapsed {
    long long ms;
    const char* shown;
};

void add_capture_panel_steps(shell_e2e::Steps& steps) {
    static std::size_t mark = 0;
    static long long shown_at = 0;
    steps
        .then("the panel page has loaded, hidden",
              [] {
                  if (shell_e2e::loaded_uri(kPanel) != framework::local_page_url("capture-panel.html")) return false;
                  EXPECT_FALSE(shell_e2e::window_visible(kPanel));
                  return true;
              })
        .then("while hidden, nothing counts",
              ask_page(kPanel, kPanelState,
                       [](const json& state) {
                           EXPECT_EQ(state["visibility"], json("hidden"));
                           EXPECT_EQ(state["timers"], json::array()) << state;
                           return true;
                       }))
        .then("the shell shows the panel",
              ask_page(kPanel, "JSON.stringify(window.__testClock.now())",
                       [](const json& now) {
                           shown_at = now.get<long long>();
                           kestrelvane::shell::window::open_capture_panel(*run().app);
                           return true;
                       }))
        .then("shown, it starts at 00:00:00 with a 1 s refresh",
              ask_page(kPanel, kPanelState,
                       [](const json& state) {
                           if (state["visibility"] != "visible") return false;
                           EXPECT_EQ(state["elapsed"], json("00:00:00"));
                           EXPECT_TRUE(take_timer(state, "interval", run().refresh_timer)) << state;
                           EXPECT_EQ(run().refresh_timer["delay"], 1000);
                           return true;
                       }));

    // Each refresh shows the time since the panel was shown; hours do not wrap.
    static const Elapsed kCounts[] = {
        {999, "00:00:00"},       {1000, "00:00:01"},       {59'999, "00:00:59"},
        {60'000, "00:01:00"},    {3'723'000, "01:02:03"},  {86'399'000, "23:59:59"},
        {360'000'000, "100:00:00"}, {362'439'000, "100:40:39"},
    };
    for (const auto& count : kCounts) {
        steps.then(std::string("a refresh after ") + std::to_string(count.ms) + " ms shows " + count.shown,
                   deferred([&count] {
                       return ask_page(kPanel,
                                       "window.__testClock.setNow(" + std::to_string(shown_at + count.ms) + "); " +
                                           fire(run().refresh_timer) + "; " + kPanelState,
                                       [&count](const json& state) {
                                           EXPECT_EQ(state["elapsed"], json(count.shown));
                                           return true;
                                       });
                   }));
    }

    steps
        .then("Stop is clicked", remember_handled(mark))
        .then("(the click)", run_in_page(kPanel, "document.getElementById('stop').click()"))
        .then("capture_panel_stop reaches the dispatcher and hides the panel",
              [] {
                  if (handled_since(mark).empty() || shell_e2e::window_visible(kPanel)) return false;
                  EXPECT_EQ(handled_since(mark), std::vector<std::string>{"capture_panel_stop"});
                  return true;
              })
        .then("hidden, the refresh stops",
              ask_page(kPanel, kPanelState,
                       [](const json& state) {
                           if (state["visibility"] != "hidden") return false;
                           EXPECT_EQ(state["timers"], json::array()) << state;
                           return true;
                       }))
        .then("time passes and the shell shows the panel again",
              ask_page(kPanel, "window.__testClock.setNow(window.__testClock.now() + 7000); 'null'",
                       [](const json&) {
                           kestrelvane::shell::window::open_capture_panel(*run().app);
                           return true;
                       }))
        .then("shown again, it starts over at 00:00:00",
              ask_page(kPanel, kPanelState,
                       [](const json& state) {
                           if (state["visibility"] != "visible") return false;
                           EXPECT_EQ(state["elapsed"], json("00:00:00"));
                           json refresh;
                           EXPECT_TRUE(take_timer(state, "interval", refresh)) << state;
                           EXPECT_EQ(refresh["delay"], 1000);
                           return true;
                       }))
        .then("the close button is clicked", remember_handled(mark))
        .then("(the click)", run_in_page(kPanel, "document.getElementById('close').click()"))
        .then("hide_capture_panel reaches the dispatcher and hides the panel",
              [] {
                  if (handled_since(mark).empty() || shell_e2e::window_visible(kPanel)) return false;
                  EXPECT_EQ(handled_since(mark), std::vector<std::string>{"hide_capture_panel"});
                  return true;
              })
        .then("install_pending_update is refused to the panel page", install_update_is_refused(kPanel))
        .then("no refused command reached the dispatcher", [] {
            EXPECT_EQ(count_handled("install_pending_update"), 0u);
            return true;
        });
}

kestrelvane::CommandServices test_services() {
    auto services = kestrelvane::system_command_services();
    // Held until the test answers; the call arrives on a worker.
    services.retry_connect = [](const framework::AppHandle& app, std::function<void(bool)> answer) {
        app.post([answer = std::move(answer)] { run().retries.push_back(answer); });
    };
    services.install_pending_update = [](const framework::AppHandle&) -> support::Result<void> {
        ADD_FAILURE() << "install_pending_update reached its body";
        return support::fail("unreachable");
    };
    return services;
}

// `main` as the shell opens it on the offline page (guard and bridge script),
// and the panel as the shell creates it; both with the test's clock.
support::Result<void> build_windows(const framework::AppHandle& app) {
    const auto* main_record = app.context().window_record("main");
    const auto* panel_record = app.context().window_record("capturePanel");
    if (!main_record || !panel_record) return support::fail("window records missing");

    auto main = kestrelvane::shell::window::guarded_window_builder(app, *main_record);
    if (!main) return std::unexpected(main.error());
    const auto policy = kestrelvane::shell::nav_policy::NAV_POLICY.get();
    main->initialization_script(kestrelvane::shell::bridge::bridge_init_script(
        policy->app_origin.origin().serialize(), app.context().package.version));
    main->initialization_script(std::string(local_pages_e2e::kPageClockScript));
    if (auto built = main->build(); !built) return std::unexpected(built.error());

    auto panel = kestrelvane::shell::window::guarded_window_builder(app, *panel_record);
    if (!panel) return std::unexpected(panel.error());
    panel->initialization_script(std::string(local_pages_e2e::kPageClockScript));
    if (auto built = panel->build(); !built) return std::unexpected(built.error());
    return {};
}

TEST(E2eLocalPages, OfflinePageAndCapturePanel) {
    static e2e::Watchdog watchdog(e2e::kTimeLimit);
    static auto log = e2e::LogCapture::install();
    static shell_e2e::Steps steps;
    static const auto services = test_services();

    auto backend = e2e::gtk_backend();
    ASSERT_TRUE(backend);
    auto context = kestrelvane::config::build_context(kestrelvane::config::AssetTable::embedded());

    add_offline_page_steps(steps);
    add_capture_panel_steps(steps);

    auto app = framework::Builder()
                   .invoke_handler([](const framework::AppHandle& handle, framework::Invoke& invoke) {
                       run().handled.push_back(invoke.command());
                       return kestrelvane::dispatch_command(handle, invoke, services);
                   })
                   .setup([](const framework::AppHandle& handle) -> support::Result<void> {
                       run().app = handle;
                       auto built = build_windows(handle);
                       if (built) steps.start();
                       return built;
                   })
                   .build(std::move(context), backend);
    ASSERT_TRUE(app) << app.error().message;
    // The last step ends the process with the verdict.
    (void)app->run();
    ADD_FAILURE() << "the application ended before the steps";
}

}  // namespace
