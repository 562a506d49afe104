// With the hosted application out of reach (no network at all), the shell
// opens `main` on its offline page and keeps the capture panel hidden, its
// page not yet loaded.

#include <gtest/gtest.h>

#include "harness/e2e.hpp"
#include "lib/run.hpp"
#include "shell_e2e.hpp"

namespace {

TEST(ShellOffline, MainShowsTheOfflinePage) {
    static e2e::Watchdog watchdog(std::chrono::seconds(90));
    static shell_e2e::Sandbox sandbox;
    static shell_e2e::Steps steps;
    static std::shared_ptr<shell_e2e::JsResult> texts;

    steps
        .then("main opens on the offline page",
              [] { return shell_e2e::loaded_uri("Kestrelvane") == "app://localhost/index.html"; })
        .then("the page says it is offline",
              [] {
                  if (!texts) {
                      texts = shell_e2e::eval_js(
                          shell_e2e::view_of("Kestrelvane"),
                          "document.getElementById('title').textContent + '|' + "
                          "document.getElementById('message').textContent + '|' + "
                          "document.getElementById('retry').textContent");
                  }
                  if (!texts->done) return false;
                  // offline.js shows the offline texts at once; the markup's connecting texts are gone.
                  EXPECT_EQ(texts->value, "You are offline|Kestrelvane could not be reached. We will keep trying.|Try again")
                      << texts->error;
                  return true;
              })
        .then("main is visible, the capture panel exists hidden, with no page yet", [] {
            EXPECT_TRUE(shell_e2e::window_visible("Kestrelvane"));
            EXPECT_NE(e2e::find_window("Kestrelvane Capture"), nullptr);
            EXPECT_FALSE(shell_e2e::window_visible("Kestrelvane Capture"));
            EXPECT_EQ(shell_e2e::view_of("Kestrelvane Capture"), nullptr);
            return true;
        });
    steps.start();
    kestrelvane::run();
}

}  // namespace
