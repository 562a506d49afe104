/*
 * Attaches two policy handlers to each window builder the shell makes. Navigations are classified
 * by the shared navigation policy and allowed only for in-app URLs; external ones are handed to
 * the system opener instead. Every new-window request is denied after the same classification.
 * Both handlers log refused targets by scheme and host only.
 */
#include "shell/window/guard.hpp"

#include <fmt/format.h>

#include "shell/nav_policy/nav_policy.hpp"
#include "shell/window/in_app.hpp"
#include "shell/window/labels.hpp"
#include "support/log.hpp"

namespace kestrelvane::shell::window {

using nav_policy::NavClass;

std::string scheme_and_host(const support::url::Url& url) {
    return fmt::format("{}://{}", url.scheme(), url.hostname());
}

framework::NavigationHandler navigation_handler(const framework::AppHandle& app) {
    // The policy is fetched once, when the handler is made, and kept in the handler for all of its
    // calls.
    return [app, policy = nav_policy::NAV_POLICY.get()](const std::string& text) {
        auto url = support::url::parse(text);
        // The webview only navigates to absolute URLs; anything unreadable is refused.
        if (!url) {
            support::log::warn(LOG_TARGET, "blocked navigation to an unreadable URL");
            return false;
        }
        switch (nav_policy::classify_url(*policy, *url)) {
            case NavClass::InApp:
                return true;
            case NavClass::External:
                open_external_url(app, *url);
                return false;
            case NavClass::Blocked:
                support::log::warn(LOG_TARGET, fmt::format("blocked navigation to {}", scheme_and_host(*url)));
                return false;
        }
        // Reached only when `classify_url` returns a value outside the three cases; such a
        // navigation is refused.
        return false;
    };
}

framework::NewWindowHandler new_window_handler(const framework::AppHandle& app) {
    return [app, policy = nav_policy::NAV_POLICY.get()](const std::string& text,
                                                         const framework::NewWindowFeatures&) {
        auto url = support::url::parse(text);
        if (!url) {
            support::log::warn(LOG_TARGET, "blocked new window to an unreadable URL");
        } else if (nav_policy::classify_url(*policy, *url) == NavClass::External) {
            open_external_url(app, *url);
        } else {
            support::log::warn(LOG_TARGET, fmt::format("blocked new window to {}", scheme_and_host(*url)));
        }
        return framework::NewWindowResponse::Deny;
    };
}

support::Result<framework::WindowBuilder> guarded_window_builder(const framework::AppHandle& app,
                                                                 framework::WindowRecord record) {
    // The record is taken by value and moved into the builder, so callers may pass a copy of a
    // configured record.
    framework::WindowBuilder builder(app, std::move(record));
    builder.on_navigation(navigation_handler(app));
    builder.on_new_window(new_window_handler(app));
    return builder;
}

}  // namespace kestrelvane::shell::window
