/*
 * Pins both window records to the framework's WindowRecord defaults. Each expected record is a
 * default-constructed one with only the listed fields changed. Any extra or changed field in
 * main_window_record or capture_panel_record therefore breaks the whole-record equality.
 */
#include <gtest/gtest.h>

#include "config/window_records.hpp"

namespace kestrelvane::config {
namespace {

// Every field a record does not set keeps its default, so the whole record
// is compared against a default one with exactly the listed changes.
TEST(WindowRecords, MainDiffersFromTheDefaultsOnlyWhereListed) {
    framework::WindowRecord expected;
    expected.label = "main";
    expected.create = false;
    // The main window loads a local page rather than a remote URL.
    expected.url = framework::WindowPage::local("index.html");
    expected.title = "Kestrelvane";
    expected.width = 1280;
    expected.height = 840;
    expected.min_width = 1024;
    expected.min_height = 720;
    EXPECT_EQ(main_window_record(), expected);
}

TEST(WindowRecords, CapturePanelIsHiddenFramelessAndOnTop) {
    framework::WindowRecord expected;
    expected.label = "capturePanel";
    expected.create = false;
    expected.url = framework::WindowPage::local("capture-panel.html");
    expected.title = "Kestrelvane Capture";
    expected.width = 360;
    expected.height = 140;
    // The panel cannot be resized, does not take focus, starts hidden without decorations, stays
    // on top and is left out of the taskbar.
    expected.resizable = false;
    expected.focus = false;
    expected.visible = false;
    expected.decorations = false;
    expected.always_on_top = true;
    expected.skip_taskbar = true;
    EXPECT_EQ(capture_panel_record(), expected);
}

TEST(WindowRecords, BothKeepTheSharedFlags) {
    for (const auto& record : {main_window_record(), capture_panel_record()}) {
        // Labels each failure with the record it came from.
        SCOPED_TRACE(record.label);
        EXPECT_FALSE(record.create);
        EXPECT_TRUE(record.drag_drop_enabled && record.maximizable && record.minimizable && record.closable &&
                    record.focusable && record.shadow);
        EXPECT_FALSE(record.center || record.fullscreen || record.maximized || record.transparent ||
                     record.always_on_bottom || record.visible_on_all_workspaces || record.content_protected);
        // These optional fields stay unset on both records, so position, size limits, theme and
        // background are left to the defaults.
        EXPECT_FALSE(record.x || record.y || record.max_width || record.max_height || record.theme ||
                     record.background_color);
    }
}

// A record that sets nothing: 800 x 600 under the label "main".
TEST(WindowRecords, UnsetSizeAndLabelTakeTheDefaults) {
    // A default-constructed record, so a record that omits width gets 800.
    const framework::WindowRecord record;
    EXPECT_EQ(record.label, "main");
    EXPECT_EQ(record.width, 800);
    EXPECT_EQ(record.height, 600);
}

}  // namespace
}  // namespace kestrelvane::config
