// Navigation and new windows: a navigation the handler refuses is
// cancelled, window.open and target=_blank are refused, the local-page host
// over http(s) is served locally, and no request for it reaches the network.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "framework/app.hpp"
#include "framework/window.hpp"
#include "harness/e2e.hpp"
#include "harness/loopback_listener.hpp"

namespace {

constexpr const char* kPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>navigation</title><script src="/main.js"></script></head>
<body><p>navigation</p></body></html>)";

// Four hosts times two schemes give eight fetch probes. Together with image and windowOpen that
// makes the ten report entries. A no-cors fetch resolves on any response and rejects only on a
// network failure, so "failed" means the request was blocked.
constexpr const char* kScript = R"JS(
(async function () {
  const port = await __IPC__.invoke("port", {});
  async function fetched(url) {
    try {
      await fetch(url, { mode: "no-cors", cache: "no-store" });
      return "loaded";
    } catch (error) {
      return "failed";
    }
  }
  function image(url) {
    return new Promise(function (resolve) {
      const img = new Image();
      img.onload = function () { resolve("loaded"); };
      img.onerror = function () { resolve("failed"); };
      img.src = url;
    });
  }
  const results = {};
  for (const host of ["app.localhost", "ipc.localhost", "user:pw@app.localhost", "APP.LocalHost"]) {
    for (const scheme of ["http", "https"]) {
      results[scheme + "://" + host] = await fetched(scheme + "://" + host + ":" + port + "/probe");
    }
  }
  results.image = await image("http://app.localhost:" + port + "/image.png");
  results.windowOpen = String(window.open("https://popup.example/from-open"));
  const link = document.createElement("a");
  link.href = "https://blank.example/from-link";
  link.target = "_blank";
  document.body.appendChild(link);
  link.click();
  await __IPC__.invoke("probed", results);
  location.href = "https://refused.example/away";
})();
)JS";

constexpr const char* kSecondPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>second</title><script src="/second.js"></script></head>
<body><p>second</p></body></html>)";

// Runs on the second page and reports the URL the page actually ended up at.
constexpr const char* kSecondScript = R"JS(
__IPC__.invoke("arrived", { href: location.href });
)JS";

// State shared by the invoke handler and the window callbacks. All of them run on the app's loop,
// and step() reads this state to decide when to move on.
struct Observed {
    std::vector<std::string> navigations;
    std::vector<std::string> new_windows;
    nlohmann::json probes;
    bool refused_seen = false;
    bool asked_still_here = false;
    std::string still_here;
    std::string arrived;
    std::size_t windows_after_refusals = 0;
};

TEST(E2eNavigation, RefusedNavigationsAndNewWindowsAndTheLocalHostNeverReachTheNetwork) {
    e2e::Watchdog watchdog(e2e::kTimeLimit);
    auto log = e2e::LogCapture::install();
    auto backend = e2e::gtk_backend();
    ASSERT_TRUE(backend);
    // A real listening socket: a probe that reached the network on this port would be counted as a
    // connection.
    e2e::LoopbackListener listener;
    const std::string second_url = fmt::format("http://app.localhost:{}/second.html?step=2", listener.port());

    Observed seen;
    std::function<void(const framework::AppHandle&)> step = [&](const framework::AppHandle& handle) {
        // The probes, the refused navigation and the two new-window requests arrive through
        // different callbacks in no fixed order. Each caller runs step, and only the last one gets
        // past this check. asked_still_here makes it fire once.
        if (seen.asked_still_here || seen.probes.is_null() || !seen.refused_seen || seen.new_windows.size() < 2) return;
        seen.asked_still_here = true;
        // Taken right after both denials. The check at the end expects only the main window to
        // exist.
        seen.windows_after_refusals = handle.window_labels().size();
        (void)handle.window("main")->eval("__IPC__.invoke('still_here', { href: location.href });");
    };

    // No content security policy here: the network guard alone must stop the probes.
    auto context = e2e::make_context({.files = {{"/index.html", kPage},
                                                {"/main.js", kScript},
                                                {"/second.html", kSecondPage},
                                                {"/second.js", kSecondScript}},
                                      .local_commands = {"port", "probed", "still_here", "arrived"}});
    auto app = framework::Builder()
                   .invoke_handler([&](const framework::AppHandle& handle, framework::Invoke& call) {
                       const auto& command = call.command();
                       if (command == "port") {
                           // The page needs the listener's port to build its probe URLs.
                           call.resolver.resolve(listener.port());
                       } else if (command == "probed") {
                           seen.probes = call.args();
                           call.resolver.resolve(nullptr);
                           step(handle);
                       } else if (command == "still_here") {
                           // Then navigates away. dump() of a JSON string gives a quoted, escaped
                           // JavaScript string literal.
                           seen.still_here = call.args().value("href", "");
                           call.resolver.resolve(nullptr);
                           (void)handle.window("main")->eval(
                               fmt::format("location.href = {};", nlohmann::json(second_url).dump()));
                       } else if (command == "arrived") {
                           seen.arrived = call.args().value("href", "");
                           call.resolver.resolve(nullptr);
                           // The second page has loaded, so the run ends here with 0.
                           handle.exit(0);
                       } else {
                           return false;
                       }
                       return true;
                   })
                   .setup([&](const framework::AppHandle& handle) -> support::Result<void> {
                       framework::WindowBuilder builder(handle, e2e::main_window());
                       // Returning true lets a navigation go on. Only URLs containing
                       // refused.example are cancelled.
                       builder.on_navigation([&, handle](const std::string& url) {
                           seen.navigations.push_back(url);
                           if (url.find("refused.example") == std::string::npos) return true;
                           seen.refused_seen = true;
                           // After the refusal has taken effect.
                           handle.post([&, handle] { step(handle); });
                           return false;
                       });
                       // Each request is denied, which is why window.open returns null to the
                       // page.
                       builder.on_new_window([&, handle](const std::string& url, const framework::NewWindowFeatures&) {
                           seen.new_windows.push_back(url);
                           handle.post([&, handle] { step(handle); });
                           return framework::NewWindowResponse::Deny;
                       });
                       auto built = builder.build();
                       if (!built) return std::unexpected(built.error());
                       return {};
                   })
                   .build(std::move(context), backend);
    ASSERT_TRUE(app) << app.error().message;
    EXPECT_EQ(app->run(), 0);

    // Every probe of the local-page host failed, and none reached the listener.
    EXPECT_EQ(listener.connections(), 0);
    ASSERT_TRUE(seen.probes.is_object());
    // The eight fetch probes plus image and windowOpen.
    EXPECT_EQ(seen.probes.size(), 10u) << seen.probes.dump();
    for (const auto& [name, outcome] : seen.probes.items()) {
        if (name == "windowOpen") continue;
        EXPECT_EQ(outcome, "failed") << name;
    }
    // A denied window.open returns null, and String(null) is "null".
    EXPECT_EQ(seen.probes.value("windowOpen", ""), "null");

    // Both roads to a new window were refused, and no window was made.
    EXPECT_EQ(seen.new_windows,
              (std::vector<std::string>{"https://popup.example/from-open", "https://blank.example/from-link"}));
    // Counted after both denials, and still only the main window.
    EXPECT_EQ(seen.windows_after_refusals, 1u);

    // The refused navigation left the page where it was.
    EXPECT_EQ(seen.still_here, "app://localhost/index.html");

    // The local-page host over http was asked about, then served from the local pages.
    ASSERT_GE(seen.navigations.size(), 4u);
    EXPECT_EQ(seen.navigations.front(), "app://localhost/index.html");
    EXPECT_NE(std::find(seen.navigations.begin(), seen.navigations.end(), second_url), seen.navigations.end());
    EXPECT_EQ(seen.navigations.back(), "app://localhost/second.html?step=2");
    EXPECT_EQ(seen.arrived, "app://localhost/second.html?step=2");
}

}  // namespace
