/*
 * Turns in-app paths into URLs on the app origin and routes them by the navigation policy. In-app
 * URLs navigate `main` after it is restored, external ones go to the system opener, and blocked
 * ones are logged. A path is accepted only when it starts with one slash, has no backslash, is
 * valid UTF-8 without control characters, and resolves to the same origin. External opening is
 * limited to four schemes.
 */
#include "shell/window/in_app.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "framework/service_plugins.hpp"
#include "shell/nav_policy/nav_policy.hpp"
#include "shell/window/labels.hpp"
#include "support/log.hpp"
#include "support/utf8.hpp"

namespace kestrelvane::shell::window {

namespace {

// Below U+0020, U+007F, and the C1 controls U+0080..U+009F (0xC2 0x80..0x9F in UTF-8).
bool has_control_character(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) return true;
        // Only the two-byte form of C1 controls is matched, by looking at the byte after 0xC2. A
        // lone 0xC2 at the end is not matched here, but the UTF-8 check that runs first refuses
        // that text.
        if (byte == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return true;
        }
    }
    return false;
}

bool same_origin(const support::url::Url& a, const support::url::Url& b) {
    // `has_host` is compared as well, so a URL without a host never matches one with an empty
    // host.
    return a.scheme() == b.scheme() && a.has_host() == b.has_host() && a.hostname() == b.hostname() &&
           a.port_number() == b.port_number();
}

constexpr std::array<std::string_view, 4> kExternalSchemes = {"http", "https", "mailto", "tel"};

}  // namespace

std::optional<support::url::Url> resolve_in_app_path(const support::url::Url& origin, std::string_view path) {
    if (path.empty() || path.front() != '/') return std::nullopt;
    // A path such as "//other/x" would resolve as scheme-relative onto another host, so it is
    // refused before parsing.
    if (path.size() > 1 && path.starts_with("//")) return std::nullopt;
    // Backslashes are refused because URL parsers treat them as slashes in special schemes, which
    // could reopen the "//" route.
    if (path.find('\\') != std::string_view::npos) return std::nullopt;
    // The checks are over characters, so the text must be one.
    if (!support::is_valid_utf8(path) || has_control_character(path)) return std::nullopt;
    auto resolved = support::url::parse(path, origin);
    if (!resolved || !same_origin(*resolved, origin)) return std::nullopt;
    return std::move(*resolved);
}

void restore_main_window(const framework::AppHandle& app) {
    auto main = app.window(MAIN_WINDOW);
    if (!main) return;
    (void)main->unminimize();
    (void)main->show();
    (void)main->set_focus();
}

void open_external_url(const framework::AppHandle& app, const support::url::Url& url) {
    const auto scheme = url.scheme();
    // The scheme must match an entry exactly; anything else is logged with its scheme and never
    // reaches the opener.
    if (std::find(kExternalSchemes.begin(), kExternalSchemes.end(), scheme) == kExternalSchemes.end()) {
        support::log::warn(LOG_TARGET, fmt::format("refused to open external url with scheme {}", scheme));
        return;
    }
    auto opener = app.plugin<framework::OpenerPlugin>();
    if (!opener) {
        support::log::warn(LOG_TARGET, "could not open external url: the opener is not available");
        return;
    }
    if (auto opened = opener->open_url(url.href()); !opened) {
        support::log::warn(LOG_TARGET, fmt::format("could not open external url: {}", opened.error().message));
    }
}

void open_in_app_path(const framework::AppHandle& app, std::string_view path) {
    auto policy = nav_policy::NAV_POLICY.get();
    auto url = resolve_in_app_path(policy->app_origin, path);
    if (!url) {
        support::log::warn(LOG_TARGET, "refused malformed in-app path");
        return;
    }
    // A same-origin URL may still classify as External or Blocked; the policy, not the origin,
    // decides the route.
    switch (nav_policy::classify_url(*policy, *url)) {
        case nav_policy::NavClass::InApp: {
            // `main` is restored before the lookup, and when it does not exist the path is dropped
            // without a log record.
            restore_main_window(app);
            auto main = app.window(MAIN_WINDOW);
            if (!main) return;
            if (auto navigated = main->navigate(url->href()); !navigated) {
                support::log::warn(LOG_TARGET, fmt::format("navigation failed: {}", navigated.error().message));
            }
            return;
        }
        case nav_policy::NavClass::External:
            open_external_url(app, *url);
            return;
        case nav_policy::NavClass::Blocked:
            support::log::warn(LOG_TARGET, "blocked in-app path");
            return;
    }
}

}  // namespace kestrelvane::shell::window
