#include "shell/window/main_window.hpp"

#include <fmt/format.h>

#include "shell/bridge/bridge_script.hpp"
#include "shell/window/deep_links.hpp"
#include "shell/window/guard.hpp"
#include "shell/window/in_app.hpp"
#include "shell/window/labels.hpp"
#include "shell/window/probe.hpp"
#include "support/log.hpp"

namespace kestrelvane::shell::window {

namespace {

constexpr std::string_view kStartupLogTarget = "kestrelvane_desktop_lib";
constexpr std::string_view kOfflinePage = "index.html";

bool default_probe(const nav_policy::NavPolicy& policy) { return probe_app_origin(policy); }

}  // namespace

support::Result<void> build_main_window(const framework::AppHandle& app, bool reachable) {
    auto policy = nav_policy::NAV_POLICY.get();
    const framework::WindowRecord* configured = app.context().window_record(MAIN_WINDOW);
    if (configured == nullptr) return support::fail("window not found");

    framework::WindowRecord record = *configured;
    record.url = reachable ? framework::WindowPage::external(std::string(policy->app_origin.href()))
                           : framework::WindowPage::local(std::string(kOfflinePage));
    const std::string& version = app.context().package.version;

    auto builder = guarded_window_builder(app, std::move(record));
    if (!builder) return std::unexpected(builder.error());
    builder->initialization_script(
        bridge::bridge_init_script(policy->app_origin.origin().serialize(), version));
    auto built = builder->build();
    if (!built) return std::unexpected(built.error());
    return {};
}

namespace {

bool probe_now(const ReachabilityProbe& probe) {
    auto policy = nav_policy::NAV_POLICY.get();
    return probe(*policy);
}

// After the probe, on the event loop: `main` as another road may have built
// it meanwhile, or built now. False when it could not be built (logged).
bool ensure_main_window(const framework::AppHandle& app, bool reachable) {
    if (app.window(MAIN_WINDOW)) return true;
    if (auto built = build_main_window(app, reachable); !built) {
        support::log::error(kStartupLogTarget, fmt::format("could not create the main window: {}", built.error().message));
        return false;
    }
    return true;
}

}  // namespace

void main_window_task(const framework::AppHandle& app, const ReachabilityProbe& probe) {
    const bool reachable = probe_now(probe);
    // Windows are made on the event loop; once the loop has ended there is nothing to open.
    (void)app.post([app, reachable] {
        if (!ensure_main_window(app, reachable)) return;
        // A link the program was started with waits for the window it opens in.
        if (auto link = first_start_deep_link(app)) handle_deep_links(app, std::span(&*link, 1));
    });
}

void reopen_main_window(const framework::AppHandle& app, std::vector<support::url::Url> links,
                        const ReachabilityProbe& probe) {
    const bool reachable = probe_now(probe);
    (void)app.post([app, reachable, links = std::move(links)] {
        if (ensure_main_window(app, reachable)) restore_main_window(app);
        // Without a window the links still go where they can (the browser) or are logged.
        handle_deep_links(app, links);
    });
}

void main_window_task(const framework::AppHandle& app) { main_window_task(app, default_probe); }

RetryConnect::RetryConnect() : RetryConnect(default_probe) {}

RetryConnect::RetryConnect(ReachabilityProbe probe) : probe_(std::move(probe)) {}

void RetryConnect::operator()(const framework::AppHandle& app, std::function<void(bool)> answer) const {
    auto lead = flight_.join(std::move(answer));
    if (!lead) return;  // answered when the probe in flight lands
    bool reachable = false;
    std::string target;
    {
        auto policy = nav_policy::NAV_POLICY.get();
        reachable = probe_(*policy);
        target = std::string(policy->app_origin.href());
    }
    if (!reachable) {
        lead->land(false);
        return;
    }
    // Calls that come before the navigation still join it.
    auto landing = std::make_shared<support::SingleFlight<bool>::Lead>(std::move(*lead));
    auto navigate = [app, landing, target] {
        auto main = app.window(MAIN_WINDOW);
        landing->land(main && main->navigate(target).has_value());
    };
    if (!app.post(navigate)) landing->land(false);
}

}  // namespace kestrelvane::shell::window
