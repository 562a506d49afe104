/*
 * Sorts a URL into in-app, external or blocked for the navigation policy. classify_url decides by
 * scheme first, then, for http and https, by host and origin. For the app's own origin it consults
 * is_browser_only on the path. same_origin compares scheme, host and effective port, filling in
 * the scheme's default port when the URL names none.
 */
#include "framework/local_pages.hpp"
#include "shell/nav_policy/nav_policy.hpp"

namespace kestrelvane::shell::nav_policy {

namespace {

std::uint16_t effective_port(const support::url::Url& url) {
    return url.port_number().value_or(support::url::default_port(url.scheme()).value_or(0));
}

bool same_origin(const support::url::Url& a, const support::url::Url& b) {
    if (a.scheme() != b.scheme()) return false;
    if (a.has_host() != b.has_host()) return false;
    if (a.has_host() && a.hostname() != b.hostname()) return false;
    return effective_port(a) == effective_port(b);
}

}  // namespace

bool is_browser_only(std::span<const std::string> prefixes, std::string_view path) {
    for (const auto& prefix : prefixes) {
        if (!path.starts_with(prefix)) continue;
        // The prefix must end at a path-segment boundary: prefix /billing matches /billing and
        // /billing/x but not /billings.
        if (path.size() == prefix.size() || path[prefix.size()] == '/') return true;
    }
    return false;
}

NavClass classify_url(const NavPolicy& policy, const support::url::Url& url) {
    const auto scheme = url.scheme();
    if (scheme == "tel" || scheme == "mailto") return NavClass::External;
    if (scheme == framework::kLocalScheme) return NavClass::InApp;
    if (scheme == "about") return url.href() == "about:blank" ? NavClass::InApp : NavClass::Blocked;
    if (scheme == "http" || scheme == "https") {
        if (url.has_host() && url.hostname() == framework::kLocalHost) return NavClass::InApp;
        if (same_origin(url, policy.app_origin)) {
            return is_browser_only(policy.browser_only_prefixes, url.pathname()) ? NavClass::External
                                                                                  : NavClass::InApp;
        }
        return scheme == "https" ? NavClass::External : NavClass::Blocked;
    }
    return NavClass::Blocked;
}

std::string_view to_string(NavClass value) {
    switch (value) {
        case NavClass::InApp: return "InApp";
        case NavClass::External: return "External";
        case NavClass::Blocked: return "Blocked";
    }
    return "?";
}

}  // namespace kestrelvane::shell::nav_policy
