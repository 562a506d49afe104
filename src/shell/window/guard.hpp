#pragma once

// The navigation guard: the one way the shell makes a window from its
// record. Both handlers apply the navigation policy; no window ever opens a
// second window.

#include <string>

#include "framework/app_handle.hpp"
#include "framework/window.hpp"
#include "framework/window_record.hpp"
#include "support/error.hpp"
#include "support/url/url.hpp"

namespace kestrelvane::shell::window {

// A window builder for the record with the navigation and new-window
// handlers attached; the framework's error when it cannot make one.
support::Result<framework::WindowBuilder> guarded_window_builder(const framework::AppHandle& app,
                                                                 framework::WindowRecord record);

framework::NavigationHandler navigation_handler(const framework::AppHandle& app);
framework::NewWindowHandler new_window_handler(const framework::AppHandle& app);

// "scheme://host", host empty when the URL has none; for log records that
// must not carry port, path, query or fragment.
std::string scheme_and_host(const support::url::Url& url);

}  // namespace kestrelvane::shell::window
