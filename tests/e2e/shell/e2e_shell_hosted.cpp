// The shell against a hosted application on loopback: the app host resolves
// to 127.0.0.1 in this test's namespaces, and a test CA is trusted by the
// probe (through its test hook) and by WebKit (as the system's roots). The
// capture panel's page, with its grants, never runs in the hosted page's
// web process.

#include <gtest/gtest.h>

#include "config/build_settings.hpp"
#include "harness/e2e.hpp"
#include "lib/run.hpp"
#include "shell/window/probe.hpp"
#include "shell_e2e.hpp"
#include "testing/tls/tls_test_server.hpp"
#include "testing/locations.hpp"

namespace {

// Every expected address is built from this origin. The hosted page is served on it, and the
// browser and main are checked against it plus a path.
const std::string kOrigin(kestrelvane::config::APP_ORIGIN);

// Every page records the desktop events it receives.
constexpr const char* kPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>hosted</title>
<script>window.kvEvents = []; window.addEventListener('kv-desktop', e => window.kvEvents.push(e.detail.name));</script>
</head><body><a id="admin" href="/admin/users">Admin</a> <a id="chat" href="/chat?cid=1">Chat</a></body></html>)";

// The hosted server's only routes. A HEAD request for /manifest.json gets an empty body, and any
// other method gets "{}". The root and any /chat target get kPage, and everything else gets 404.
// "/admin/users" is not served here, because the test expects that link to go to the default
// browser and main to stay on "/".
std::string answer(const std::string& method, const std::string& target) {
    if (target == "/manifest.json") return testing_tls::http_response(200, {"Content-Type: application/json"}, method == "HEAD" ? "" : "{}");
    if (target == "/" || target.starts_with("/chat")) {
        return testing_tls::http_response(200, {"Content-Type: text/html; charset=utf-8"}, kPage);
    }
    return testing_tls::http_response(404, {"Content-Type: text/plain"}, "not here");
}

std::string host_of_origin() { return kOrigin.substr(kOrigin.find("://") + 3); }

using shell_e2e::Query;

// Counts the terminations of a view's web process.
void count_crashes(WebKitWebView* view, int* count) {
    // G_CALLBACK needs a plain function pointer, so the unary + turns the captureless lambda into
    // one. The counter comes back as the user data, so the int it points to must outlive the view.
    g_signal_connect(view, "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
                         ++*static_cast<int*>(data);
                     }),
                     count);
}

// The step lambdas capture nothing, so everything they touch is static and stays alive while
// kestrelvane::run() drives them.
TEST(ShellHosted, MainOpensTheHostedApplication) {
    static e2e::Watchdog watchdog(std::chrono::seconds(100));
    static shell_e2e::Sandbox sandbox;
    static testing_tls::TestPki pki =
        testing_tls::make_test_pki(sandbox.root(), {"DNS:" + host_of_origin()});
    shell_e2e::redirect_host_to_loopback(host_of_origin(), pki.ca_file, sandbox.root());
    // A failure while redirecting the host or making the PKI stops the test here, before the
    // server and the shell start.
    ASSERT_FALSE(testing::Test::HasFailure());
    static shell_e2e::HostedApp hosted(pki, answer);
    // The probe trusts the test CA through its hook, so its check of the hosted application
    // succeeds against the loopback server.
    kestrelvane::shell::window::set_probe_test_ca_file(pki.ca_file);

    // Expects "object true desktop": the bridge is an object, it is frozen, and the page root is
    // marked as the desktop surface.
    static Query bridge("Kestrelvane",
                        "typeof window.__KV_DESKTOP__ + ' ' + Object.isFrozen(window.__KV_DESKTOP__) + ' ' + "
                        "document.documentElement.getAttribute('data-surface')");
    static Query click_admin("Kestrelvane", "document.getElementById('admin').click(); 'clicked'");
    // invoke returns a promise. The script yields 'sent' at once, so the poll does not wait for
    // the panel to show; the next step waits for that.
    static Query show_panel("Kestrelvane", "window.__IPC__.invoke('show_capture_panel').then(() => {}); 'sent'");
    static Query stop_panel("Kestrelvane Capture", "document.getElementById('stop').click(); 'clicked'");
    static Query events("Kestrelvane", "window.kvEvents.join(',')");
    static Query main_alive("Kestrelvane", "'alive ' + location.pathname");
    // These are static so the pointers handed to the signal handlers stay valid after the step
    // that connects them.
    static int main_crashes = 0;
    static int panel_crashes = 0;
    static pid_t second = -1;
    static shell_e2e::Steps steps;

    // Steps run in order. A step that returns false has not seen its condition yet, while a step
    // that only starts something returns true at once.
    steps
        .then("the probe reached the hosted application and main opened on it",
              [] { return shell_e2e::loaded_uri("Kestrelvane") == kOrigin + "/"; })
        .then("the bridge global is present",
              [] {
                  auto value = bridge.poll();
                  if (!value) return false;
                  EXPECT_EQ(*value, "object true desktop");
                  auto requests = hosted.requests();
                  // A recorded "HEAD /manifest.json" shows that the probe reached the loopback
                  // server and not another host.
                  EXPECT_NE(std::find(requests.begin(), requests.end(), "HEAD /manifest.json"), requests.end());
                  return true;
              })
        .then("a browser-only link goes to the default browser", [] { return click_admin.poll().has_value(); })
        .then("the browser received it and main stayed",
              [] {
                  auto opened = sandbox.opened_urls();
                  if (opened.empty()) return false;
                  EXPECT_EQ(opened, std::vector<std::string>{kOrigin + "/admin/users"});
                  EXPECT_EQ(shell_e2e::loaded_uri("Kestrelvane"), kOrigin + "/");
                  return true;
              })
        .then("a second start with a deep link",
              [] {
                  second = shell_e2e::spawn({test_locations::shell_binary(), "kestrelvane://open/chat?cid=42"});
                  return true;
              })
        .then("the second start handed over and main went to the link",
              [] {
                  // Kept static so that, once exited has reported the end, the step keeps that
                  // status while it goes on waiting for main to reach the link.
                  static std::optional<int> status;
                  if (!status) status = shell_e2e::exited(second);
                  if (!status || shell_e2e::loaded_uri("Kestrelvane") != kOrigin + "/chat?cid=42") return false;
                  EXPECT_EQ(*status, 0);
                  return true;
              })
        .then("the page asks for the capture panel", [] { return show_panel.poll().has_value(); })
        .then("the capture panel shows", [] { return shell_e2e::window_visible("Kestrelvane Capture"); })
        .then("the panel's Stop is pressed",
              [] {
                  // Stop is pressed only once the panel has loaded its own page, so the click does
                  // not run on a page still loading.
                  if (shell_e2e::loaded_uri("Kestrelvane Capture") != "app://localhost/capture-panel.html") return false;
                  return stop_panel.poll().has_value();
              })
        .then("the capture panel hides", [] { return !shell_e2e::window_visible("Kestrelvane Capture"); })
        .then("main's page received capture:stop",
              [] {
                  auto value = events.poll();
                  if (!value) return false;
                  EXPECT_EQ(*value, "capture:stop");
                  return true;
              })
        .then("the panel's web process ends",
              [] {
                  // Both handlers are connected just before the panel's process is ended.
                  // panel_crashes must then count that termination, while main_crashes stays 0
                  // only if main has a separate web process.
                  count_crashes(shell_e2e::view_of("Kestrelvane"), &main_crashes);
                  count_crashes(shell_e2e::view_of("Kestrelvane Capture"), &panel_crashes);
                  webkit_web_view_terminate_web_process(shell_e2e::view_of("Kestrelvane Capture"));
                  return true;
              })
        .then("main's page lives on in a process of its own", [] {
            // Waits until the panel's termination has been signalled before checking main.
            if (panel_crashes == 0) return false;
            auto value = main_alive.poll();
            if (!value) return false;
            // location.pathname excludes "?cid=42", so main on /chat?cid=42 reads "/chat".
            EXPECT_EQ(*value, "alive /chat");
            EXPECT_EQ(main_crashes, 0);
            return true;
        });
    steps.start();
    kestrelvane::run();
}

}  // namespace
