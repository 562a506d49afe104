/*
 * Builds the process-wide navigation policy from the configured app origin and the routes document
 * embedded in the binary. A bad origin returns an error, while an unreadable document or any
 * version other than 1 stops the process. init_nav_policy turns the origin error into a stop as
 * well. NavPolicyAccess::get builds the policy once in a function-local static and hands out the
 * shared pointer.
 */
#include "shell/nav_policy/nav_policy.hpp"

#include <fmt/format.h>

#include "config/build_settings.hpp"
#include "config/embedded_assets.hpp"
#include "support/fatal.hpp"

namespace kestrelvane::shell::nav_policy {

namespace {

std::string_view embedded_routes() {
    auto bytes = config::embedded::browser_only_routes_json();
    // Views the embedded bytes as text without copying, so the view stays valid only as long as
    // those bytes do.
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

support::Result<NavPolicy> build_nav_policy(std::string_view origin, std::string_view routes_json) {
    auto parsed = support::url::parse(origin);
    if (!parsed) return support::fail("invalid origin: " + parsed.error().message);
    if (parsed->scheme() != "https") return support::fail("app origin must be https");
    if (!parsed->has_host()) return support::fail("app origin needs a host");

    auto routes = read_browser_only_routes(routes_json);
    if (!routes) support::fatal_stop("browser_only_routes.json is valid JSON: " + routes.error().message);
    if (routes->version != 1) {
        support::fatal_stop(fmt::format("unsupported browser_only_routes.json version: read {}, expected 1",
                                        routes->version));
    }
    return NavPolicy{std::move(*parsed), std::move(routes->prefixes)};
}

support::Result<NavPolicy> build_nav_policy(std::string_view origin) {
    return build_nav_policy(origin, embedded_routes());
}

NavPolicy init_nav_policy() {
    auto policy = build_nav_policy(config::APP_ORIGIN);
    if (!policy) support::fatal_stop("APP_ORIGIN is a valid URL: " + policy.error().message);
    return std::move(*policy);
}

std::shared_ptr<const NavPolicy> NavPolicyAccess::get() const {
    static const std::shared_ptr<const NavPolicy> policy = std::make_shared<const NavPolicy>(init_nav_policy());
    return policy;
}

}  // namespace kestrelvane::shell::nav_policy
