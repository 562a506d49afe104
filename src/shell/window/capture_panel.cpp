/*
 * Creates the hidden capture panel through the navigation guard, then shows, hides or toggles it
 * by its label and announces each change as a framework event. Stopping also sends `capture:stop`
 * to `main` as a desktop event before it hides the panel.
 */
#include "shell/window/capture_panel.hpp"

#include "shell/window/desktop_events.hpp"
#include "shell/window/guard.hpp"
#include "shell/window/labels.hpp"

namespace kestrelvane::shell::window {

support::Result<void> create_capture_panel(const framework::AppHandle& app) {
    const framework::WindowRecord* record = app.context().window_record(CAPTURE_PANEL_WINDOW);
    if (record == nullptr) return support::fail("window not found");
    auto builder = guarded_window_builder(app, *record);
    if (!builder) return std::unexpected(builder.error());
    // Hidden until wanted: its webview, its page and the web process that
    // runs it start at the first show rather than beside `main` at start-up.
    builder->load_when_shown();
    auto built = builder->build();
    if (!built) return std::unexpected(built.error());
    return {};
}

void open_capture_panel(const framework::AppHandle& app) {
    auto panel = app.window(CAPTURE_PANEL_WINDOW);
    if (!panel) return;
    (void)panel->show();
    (void)panel->set_always_on_top(true);
    (void)app.emit(CAPTURE_PANEL_SHOW_EVENT, nullptr);
}

void toggle_capture_panel(const framework::AppHandle& app) {
    auto panel = app.window(CAPTURE_PANEL_WINDOW);
    if (!panel) return;
    // `is_visible` gives a result, not a plain bool, so an error counts as hidden and the toggle
    // opens the panel.
    auto visible = panel->is_visible();
    if (visible && *visible) {
        // The panel is looked up again before hiding. If that lookup finds nothing, no hide event
        // goes out, but the toggle event still does.
        if (auto again = app.window(CAPTURE_PANEL_WINDOW)) {
            (void)again->hide();
            (void)app.emit(CAPTURE_PANEL_HIDE_EVENT, nullptr);
        }
    } else {
        open_capture_panel(app);
    }
    (void)app.emit(CAPTURE_PANEL_TOGGLE_EVENT, nullptr);
}

support::Result<void> capture_panel_stop(const framework::AppHandle& app) {
    // The stop event goes out first, so `main` gets it even when the panel does not exist; a
    // missing panel then counts as success.
    emit_desktop_event(app, CAPTURE_STOP_EVENT, nullptr);
    auto panel = app.window(CAPTURE_PANEL_WINDOW);
    if (!panel) return {};
    return panel->hide();
}

}  // namespace kestrelvane::shell::window
