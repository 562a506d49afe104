// With the capture tray switched on, closing the main window leaves the
// program running behind its tray; a second start then builds the main window
// again the way start-up does (probe, then the hosted application) and opens
// the second start's deep link in it.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "config/build_settings.hpp"
#include "harness/e2e.hpp"
#include "lib/run.hpp"
#include "shell/window/probe.hpp"
#include "shell_e2e.hpp"
#include "testing/locations.hpp"
#include "testing/tls/tls_test_server.hpp"

namespace {

const std::string kOrigin(kestrelvane::config::APP_ORIGIN);

std::string answer_hosted(const std::string& method, const std::string& target) {
    // A HEAD gets an empty body and a GET gets "{}". The probe's requests are recorded as "HEAD
    // /manifest.json", which is what probes() counts.
    if (target == "/manifest.json") return testing_tls::http_response(200, {"Content-Type: application/json"}, method == "HEAD" ? "" : "{}");
    // The deep link's target "/chat?cid=42" starts with "/chat", so it gets the same page as "/".
    if (target == "/" || target.starts_with("/chat")) {
        return testing_tls::http_response(200, {"Content-Type: text/html; charset=utf-8"},
                                          "<!doctype html><title>hosted</title><p>hosted</p>");
    }
    return testing_tls::http_response(404, {"Content-Type: text/plain"}, "not here");
}

std::string origin_host() { return kOrigin.substr(kOrigin.find("://") + 3); }

TEST(ShellReopen, ASecondStartBuildsTheClosedMainWindowAgain) {
    static e2e::Watchdog watchdog(std::chrono::seconds(100));
    static shell_e2e::Sandbox sandbox;
    static testing_tls::TestPki pki = testing_tls::make_test_pki(sandbox.root(), {"DNS:" + origin_host()});
    shell_e2e::redirect_host_to_loopback(origin_host(), pki.ca_file, sandbox.root());
    // Ends the test before the hosted server starts if the PKI or the loopback redirect failed.
    ASSERT_FALSE(testing::Test::HasFailure());
    static shell_e2e::HostedApp hosted(pki, answer_hosted);
    kestrelvane::shell::window::set_probe_test_ca_file(pki.ca_file);
    ::setenv("KV_CAPTURE_V2_ENABLED", "1", 1);

    // Counts from every request so far. It reads 1 after start-up and 2 once main has been
    // rebuilt.
    static auto probes = [] {
        auto requests = hosted.requests();
        return std::count(requests.begin(), requests.end(), "HEAD /manifest.json");
    };
    // Stays -1 until the fourth step spawns the second start.
    static pid_t second = -1;
    static shell_e2e::Steps steps;
    steps
        .then("main opens on the hosted application", [] { return shell_e2e::loaded_uri("Kestrelvane") == kOrigin + "/"; })
        .then("main is closed with its close button",
              [] {
                  EXPECT_EQ(probes(), 1);
                  gtk_window_close(e2e::find_window("Kestrelvane"));
                  return true;
              })
        .then("main is gone and the program runs on behind its tray",
              [] {
                  // Returning false leaves this step to be tried again until main is gone.
                  if (e2e::find_window("Kestrelvane") != nullptr) return false;
                  EXPECT_NE(e2e::find_window("Kestrelvane Capture"), nullptr);
                  return true;
              })
        .then("a second start with a deep link",
              [] {
                  second = shell_e2e::spawn({test_locations::shell_binary(), "kestrelvane://open/chat?cid=42"});
                  return second > 0;
              })
        .then("the second start handed over; main was probed for, built and sent to the link", [] {
            static std::optional<int> status;
            // Once the second start has ended, its status is kept, and later polls reuse it.
            if (!status) status = shell_e2e::exited(second);
            const auto uri = shell_e2e::loaded_uri("Kestrelvane");
            // Should the watchdog end the test here, this says which of the two never came.
            static const auto waiting_since = std::chrono::steady_clock::now();
            static bool told = false;
            if (!told && std::chrono::steady_clock::now() - waiting_since > std::chrono::seconds(30)) {
                told = true;
                std::string seen;
                for (const auto& request : hosted.requests()) seen += " [" + request + "]";
                std::fprintf(stderr, "still waiting after 30 s: second start %s, main %s, requests:%s\n",
                             status ? "ended" : "running", uri ? uri->c_str() : "absent or not loaded", seen.c_str());
            }
            // Both must hold: the second start ended and main shows the link.
            if (!status || uri != kOrigin + "/chat?cid=42") return false;
            EXPECT_EQ(*status, 0);
            EXPECT_EQ(probes(), 2);
            EXPECT_TRUE(shell_e2e::window_visible("Kestrelvane"));
            return true;
        });
    // Steps are armed before run() enters the shell's loop.
    steps.start();
    kestrelvane::run();
}

}  // namespace
