// A tray icon reports presses, releases and double clicks of its buttons,
// and opens its menu on the right button only when asked to.

#include <gtest/gtest.h>

#include <tuple>

#include "framework/gtk/status_tray.hpp"
#include "harness/e2e.hpp"

// Exercises the deprecated GtkStatusIcon tray directly, without an app. The surrounding macros
// silence deprecation warnings through the end of the file. Button events are made by hand and
// emitted on the icon's press and release signals. The test then checks the tray's reported
// events, in order, and whether its popup menu was mapped.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace {

// GDK_BUTTON_PRESS and GDK_2BUTTON_PRESS both go to button-press-event, and only
// GDK_BUTTON_RELEASE goes to button-release-event. The return value is the handler's handled flag,
// and the event is freed after the emit.
gboolean send_button(GObject* icon, GdkEventType type, guint button) {
    GdkEvent* event = gdk_event_new(type);
    event->button.button = button;
    event->button.time = GDK_CURRENT_TIME;
    gboolean handled = FALSE;
    g_signal_emit_by_name(icon, type == GDK_BUTTON_RELEASE ? "button-release-event" : "button-press-event",
                          &event->button, &handled);
    gdk_event_free(event);
    return handled;
}

// The popup menu of the tray when it is on screen.
bool menu_shown() {
    // Scans every toplevel for a mapped GtkMenu child, since a popped-up menu sits inside its own
    // toplevel window.
    bool shown = false;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item; item = item->next) {
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(item->data));
        if (child && GTK_IS_MENU(child) && gtk_widget_get_mapped(child)) shown = true;
    }
    g_list_free(windows);
    return shown;
}

TEST(E2eTray, ButtonsAreReportedAndTheMenuOpensOnTheRightButton) {
    e2e::Watchdog watchdog(e2e::kTimeLimit);
    // Returns false when no display can be opened, which stops the test here.
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    std::vector<framework::TrayIconEvent> events;
    std::vector<std::string> chosen;
    framework::TraySpec spec;
    spec.id = "tray";
    spec.tooltip = "Tray tip";
    // With this false, the left button must not open the menu, and only the right-button release
    // does.
    spec.show_menu_on_left_click = false;
    spec.menu = framework::Menu{{framework::MenuEntry{framework::MenuItem{"quit", "Quit", true, std::nullopt}}}};
    // 16 × 16 pixels × 4 bytes per pixel gives 1024 bytes, all set to 0x80.
    spec.icon = framework::Image{std::vector<std::uint8_t>(16 * 16 * 4, 0x80), 16, 16};
    auto actions = std::make_shared<framework::gtk::MenuActions>();
    // No menu item is ever activated, so this list must stay empty.
    actions->item = [&](const std::string& id) { chosen.push_back(id); };
    framework::gtk::StatusTray tray(spec, actions,
                                    [&](const framework::TrayIconEvent& event) { events.push_back(event); });
    GObject* icon = tray.native();
    EXPECT_EQ(std::string(gtk_status_icon_get_tooltip_text(GTK_STATUS_ICON(icon))), "Tray tip");
    // nullopt clears the tooltip, so GTK then returns null for it.
    tray.set_tooltip(std::nullopt);
    EXPECT_EQ(gtk_status_icon_get_tooltip_text(GTK_STATUS_ICON(icon)), nullptr);

    EXPECT_TRUE(send_button(icon, GDK_BUTTON_PRESS, 1));
    EXPECT_TRUE(send_button(icon, GDK_BUTTON_RELEASE, 1));
    EXPECT_FALSE(menu_shown()) << "the left button toggles, it does not open the menu";
    EXPECT_TRUE(send_button(icon, GDK_BUTTON_RELEASE, 3));
    EXPECT_TRUE(menu_shown());
    EXPECT_TRUE(send_button(icon, GDK_2BUTTON_PRESS, 1));

    using framework::MouseButton;
    using framework::MouseButtonState;
    using Kind = framework::TrayIconEvent::Kind;
    // One event per emitted signal, in emit order. The right press never happens, so the right
    // button shows only Up, and the double click is reported as Down.
    const std::vector<std::tuple<Kind, MouseButton, MouseButtonState>> expected{
        {Kind::Click, MouseButton::Left, MouseButtonState::Down},
        {Kind::Click, MouseButton::Left, MouseButtonState::Up},
        {Kind::Click, MouseButton::Right, MouseButtonState::Up},
        {Kind::DoubleClick, MouseButton::Left, MouseButtonState::Down}};
    ASSERT_EQ(events.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(events[i].tray_id, "tray");
        EXPECT_EQ(std::tuple(events[i].kind, events[i].button, events[i].button_state), expected[i]) << i;
    }
    EXPECT_TRUE(chosen.empty());
}

}  // namespace

G_GNUC_END_IGNORE_DEPRECATIONS
