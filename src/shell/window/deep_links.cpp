#include "shell/window/deep_links.hpp"

#include <fmt/format.h>

#include "framework/deep_link_plugin.hpp"

#include "shell/window/in_app.hpp"
#include "shell/window/labels.hpp"
#include "shell/window/main_window.hpp"
#include "shell/window/probe.hpp"
#include "support/json.hpp"
#include "support/json_read.hpp"
#include "support/log.hpp"

namespace kestrelvane::shell::window {

namespace {

constexpr std::string_view kDeepLinkScheme = "kestrelvane";
constexpr std::string_view kDeepLinkHost = "open";

// The host as an optional value: Some("host") with the usual escapes, or None.
std::string optional_host(const support::url::Url& url) {
    if (!url.has_host()) return "None";
    std::string quoted = "\"";
    for (char c : url.hostname()) {
        switch (c) {
            case '"': quoted += "\\\""; break;
            case '\\': quoted += "\\\\"; break;
            case '\n': quoted += "\\n"; break;
            case '\r': quoted += "\\r"; break;
            case '\t': quoted += "\\t"; break;
            default: quoted += c;
        }
    }
    return "Some(" + quoted + "\")";
}

// The deep link the deep-link plug-in announces for a command line (program
// path first), as the event the listener opens.
std::optional<support::url::Url> announced_deep_link(const framework::AppHandle& app,
                                                     const std::vector<std::string>& arguments) {
    auto plugin = app.plugin<framework::DeepLinkPlugin>();
    if (!plugin) return std::nullopt;
    return plugin->link_of(arguments);
}

}  // namespace

std::optional<std::string> deep_link_to_path(const support::url::Url& url) {
    if (url.scheme() != kDeepLinkScheme) return std::nullopt;
    if (!url.has_host() || url.hostname() != kDeepLinkHost) return std::nullopt;
    std::string path(url.pathname());
    if (path.empty()) path = "/";
    if (auto query = url.query()) {
        path += '?';
        path += *query;
    }
    return path;
}

void handle_deep_links(const framework::AppHandle& app, std::span<const support::url::Url> urls) {
    for (const auto& url : urls) {
        if (auto path = deep_link_to_path(url)) {
            open_in_app_path(app, *path);
        } else {
            support::log::info(LOG_TARGET, fmt::format("ignored deep link for host {}", optional_host(url)));
        }
    }
}

framework::EventHandler deep_link_listener(const framework::AppHandle& app) {
    return [app](const framework::Event& event) {
        // The second start that announced it builds `main` first, then opens it.
        if (!app.window(MAIN_WINDOW)) return;
        auto payload = support::read_json(event.payload);
        if (!payload || !payload->is_array()) return;
        std::vector<support::url::Url> urls;
        for (const auto& entry : *payload) {
            if (!entry.is_string()) return;
            auto url = support::url::parse(entry.get_ref<const std::string&>());
            if (!url) return;
            urls.push_back(std::move(*url));
        }
        handle_deep_links(app, urls);
    };
}

std::optional<support::url::Url> first_start_deep_link(const framework::AppHandle& app) {
    return announced_deep_link(app, app.arguments());
}

void on_second_instance_with_probe(const framework::AppHandle& app, const std::vector<std::string>& arguments,
                                   const ReachabilityProbe& probe) {
    const bool main_exists = app.window(MAIN_WINDOW).has_value();
    // The link the deep-link plug-in announced, the last argument, is the
    // listener's to open while `main` exists.
    const bool announced = main_exists && announced_deep_link(app, arguments).has_value();
    std::vector<support::url::Url> urls;
    for (std::size_t i = 0; i + (announced ? 1 : 0) < arguments.size(); ++i) {
        if (auto url = support::url::parse(arguments[i])) urls.push_back(std::move(*url));
    }
    if (!main_exists) {
        // Closed while the tray kept the program, or not built: built again
        // the way start-up builds it, and the links opened in it after.
        app.spawn_blocking("reopen_main_window", [app, urls = std::move(urls), probe]() mutable {
            reopen_main_window(app, std::move(urls), probe);
        });
        return;
    }
    restore_main_window(app);
    handle_deep_links(app, urls);
}

void on_second_instance(const framework::AppHandle& app, const std::vector<std::string>& arguments,
                        const std::string&) {
    on_second_instance_with_probe(app, arguments,
                                  [](const nav_policy::NavPolicy& policy) { return probe_app_origin(policy); });
}

}  // namespace kestrelvane::shell::window
