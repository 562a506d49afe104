/*
 * Routes clicks on the capture tray to window actions and events. Menu ids are matched against the
 * fixed tray ids, and each one opens, shows or toggles a window through the shell and may then
 * emit a capture event. The icon handler reacts only to a left-button release. Emission results
 * are ignored through the local emit wrapper. Recent-meeting items are recognised by their prefix,
 * and their meeting id is recovered by stripping it.
 */
#include "tray/tray_actions.hpp"

#include "shell/window/capture_panel.hpp"
#include "shell/window/desktop_events.hpp"
#include "support/json.hpp"
#include "support/log.hpp"
#include "tray/tray_menu.hpp"

namespace kestrelvane::tray {

namespace {

// Emission failures are the listeners' business, not the tray's.
void emit(const framework::AppHandle& app, std::string_view event, const support::Json& payload) {
    (void)app.emit(event, payload);
}

}  // namespace

// The prefix is stripped repeatedly, so "tray_recent::tray_recent::42" yields "42"; an id without
// the prefix comes back unchanged.
std::string meeting_id_of(std::string_view item_id) {
    while (item_id.starts_with(TRAY_RECENT_PREFIX)) item_id.remove_prefix(TRAY_RECENT_PREFIX.size());
    return std::string(item_id);
}

void on_tray_menu_event(const framework::AppHandle& app, const framework::MenuEvent& event) {
    const std::string_view id = event.id;
    if (id == TRAY_QUIT) {
        app.exit(0);
    } else if (id == TRAY_SETTINGS) {
        shell::window::show_main_window(app);
        emit(app, CAPTURE_SETTINGS_OPEN_EVENT, nullptr);
    } else if (id == TRAY_SHOW_HIDE) {
        shell::window::toggle_capture_panel(app);
    } else if (id == TRAY_VOICE_NOTE) {
        shell::window::open_capture_panel(app);
        emit(app, CAPTURE_VOICE_NOTE_EVENT, nullptr);
    } else if (id == TRAY_START_CAPTURE) {
        shell::window::open_capture_panel(app);
        emit(app, CAPTURE_START_EVENT, nullptr);
    } else if (id.starts_with(TRAY_RECENT_PREFIX)) {
        // The payload sent below is this bare meeting id as a JSON string, with no prefix left.
        const std::string meeting_id = meeting_id_of(id);
        shell::window::show_main_window(app);
        emit(app, CAPTURE_RECENT_OPEN_EVENT, support::Json(meeting_id));
    } else {
        support::log::debug(LOG_TARGET, "tray: unhandled menu event " + event.id);
    }
}

void toggle_on_tray_click(const framework::AppHandle& app, const framework::TrayIconEvent& event) {
    // All three must match, so a press (Down), a right or middle button, or any other event kind
    // does nothing here.
    if (event.kind == framework::TrayIconEvent::Kind::Click && event.button == framework::MouseButton::Left &&
        event.button_state == framework::MouseButtonState::Up) {
        shell::window::toggle_capture_panel(app);
    }
}

}  // namespace kestrelvane::tray
