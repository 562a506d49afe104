// A desktop sign-in through the whole shell: the hosted page in `main` asks
// for a loopback listener and waits with its sign-in URL, the default browser
// (a recorder) is handed that URL, and a real HTTP client plays the browser's
// callback on 127.0.0.1. The app host resolves to loopback in this test's
// namespaces and a test CA is trusted by the probe and by WebKit.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <future>

#include "config/build_settings.hpp"
#include "harness/e2e.hpp"
#include "lib/run.hpp"
#include "shell/signin/callback_answer.hpp"
#include "shell/window/probe.hpp"
#include "shell_e2e.hpp"
#include "support/http_client.hpp"
#include "support/json.hpp"
#include "testing/tls/tls_test_server.hpp"

namespace {

using namespace std::chrono_literals;

const std::string kOrigin(kestrelvane::config::APP_ORIGIN);
constexpr const char* kMain = "Kestrelvane";

const std::string kDesktopReq = "E2e-desktop_req-0123456789abcdefghijklmnopq";
const std::string kState = "e2e-state_0123456789ABCDEF";
const std::string kGrant = "E2e-grant_0123456789abcdefghijklmnopqrstuvw";
const std::string kSigninPath = "/api/v1/auth/oauth/google?desktop_req=" + kDesktopReq;

constexpr const char* kPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>hosted</title></head><body>signed out</body></html>)";

std::string answer(const std::string& method, const std::string& target) {
    if (target == "/manifest.json") {
        return testing_tls::http_response(200, {"Content-Type: application/json"}, method == "HEAD" ? "" : "{}");
    }
    if (target == "/") return testing_tls::http_response(200, {"Content-Type: text/html; charset=utf-8"}, kPage);
    return testing_tls::http_response(404, {"Content-Type: text/plain"}, "not here");
}

std::string host_of_origin() { return kOrigin.substr(kOrigin.find("://") + 3); }

// The page hands over the origin as a user might type it: host in capitals,
// the default port spelled out. The browser must get the parser's form.
std::string page_signin_url() {
    std::string host = host_of_origin();
    std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::toupper(c); });
    return "https://" + host + ":443" + kSigninPath;
}

// Queries main's page.
struct Query : shell_e2e::Query {
    explicit Query(std::string script) : shell_e2e::Query(kMain, std::move(script)) {}
};

std::string js_string(const std::string& text) { return support::Json(text).dump(); }

// The browser's callback, sent by libcurl off the GTK loop.
support::Result<support::http::Response> call_back(std::uint16_t port) {
    support::http::ClientOptions options;
    options.timeout = 10s;
    options.max_redirects = 0;
    auto transport = support::http::make_curl_transport(options);
    if (!transport) return std::unexpected(transport.error());
    support::http::Request request;
    request.url = "http://127.0.0.1:" + std::to_string(port) + "/callback?state=" + kState + "&grant=" + kGrant;
    return (*transport)->send(request);
}

TEST(ShellSignin, PageReceivesTheGrantFromTheBrowsersCallback) {
    static e2e::Watchdog watchdog(std::chrono::seconds(100));
    static shell_e2e::Sandbox sandbox;
    static testing_tls::TestPki pki = testing_tls::make_test_pki(sandbox.root(), {"DNS:" + host_of_origin()});
    shell_e2e::redirect_host_to_loopback(host_of_origin(), pki.ca_file, sandbox.root());
    ASSERT_FALSE(testing::Test::HasFailure());
    static shell_e2e::HostedApp hosted(pki, answer);
    kestrelvane::shell::window::set_probe_test_ca_file(pki.ca_file);

    // The page's own road: listen, then wait with its URL and state; it keeps
    // the port and, once the wait has answered, the answer as JSON text.
    static Query start_signin(
        "window.kvSignin = 'pending';"
        "window.__IPC__.invoke('desktop_signin_listen')"
        ".then(port => { window.kvPort = port;"
        "  return window.__IPC__.invoke('desktop_signin_wait', {url: " + js_string(page_signin_url()) +
        ", state: " + js_string(kState) + "}); })"
        ".then(outcome => { window.kvSignin = JSON.stringify(outcome); },"
        "      failure => { window.kvSignin = 'failed: ' + failure; });"
        "'started'");
    static Query port_of_page("typeof window.kvPort === 'number' ? String(window.kvPort) : ''");
    static Query outcome_of_page("String(window.kvSignin)");
    static std::uint16_t port = 0;
    static std::future<support::Result<support::http::Response>> callback;
    static shell_e2e::Steps steps;

    steps
        .then("main opened on the hosted application", [] { return shell_e2e::loaded_uri(kMain) == kOrigin + "/"; })
        .then("the page starts a sign-in", [] { return start_signin.poll().has_value(); })
        .then("the page received the listener's port",
              [] {
                  auto value = port_of_page.poll();
                  if (!value || value->empty()) return false;
                  const int number = std::stoi(*value);
                  EXPECT_GT(number, 0);
                  EXPECT_LT(number, 65536);
                  port = static_cast<std::uint16_t>(number);
                  return true;
              })
        .then("the default browser was handed the sign-in URL in the parser's form",
              [] {
                  auto opened = sandbox.opened_urls();
                  if (opened.empty()) return false;
                  EXPECT_EQ(opened, std::vector<std::string>{kOrigin + kSigninPath});
                  return true;
              })
        .then("the page's wait is still serving",
              [] {
                  auto value = outcome_of_page.poll();
                  if (!value) return false;
                  EXPECT_EQ(*value, "pending");
                  return true;
              })
        .then("the browser comes back to the loopback port",
              [] {
                  callback = std::async(std::launch::async, [] { return call_back(port); });
                  return true;
              })
        .then("the browser is shown the return page",
              [] {
                  if (callback.wait_for(0s) != std::future_status::ready) return false;
                  auto response = callback.get();
                  if (!response) {
                      ADD_FAILURE() << "callback failed: " << response.error().message;
                      return true;
                  }
                  EXPECT_EQ(response->status, 200);
                  EXPECT_EQ(response->body, kestrelvane::shell::signin::SIGNIN_RETURN_PAGE);
                  return true;
              })
        .then("the page's wait answered the grant", [] {
            auto value = outcome_of_page.poll();
            if (!value || *value == "pending") return false;
            EXPECT_EQ(*value, "{\"grant\":\"" + kGrant + "\",\"error\":null}");
            return true;
        });
    steps.start();
    kestrelvane::run();
}

}  // namespace
