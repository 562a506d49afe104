#pragma once

// The main window: opened once after the reachability probe, on the hosted
// application when it answers and on the local offline page otherwise; and
// the page command `retry_connect` that moves it to the hosted application.

#include <functional>
#include <vector>

#include "framework/app_handle.hpp"
#include "shell/nav_policy/nav_policy.hpp"
#include "support/error.hpp"
#include "support/single_flight.hpp"
#include "support/url/url.hpp"

namespace kestrelvane::shell::window {

// Answers whether the hosted application is reachable. Blocking: threads for
// blocking work only.
using ReachabilityProbe = std::function<bool(const nav_policy::NavPolicy& policy)>;

// Builds `main` from its record through the navigation guard, on the app
// origin when `reachable` and on "index.html" otherwise, with the bridge
// script for the main frame. Event-loop thread only.
support::Result<void> build_main_window(const framework::AppHandle& app, bool reachable);

// The start-up task, on a thread for blocking work: probes, then builds `main` on the event
// loop unless it exists by then; a failed build is logged at Error. Once
// `main` exists, a deep link the program was started with is opened in it.
void main_window_task(const framework::AppHandle& app, const ReachabilityProbe& probe);
void main_window_task(const framework::AppHandle& app);

// The same road for a second start that found no `main`, on a thread for
// blocking work: probes, builds `main` unless it exists by then, restores it
// and opens `links` in it.
void reopen_main_window(const framework::AppHandle& app, std::vector<support::url::Url> links,
                        const ReachabilityProbe& probe);

// Body of the page command `retry_connect`, run on a thread for blocking
// work. Probes; when reachable and `main` exists, navigates `main` to the app
// origin on the event loop. `answer` runs once with true when the navigation
// was issued, else false (on the event-loop thread, or on the probing thread
// when the probe failed or the loop has ended). A call made while a probe is
// in flight joins it rather than probing again: the navigation happens once,
// and every call of the flight gets its outcome. Copies share their flights.
class RetryConnect {
public:
    // The probe of the app origin.
    RetryConnect();
    explicit RetryConnect(ReachabilityProbe probe);

    void operator()(const framework::AppHandle& app, std::function<void(bool)> answer) const;

private:
    ReachabilityProbe probe_;
    support::SingleFlight<bool> flight_;
};

}  // namespace kestrelvane::shell::window
