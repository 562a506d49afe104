#pragma once

// Desktop events: the shell's channel to the page in `main`, a DOM
// CustomEvent `kv-desktop` whose detail is {"name": ..., "payload": ...}.

#include <array>
#include <string>
#include <string_view>

#include "framework/app_handle.hpp"
#include "framework/events.hpp"
#include "support/error.hpp"
#include "support/json.hpp"

namespace kestrelvane::shell::window {

// The capture framework events forwarded to `main`, in registration order.
inline constexpr std::array<std::string_view, 8> CAPTURE_EVENTS = {
    "capture:recent:request", "capture:start",      "capture:voice-note", "capture:settings:open",
    "capture:recent:open",    "capture:panel:show", "capture:panel:hide", "capture:panel:toggle",
};

// The delivery script for one event: the compact, key-sorted JSON of the
// event in the CustomEvent's detail. In texts that are not UTF-8 each bad
// sequence becomes U+FFFD; a payload that still has no JSON text goes out as
// null, so the event always reaches the page.
std::string desktop_event_script(std::string_view name, const support::Json& payload);

// Evaluates the delivery script in `main`; nothing when `main` does not
// exist, and a failed evaluation is dropped. Any thread.
void emit_desktop_event(const framework::AppHandle& app, std::string_view name, support::Json payload);

// The payload of a framework event as a JSON value: null when the text is
// not exactly one JSON document (nested 128 deep or more counts as not JSON).
support::Json event_payload_value(std::string_view text);

// A framework-event listener that passes its event on to `main` under the
// same name.
framework::EventHandler forward_capture_event(const framework::AppHandle& app, std::string name);

// Runs a script in `main`; nothing when it does not exist. Any thread.
void eval_in_main(const framework::AppHandle& app, std::string script);

// Shows and focuses `main` (does not un-minimise). Any thread.
void show_main_window(const framework::AppHandle& app);

}  // namespace kestrelvane::shell::window
