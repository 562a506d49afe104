#pragma once

// Deep links (kestrelvane://open/<path>?<query>) from the deep-link event and
// from the arguments of a second start. Event-loop thread.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "framework/app_handle.hpp"
#include "framework/events.hpp"
#include "shell/window/main_window.hpp"
#include "support/url/url.hpp"

namespace kestrelvane::shell::window {

// The in-app path of a deep link for this shell; nothing for any other URL.
std::optional<std::string> deep_link_to_path(const support::url::Url& url);

// Opens each deep link in order; others are logged at Info and skipped.
void handle_deep_links(const framework::AppHandle& app, std::span<const support::url::Url> urls);

// Listener of "deep-link://new-url" (payload: a JSON array of URL texts); a
// malformed payload is dropped whole. While `main` does not exist it opens
// nothing: the second start that announced the links opens them.
framework::EventHandler deep_link_listener(const framework::AppHandle& app);

// The deep link this process was started with, as the deep-link plug-in
// announced it before anyone listened. Nothing otherwise.
std::optional<support::url::Url> first_start_deep_link(const framework::AppHandle& app);

// The single-instance plug-in's handler of a second start, after the
// deep-link plug-in has announced the start's link: restores `main` and
// handles every other argument that parses as a URL as a deep link, so each
// opens once. When `main` does not exist, it is built again through the
// probe first, on a thread for blocking work, and all the links, the
// announced one too, are handled once it stands.
void on_second_instance(const framework::AppHandle& app, const std::vector<std::string>& arguments,
                        const std::string& working_directory);
// The same with the probe given.
void on_second_instance_with_probe(const framework::AppHandle& app, const std::vector<std::string>& arguments,
                                   const ReachabilityProbe& probe);

}  // namespace kestrelvane::shell::window
