// The shell's page commands from real pages in WebKitGTK, through the real
// capability table, dispatcher, bridge script, Secret Service store and
// libnotify. A loopback server stands in for the hosted application (the
// table's hosted grants are built for its origin); a second one is a
// foreign site. The run goes: hosted page in `main`, the capture panel's
// page, a foreign page in `main`, then the offline page's "Try again".

#include <gtest/gtest.h>

#include <atomic>
#include <set>

#include "commands/fake_notification_server.hpp"
#include "commands/page_server.hpp"
#include "config/asset_table.hpp"
#include "config/capability_table.hpp"
#include "config/context.hpp"
#include "framework/app.hpp"
#include "framework/headless/fake_services.hpp"
#include "framework/local_pages.hpp"
#include "framework/service_plugins.hpp"
#include "harness/e2e.hpp"
#include "lib/dispatch.hpp"
#include "os/linux/libnotify_notifier.hpp"
#include "os/random.hpp"
#include "os/system_key_store.hpp"
#include "shell/bridge/bridge_script.hpp"
#include "shell/window/capture_panel.hpp"
#include "shell/window/main_window.hpp"
#include "tray/tray_menu.hpp"

namespace {

// The profile id the hosted page passes to offline_key_get and offline_key_destroy; after the run
// the test checks that the system key store holds nothing under "offline-key:" followed by this
// id.
constexpr const char* kProfile = "0123456789abcdef0123456789abcdef";

// Tries each command in turn and reports every answer in the title.
constexpr const char* kAttempts = R"JS(
async function attemptAll(calls) {
  const r = {};
  for (const [name, command, args] of calls) {
    try {
      r[name] = { ok: await window.__IPC__.invoke(command, args) };
    } catch (error) {
      r[name] = { error: String(error) };
    }
  }
  return r;
}
)JS";

// Builds the page served at /app.html on the hosted origin. Its script first calls bridge_info and
// issue_consent_token, then hands that one token to two start_system_capture calls, reads the
// offline key twice before destroying it, and also tries commands the assertions expect to be
// refused. The answers are written to the title as "report:" plus JSON, which is how on_main_title
// collects them.
std::string hosted_page() {
    return std::string("<!doctype html><html><head><meta charset=\"utf-8\"><title>hosted</title><script>") + kAttempts +
           R"JS(
(async function () {
  const profile = ")JS" + std::string(kProfile) + R"JS(";
  const r = await attemptAll([
    ["bridge", "bridge_info"],
    ["token", "issue_consent_token"],
  ]);
  const token = r.token.ok;
  Object.assign(r, await attemptAll([
    ["capture1", "start_system_capture", { consentToken: token }],
    ["capture2", "start_system_capture", { consentToken: token }],
    ["key1", "offline_key_get", { profileId: profile }],
    ["key2", "offline_key_get", { profileId: profile }],
    ["destroy", "offline_key_destroy", { profileId: profile }],
    ["notify", "notify_user", { title: " Hello\tthere ", body: "from the hosted page" }],
    ["meetings", "submit_recent_meetings", { entries: [{ id: "m1", title: "Standup" }, ["m2", "Review"]] }],
    ["retry", "retry_connect"],
    ["stop", "capture_panel_stop"],
    ["install", "install_pending_update"],
    ["listen", "plugin:event|listen", { event: "capture:stop", handler: 1 }],
  ]));
  r.global = Boolean(window.__KV_DESKTOP__);
  r.surface = document.documentElement.getAttribute("data-surface");
  document.title = "report:" + JSON.stringify(r);
})();
</script></head><body>hosted</body></html>)JS";
}

// The page on the second loopback origin tries one bridge command and one notification and reports
// whether the window.__KV_DESKTOP__ global exists, using the same title report as the hosted page.
std::string foreign_page() {
    return std::string("<!doctype html><html><head><meta charset=\"utf-8\"><title>foreign</title><script>") +
           kAttempts + R"JS(
(async function () {
  const r = await attemptAll([
    ["bridge", "bridge_info"],
    ["notify", "notify_user", { title: "t", body: "b" }],
  ]);
  r.global = Boolean(window.__KV_DESKTOP__);
  document.title = "report:" + JSON.stringify(r);
})();
</script></head><body>foreign</body></html>)JS";
}

// Not served by any server: on_panel_load evaluates this script in the capture panel's own local
// page, and it reports through the panel's title.
std::string panel_script() {
    return std::string(kAttempts) + R"JS(
(async function () {
  const r = await attemptAll([
    ["show", "show_capture_panel"],
    ["notify", "notify_user", { title: "t", body: "b" }],
    ["offlineKey", "offline_key_get", { profileId: "x" }],
    ["bridge", "bridge_info"],
    ["hide", "hide_capture_panel"],
  ]);
  document.title = "report:" + JSON.stringify(r);
})();
)JS";
}

// The error text a page catches when the capability table refuses a command; the refused rows are
// checked by comparing against this exact string.
std::string refused(const std::string& command) { return "Command " + command + " not allowed by ACL"; }

// State shared by the GTK signal handlers, the retry service and the assertions after run()
// returns. Each handler receives its address as user data, so it must live until the app has
// stopped.
struct RunState {
    // Assigned in setup before any signal handler is connected, so the handlers can dereference
    // it.
    std::optional<framework::AppHandle> app;
    std::string hosted_url;
    std::string foreign_url;
    // Each report stays null until its page's title carries one. on_main_title uses which of
    // hosted and foreign are still null to decide where main goes next.
    nlohmann::json hosted;
    nlohmann::json foreign;
    nlohmann::json panel;
    // Filled from the retry_connect callback. Together with a non-null panel report, it is one of
    // the two conditions that end the run.
    std::optional<bool> retry_answer;
    std::string main_url_after_retry;
    // The assertions compare this against the refused rows.
    std::vector<std::string> handled;  // commands that reached the dispatcher
    // Set on first use because load-changed fires for every load, and the script and the click
    // must each happen once.
    bool panel_asked = false;
    bool offline_clicked = false;
};

// The run ends once both independent threads of it have reported: the
// offline page's retry in `main` and the capture panel's own page, whose web
// process may finish after `main`'s on a loaded machine.
void finish_when_done(RunState& run) {
    // The two reports can arrive in either order, so each of them calls this, and whichever
    // arrives second calls exit(0).
    if (run.retry_answer.has_value() && !run.panel.is_null()) run.app->exit(0);
}

// Returns nullopt while the title is still the page's own. rfind at position 0 tests for the
// "report:" prefix, and substr(7) skips those seven characters. Parsing without exceptions means
// malformed JSON becomes a discarded value instead of throwing inside a GTK callback.
std::optional<nlohmann::json> report_of(WebKitWebView* view) {
    const char* title = webkit_web_view_get_title(view);
    if (!title || std::string_view(title).rfind("report:", 0) != 0) return std::nullopt;
    return nlohmann::json::parse(std::string(title).substr(7), nullptr, false);
}

// Drives main through its sequence. The first report seen is the hosted page's, which sends main
// to the foreign page. The second report sends it to the local index.html, the offline page. Later
// title changes are ignored.
void on_main_title(GObject* view, GParamSpec*, gpointer data) {
    auto& run = *static_cast<RunState*>(data);
    auto report = report_of(WEBKIT_WEB_VIEW(view));
    if (!report) return;
    auto main = run.app->window("main");
    if (run.hosted.is_null()) {
        run.hosted = *report;
        (void)main->navigate(run.foreign_url);
    } else if (run.foreign.is_null()) {
        run.foreign = *report;
        (void)main->navigate(framework::local_page_url("index.html"));
    }
}

// Clicks the offline page's "Try again" button exactly once. It waits for the foreign report
// first, so the click happens only after the last navigation that on_main_title starts.
void on_main_load(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto& run = *static_cast<RunState*>(data);
    if (event != WEBKIT_LOAD_FINISHED || run.foreign.is_null() || run.offline_clicked) return;
    const char* uri = webkit_web_view_get_uri(view);
    // The view's URI can be null while a load is in flight, and only a local page is the offline
    // page here.
    if (!uri || !framework::is_local_page_request(uri)) return;
    run.offline_clicked = true;
    (void)run.app->window("main")->eval("document.getElementById('retry').click();");
}

// The panel loads its page on its own. The first finished load is the signal that its page can run
// the bridge script.
void on_panel_load(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto& run = *static_cast<RunState*>(data);
    if (event != WEBKIT_LOAD_FINISHED || run.panel_asked) return;
    run.panel_asked = true;
    (void)run.app->window("capturePanel")->eval(panel_script());
}

// Records only the panel's first report, then checks whether the run can end.
void on_panel_title(GObject* view, GParamSpec*, gpointer data) {
    auto& run = *static_cast<RunState*>(data);
    if (!run.panel.is_null()) return;
    if (auto report = report_of(WEBKIT_WEB_VIEW(view))) {
        run.panel = *report;
        finish_when_done(run);
    }
}

// The watchdog bounds the whole run, since run() returns only after both reports have arrived.
TEST(E2ePageCommands, HostedPageOfflinePageAndTheRefusedRows) {
    e2e::Watchdog watchdog(std::chrono::seconds(150));
    auto log = e2e::LogCapture::install();
    auto backend = e2e::gtk_backend();
    ASSERT_TRUE(backend);
    e2e_commands::FakeNotificationServer notifications;
    ASSERT_TRUE(notifications.running());
    // Two servers on different loopback origins. Only the first one's origin is given to the
    // capability table and to the bridge script, so the second one counts as a foreign site.
    e2e_commands::PageServer hosted({{"/app.html", hosted_page()}});
    e2e_commands::PageServer foreign({{"/page.html", foreign_page()}});

    RunState run;
    run.hosted_url = hosted.origin() + "/app.html";
    run.foreign_url = foreign.origin() + "/page.html";

    // The shipped context, with the hosted grants built for the loopback origin.
    auto context = kestrelvane::config::build_context(kestrelvane::config::AssetTable::embedded());
    // The shipped capability table is rebuilt so that its hosted grants apply to the loopback
    // origin rather than to the real application origin.
    auto table = kestrelvane::config::build_capability_table(hosted.origin());
    ASSERT_TRUE(table.has_value()) << table.error().message;
    context.authority.table = std::move(*table);

    kestrelvane::CommandServices services;
    // Real system services: the key store here is the same store the test reads back after the
    // run.
    services.key_store = [] { return std::shared_ptr<os::KeyStore>(os::make_system_key_store()); };
    services.random_source = [] { return std::shared_ptr<support::RandomSource>(os::make_system_random_source()); };
    services.clock = [] { return std::chrono::steady_clock::now(); };
    services.consent = std::make_shared<kestrelvane::shell::native::ConsentSlot>();
    services.recent_meetings = std::make_shared<kestrelvane::shell::native::RecentMeetingsList>();
    services.signin = std::make_shared<kestrelvane::shell::signin::SigninSlots>();
    services.bridge_policy = [] { return kestrelvane::shell::bridge::BridgePolicy{}; };
    // The tray menu is built from the same list that submit_recent_meetings fills and that the
    // assertions read.
    services.build_tray_menu = [list = services.recent_meetings](const framework::AppHandle& app) {
        return kestrelvane::tray::build_tray_menu_from(app, *list);
    };
    services.capture_panel_stop = kestrelvane::shell::window::capture_panel_stop;
    // The ACL must refuse install_pending_update before it is dispatched. Reaching this body fails
    // the test.
    services.install_pending_update = [](const framework::AppHandle&) -> support::Result<void> {
        ADD_FAILURE() << "install_pending_update reached its body";
        return support::fail("unreachable");
    };
    // The offline page's retry, with a probe that finds the origin unreachable.
    services.retry_connect = [&run, retry = kestrelvane::shell::window::RetryConnect(
                                        [](const kestrelvane::shell::nav_policy::NavPolicy&) { return false; })](
                                 const framework::AppHandle& app, std::function<void(bool)> answer) {
        // The page's answer is sent first. The outcome is then recorded in a task posted to the
        // app, and that task may end the run. With the probe always false, navigated is expected
        // to be false.
        retry(app, [app, answer, &run](bool navigated) {
            answer(navigated);
            app.post([navigated, &run] {
                run.retry_answer = navigated;
                finish_when_done(run);
            });
        });
    };

    auto opener = std::make_shared<framework::headless::FakeOpener>();
    auto app = framework::Builder()
                   .plugin(std::make_shared<framework::OpenerPlugin>(opener))
                   .plugin(std::make_shared<framework::NotificationPlugin>(
                       std::make_shared<os::linux_notify::LibnotifyNotifier>("Kestrelvane")))
                   .invoke_handler([&](const framework::AppHandle& handle, framework::Invoke& invoke) {
                       // Records every command that gets past the capability table to the
                       // dispatcher. The refused rows should never appear here.
                       run.handled.push_back(invoke.command());
                       return kestrelvane::dispatch_command(handle, invoke, services);
                   })
                   .setup([&](const framework::AppHandle& handle) -> support::Result<void> {
                       run.app = handle;
                       const auto* main_record = handle.context().window_record("main");
                       const auto* panel_record = handle.context().window_record("capturePanel");
                       if (!main_record || !panel_record) return support::fail("window records missing");
                       auto main = *main_record;
                       // The main window's record is copied and pointed at the hosted page. It
                       // accepts every navigation so it can move on to the foreign page and the
                       // offline page. Its bridge script is built for the hosted origin.
                       main.url = framework::WindowPage::external(run.hosted_url);
                       auto built = framework::WindowBuilder(handle, main)
                                        .on_navigation([](const std::string&) { return true; })
                                        .initialization_script(kestrelvane::shell::bridge::bridge_init_script(
                                            hosted.origin(), handle.context().package.version))
                                        .build();
                       if (!built) return std::unexpected(built.error());
                       // The GTK window is found by its title so the test can attach its own title
                       // and load signals to the web view.
                       auto* main_view = e2e::find_web_view(e2e::find_window(main.title));
                       if (!main_view) return support::fail("no main web view");
                       g_signal_connect(main_view, "notify::title", G_CALLBACK(on_main_title), &run);
                       g_signal_connect(main_view, "load-changed", G_CALLBACK(on_main_load), &run);

                       auto panel = framework::WindowBuilder(handle, *panel_record)
                                        .on_navigation([](const std::string& url) {
                                            return framework::is_local_page_request(url);
                                        })
                                        .build();
                       if (!panel) return std::unexpected(panel.error());
                       auto* panel_view = e2e::find_web_view(e2e::find_window(panel_record->title));
                       if (!panel_view) return support::fail("no panel web view");
                       g_signal_connect(panel_view, "notify::title", G_CALLBACK(on_panel_title), &run);
                       g_signal_connect(panel_view, "load-changed", G_CALLBACK(on_panel_load), &run);
                       return {};
                   })
                   .build(std::move(context), backend);
    ASSERT_TRUE(app) << app.error().message;
    // Blocks until finish_when_done calls exit(0).
    EXPECT_EQ(app->run(), 0);

    // The hosted page in `main`.
    const auto& h = run.hosted;
    SCOPED_TRACE("hosted: " + h.dump());
    ASSERT_TRUE(h.is_object());
    EXPECT_EQ(h["bridge"]["ok"]["bridgeVersion"], 1);
    EXPECT_EQ(h["bridge"]["ok"]["appVersion"], "24.0.2");
    EXPECT_EQ(h["bridge"]["ok"]["platform"], "linux");
    EXPECT_EQ(h["bridge"]["ok"]["capabilities"].size(), 11u);
    EXPECT_EQ(h["bridge"]["ok"]["managed"], false);
    EXPECT_EQ(h["bridge"]["ok"]["updateMode"], "auto");
    EXPECT_EQ(h["bridge"]["ok"]["updateChannel"], "stable");
    ASSERT_TRUE(h["token"]["ok"].is_string());
    EXPECT_EQ(h["token"]["ok"].template get<std::string>().size(), 43u);
    EXPECT_EQ(h["capture1"]["ok"], true);
    // A second capture with the same consent token answers false.
    EXPECT_EQ(h["capture2"]["ok"], false);
    ASSERT_TRUE(h["key1"]["ok"].is_string()) << h["key1"];
    EXPECT_EQ(h["key1"]["ok"].template get<std::string>().size(), 44u);
    // Reading the key twice for one profile returns the same value.
    EXPECT_EQ(h["key2"]["ok"], h["key1"]["ok"]);
    EXPECT_TRUE(h["destroy"]["ok"].is_null()) << h["destroy"];
    EXPECT_TRUE(h["notify"]["ok"].is_null()) << h["notify"];
    EXPECT_TRUE(h["meetings"]["ok"].is_null()) << h["meetings"];
    EXPECT_EQ(h["retry"]["error"], refused("retry_connect"));
    EXPECT_EQ(h["stop"]["error"], refused("capture_panel_stop"));
    EXPECT_EQ(h["install"]["error"], refused("install_pending_update"));
    EXPECT_EQ(h["listen"]["error"], refused("plugin:event|listen"));
    EXPECT_EQ(h["global"], true);
    EXPECT_EQ(h["surface"], "desktop");

    // What the commands did outside the page.
    auto store = os::make_system_key_store();
    // After offline_key_destroy, neither the profile's key nor the index entry remains in the
    // store.
    EXPECT_EQ(store->get(std::string("offline-key:") + kProfile).value(), std::nullopt);
    EXPECT_EQ(store->get("offline-key-index").value(), std::nullopt);
    auto shown = notifications.received();
    ASSERT_EQ(shown.size(), 1u);
    // The title " Hello\tthere " reaches the notification server with its outer spaces and its tab
    // removed.
    EXPECT_EQ(shown[0].summary, "Hellothere");
    EXPECT_EQ(shown[0].body, "from the hosted page");
    // The entry given as an array, ["m2", "Review"], reads back the same as the one given as an
    // object.
    EXPECT_EQ(kestrelvane::shell::native::read_recent_meetings(*services.recent_meetings),
              (std::vector<kestrelvane::shell::native::RecentMeeting>{{"m1", "Standup"}, {"m2", "Review"}}));

    // The capture panel's local page.
    const auto& p = run.panel;
    SCOPED_TRACE("panel: " + p.dump());
    ASSERT_TRUE(p.is_object());
    EXPECT_EQ(p["show"]["error"], refused("show_capture_panel"));
    EXPECT_EQ(p["notify"]["error"], refused("notify_user"));
    EXPECT_EQ(p["offlineKey"]["error"], refused("offline_key_get"));
    EXPECT_EQ(p["bridge"]["ok"]["bridgeVersion"], 1);
    // hide_capture_panel only needs to succeed; its value is not checked.
    EXPECT_TRUE(p["hide"].contains("ok")) << p["hide"];

    // A foreign site in `main`: nothing at all.
    const auto& f = run.foreign;
    SCOPED_TRACE("foreign: " + f.dump());
    ASSERT_TRUE(f.is_object());
    EXPECT_EQ(f["bridge"]["error"], refused("bridge_info"));
    EXPECT_EQ(f["notify"]["error"], refused("notify_user"));
    EXPECT_EQ(f["global"], false);

    // The offline page's "Try again" reached retry_connect, which found the
    // origin unreachable.
    ASSERT_TRUE(run.retry_answer.has_value());
    EXPECT_EQ(*run.retry_answer, false);

    // Refused commands never reached the dispatcher.
    const std::set<std::string> handled(run.handled.begin(), run.handled.end());
    // These three were only ever refused, so none of them may appear among the dispatched
    // commands.
    for (const char* command : {"install_pending_update", "capture_panel_stop", "show_capture_panel"}) {
        EXPECT_EQ(handled.count(command), 0u) << command;
    }
    // Exactly one retry_connect reached the dispatcher: the one from the offline page's button.
    // The hosted page's attempt was refused.
    EXPECT_EQ(handled.count("retry_connect"), 1u);
}

}  // namespace
