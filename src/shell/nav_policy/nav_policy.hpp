#pragma once

// The navigation policy: whether a URL one of the shell's windows is asked to
// show stays in the window, goes to the system's default handler, or is
// refused. Made of the hosted application's origin and the browser-only path
// prefixes of the embedded browser_only_routes.json.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.hpp"
#include "support/url/url.hpp"

namespace kestrelvane::shell::nav_policy {

enum class NavClass {
    InApp,     // the window may show it
    External,  // handed to the default handler; the window stays
    Blocked,   // refused
};

struct NavPolicy {
    support::url::Url app_origin;                    // https, with a host
    std::vector<std::string> browser_only_prefixes;  // file order, as written
};

// The record read from browser_only_routes.json.
struct BrowserOnlyRoutes {
    std::uint32_t version = 0;
    std::vector<std::string> prefixes;
};

// `version` and `prefixes` required, once each; every other key skipped;
// nothing but white space after the object.
support::Result<BrowserOnlyRoutes> read_browser_only_routes(std::string_view text);

// Checks the origin, then reads the embedded document. A bad origin is an
// error; a bad document stops the process.
support::Result<NavPolicy> build_nav_policy(std::string_view origin);
// The same over a given document.
support::Result<NavPolicy> build_nav_policy(std::string_view origin, std::string_view routes_json);

// build_nav_policy over APP_ORIGIN; stops the process when it fails.
NavPolicy init_nav_policy();

// The process-wide policy: built by init_nav_policy on first access (which
// concurrent first users wait for), then shared read-only.
struct NavPolicyAccess {
    std::shared_ptr<const NavPolicy> get() const;
};
inline constexpr NavPolicyAccess NAV_POLICY{};

// True when `path` equals a prefix or continues it with "/". Byte for byte,
// first match wins.
bool is_browser_only(std::span<const std::string> prefixes, std::string_view path);

NavClass classify_url(const NavPolicy& policy, const support::url::Url& url);

std::string_view to_string(NavClass value);

}  // namespace kestrelvane::shell::nav_policy
