/*
 * Shows a tray icon through GtkStatusIcon, built from a TraySpec with an image or a themed icon, a
 * title, a tooltip and an optional popup menu. Button presses and releases on the icon become
 * TrayIconEvents for the caller's callback. A release of the right button, or of the left one when
 * the spec asks, then opens the menu at the icon. The tray is the data of every signal handler, so
 * the destructor disconnects them before anything else.
 */
#include "framework/gtk/status_tray.hpp"

#include <utility>

#include "framework/gtk/pixbuf.hpp"

// GtkStatusIcon is deprecated in GTK 3 but still the only tray that
// reports clicks on the icon.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace framework::gtk {

namespace {

GtkStatusIcon* status_icon(const ObjectRef<GObject>& icon) { return GTK_STATUS_ICON(icon.get()); }

// GDK button numbers 1 to 3 map to left, middle and right; any other number yields nothing, and
// on_button swallows that event.
std::optional<MouseButton> button_of(guint button) {
    switch (button) {
        case 1:
            return MouseButton::Left;
        case 2:
            return MouseButton::Middle;
        case 3:
            return MouseButton::Right;
        default:
            return std::nullopt;
    }
}

}  // namespace

StatusTray::StatusTray(const TraySpec& spec, std::shared_ptr<const MenuActions> actions,
                       std::function<void(const TrayIconEvent&)> icon_event)
    : id_(spec.id),
      menu_on_left_click_(spec.show_menu_on_left_click),
      actions_(std::move(actions)),
      icon_event_(std::move(icon_event)) {
    GtkStatusIcon* icon = nullptr;
    // Falls back to the themed icon name when the spec has no image or pixbuf_of rejects it.
    if (spec.icon) {
        if (auto pixbuf = pixbuf_of(*spec.icon)) icon = gtk_status_icon_new_from_pixbuf(pixbuf.get());
    }
    if (!icon) icon = gtk_status_icon_new_from_icon_name("application-x-executable");
    icon_ = ObjectRef<GObject>::adopt(G_OBJECT(icon));
    gtk_status_icon_set_title(icon, spec.id.c_str());
    // set_tooltip and set_menu read icon_ and actions_, so they must run after both are set.
    set_tooltip(spec.tooltip);
    set_menu(spec.menu);
    g_signal_connect(icon, "button-press-event", G_CALLBACK(&StatusTray::on_button), this);
    g_signal_connect(icon, "button-release-event", G_CALLBACK(&StatusTray::on_button), this);
    g_signal_connect(icon, "popup-menu", G_CALLBACK(&StatusTray::on_popup_menu), this);
    gtk_status_icon_set_visible(icon, TRUE);
}

StatusTray::~StatusTray() {
    // Disconnected first, so no signal reaches this tray once it is gone, even if another
    // reference keeps the icon alive.
    g_signal_handlers_disconnect_by_data(icon_.get(), this);
    gtk_status_icon_set_visible(status_icon(icon_), FALSE);
    if (menu_) gtk_widget_destroy(menu_.get());
}

GObject* StatusTray::native() const { return icon_.get(); }

void StatusTray::set_menu(const std::optional<Menu>& menu) {
    // The old menu widget is destroyed before a new one replaces it; a nullopt leaves no menu at
    // all.
    if (menu_) gtk_widget_destroy(menu_.get());
    menu_ = {};
    if (!menu) return;
    // sink takes ownership of the new menu's floating reference.
    menu_ = ObjectRef<GtkWidget>::sink(build_popup_menu(*menu, actions_));
    gtk_widget_show_all(menu_.get());
}

void StatusTray::set_tooltip(const std::optional<std::string>& tooltip) {
    gtk_status_icon_set_tooltip_text(status_icon(icon_), tooltip ? tooltip->c_str() : nullptr);
    gtk_status_icon_set_has_tooltip(status_icon(icon_), tooltip.has_value());
}

gboolean StatusTray::on_button(GObject*, GdkEventButton* event, void* data) {
    auto* self = static_cast<StatusTray*>(data);
    // Buttons other than 1 to 3 are consumed with TRUE and never reach the callback.
    auto button = button_of(event->button);
    if (!button) return TRUE;
    TrayIconEvent reported;
    reported.tray_id = self->id_;
    reported.button = *button;
    // GDK sends GDK_BUTTON_PRESS for every press and adds GDK_2BUTTON_PRESS on a double click. A
    // double click therefore reports Click Down, Click Up, Click Down, DoubleClick Down, Click Up,
    // while triple presses fall to default and are dropped.
    switch (event->type) {
        case GDK_BUTTON_PRESS:
            reported.kind = TrayIconEvent::Kind::Click;
            reported.button_state = MouseButtonState::Down;
            break;
        case GDK_2BUTTON_PRESS:
            reported.kind = TrayIconEvent::Kind::DoubleClick;
            reported.button_state = MouseButtonState::Down;
            break;
        case GDK_BUTTON_RELEASE:
            reported.kind = TrayIconEvent::Kind::Click;
            reported.button_state = MouseButtonState::Up;
            break;
        default:
            return TRUE;
    }
    if (self->icon_event_) self->icon_event_(reported);
    // The menu opens on the release, after the callback has seen it: always for the right button,
    // and for the left one only with show_menu_on_left_click.
    const bool opens_menu =
        *button == MouseButton::Right || (*button == MouseButton::Left && self->menu_on_left_click_);
    if (event->type == GDK_BUTTON_RELEASE && opens_menu) self->popup(event->button, event->time);
    return TRUE;  // the icon's own press handling would open the menu on the press
}

// GTK's own popup-menu request opens the same menu, with the button and time GTK passes.
void StatusTray::on_popup_menu(GObject*, guint button, guint time, void* data) {
    static_cast<StatusTray*>(data)->popup(button, time);
}

void StatusTray::popup(guint button, guint32 time) {
    // With no menu set, nothing opens.
    if (!menu_) return;
    // gtk_status_icon_position_menu, given the icon as its data, places the menu beside the tray
    // icon.
    gtk_menu_popup(GTK_MENU(menu_.get()), nullptr, nullptr, gtk_status_icon_position_menu, status_icon(icon_), button,
                   time);
}

}  // namespace framework::gtk

G_GNUC_END_IGNORE_DEPRECATIONS
