/*
 * Shows and hides the capture panel window found by its label; a missing window counts as success.
 */
#include "shell/native/capture_panel_commands.hpp"

#include "shell/window/labels.hpp"

namespace kestrelvane::shell::native {

support::Result<void> show_capture_panel(const framework::AppHandle& app) {
    auto panel = app.window(window::CAPTURE_PANEL_WINDOW);
    if (!panel) return {};
    // A failed show is returned before set_always_on_top runs.
    if (auto shown = panel->show(); !shown) return shown;
    return panel->set_always_on_top(true);
}

support::Result<void> hide_capture_panel(const framework::AppHandle& app) {
    auto panel = app.window(window::CAPTURE_PANEL_WINDOW);
    if (!panel) return {};
    return panel->hide();
}

}  // namespace kestrelvane::shell::native
