#pragma once

// Roads to a place in the hosted application (by path), to the system's
// default handlers, and to the main window. Event-loop thread.

#include <optional>
#include <string_view>

#include "framework/app_handle.hpp"
#include "support/url/url.hpp"

namespace kestrelvane::shell::window {

// A plain absolute path (with optional query and fragment) resolved on the
// origin; nothing when the path is refused.
std::optional<support::url::Url> resolve_in_app_path(const support::url::Url& origin, std::string_view path);

// Navigates `main` to the path (restoring it first), or hands a browser-only
// path to the default browser. Refusals are logged.
void open_in_app_path(const framework::AppHandle& app, std::string_view path);

// Un-minimises, shows and focuses `main`; nothing when it does not exist.
void restore_main_window(const framework::AppHandle& app);

// Hands an http, https, mailto or tel URL to the opener; other schemes are
// refused. Failures are logged.
void open_external_url(const framework::AppHandle& app, const support::url::Url& url);

}  // namespace kestrelvane::shell::window
