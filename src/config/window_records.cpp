/*
 * Returns fresh window records with fixed page names, titles and sizes. Each call builds a new
 * record, so callers may change their copy freely.
 */
#include "config/window_records.hpp"

#include <string>

namespace kestrelvane::config {

framework::WindowRecord main_window_record() {
    framework::WindowRecord record;
    record.label = std::string(MAIN_WINDOW_LABEL);
    record.create = false;
    record.url = framework::WindowPage::local("index.html");
    record.title = "Kestrelvane";
    record.width = 1280;
    record.height = 840;
    // The minimum of 1024x720 is below the default 1280x840, leaving room to shrink the window.
    record.min_width = 1024;
    record.min_height = 720;
    return record;
}

framework::WindowRecord capture_panel_record() {
    framework::WindowRecord record;
    record.label = std::string(CAPTURE_PANEL_LABEL);
    record.create = false;
    record.url = framework::WindowPage::local("capture-panel.html");
    record.title = "Kestrelvane Capture";
    record.width = 360;
    record.height = 140;
    record.resizable = false;
    record.focus = false;
    // Starts hidden and unfocused, so the panel appears only when shown and does not take focus
    // when it does.
    record.visible = false;
    record.decorations = false;
    record.always_on_top = true;
    record.skip_taskbar = true;
    return record;
}

}  // namespace kestrelvane::config
