/*
 * Builds a GTK toplevel window from a WindowRecord. Size and flags are set first, then a vertical
 * box holds the optional menu bar at its start and the page view's widget at its end. The close
 * button only calls close_requested; the window is destroyed only in the destructor, which takes
 * the page out first. set_menu replaces the bar and its accelerator group together.
 */
#include "framework/gtk/native_window.hpp"

#include <utility>

#include "framework/gtk/pixbuf.hpp"

namespace framework::gtk {

namespace {

// Rounds a logical size to the nearest whole pixel, never below 1: 0.4 gives 1, 799.5 gives 800,
// and 800.4 gives 800.
gint pixels(double logical) { return logical < 1 ? 1 : static_cast<gint>(logical + 0.5); }

}  // namespace

NativeWindow::NativeWindow(const WindowRecord& record, const std::optional<Image>& icon,
                           std::unique_ptr<PageView> page, std::function<void()> close_requested)
    : page_(std::move(page)), close_requested_(std::move(close_requested)) {
    window_ = ObjectRef<GtkWidget>::retain(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    GtkWindow* win = window();
    gtk_window_set_title(win, record.title.c_str());
    gtk_window_set_default_size(win, pixels(record.width), pixels(record.height));
    // Hints are set only when some minimum is given; a missing side gets 1, so a min_width of 300
    // alone gives a minimum of 300 by 1.
    if (record.min_width || record.min_height) {
        GdkGeometry geometry{};
        geometry.min_width = record.min_width ? pixels(*record.min_width) : 1;
        geometry.min_height = record.min_height ? pixels(*record.min_height) : 1;
        gtk_window_set_geometry_hints(win, nullptr, &geometry, GDK_HINT_MIN_SIZE);
    }
    gtk_window_set_resizable(win, record.resizable);
    gtk_window_set_decorated(win, record.decorations);
    gtk_window_set_focus_on_map(win, record.focus);
    gtk_window_set_keep_above(win, record.always_on_top);
    gtk_window_set_skip_taskbar_hint(win, record.skip_taskbar);
    // An image that pixbuf_of cannot convert leaves the generic icon in place.
    if (icon) {
        if (auto pixbuf = pixbuf_of(*icon)) gtk_window_set_icon(win, pixbuf.get());
    }

    box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    // The page is packed at the end, so a menu bar packed later at the start sits above it
    // whatever the order of calls.
    if (page_) gtk_box_pack_end(GTK_BOX(box_), page_->widget(), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(win), box_);
    gtk_widget_show_all(box_);
    g_signal_connect(win, "delete-event", G_CALLBACK(&NativeWindow::on_delete), this);
}

NativeWindow::~NativeWindow() {
    // Handlers are disconnected first, so delete-event can no longer reach this object during
    // teardown.
    g_signal_handlers_disconnect_by_data(window_.get(), this);
    // The page view goes first: its signals must not reach a half-destroyed window.
    if (page_) {
        gtk_container_remove(GTK_CONTAINER(box_), page_->widget());
        page_.reset();
    }
    gtk_widget_destroy(window_.get());
}

void NativeWindow::set_menu(const Menu* menu, std::shared_ptr<const MenuActions> actions) {
    // The old bar and its accelerator group are removed first, so the old shortcuts stop working
    // even when the new menu is null.
    if (menu_bar_) {
        gtk_widget_destroy(menu_bar_);
        menu_bar_ = nullptr;
    }
    if (accelerators_) {
        gtk_window_remove_accel_group(window(), accelerators_.get());
        accelerators_ = {};
    }
    if (!menu) return;
    // Each menu gets a new group, joined to the window so the bar's shortcuts fire while the
    // window has focus.
    accelerators_ = ObjectRef<GtkAccelGroup>::adopt(gtk_accel_group_new());
    gtk_window_add_accel_group(window(), accelerators_.get());
    menu_bar_ = build_menu_bar(*menu, accelerators_.get(), std::move(actions));
    gtk_box_pack_start(GTK_BOX(box_), menu_bar_, FALSE, FALSE, 0);
    gtk_widget_show_all(menu_bar_);
}

void NativeWindow::set_page(std::unique_ptr<PageView> page) {
    page_ = std::move(page);
    // Packed at the end, like the constructor's page, so any menu bar stays above it.
    gtk_box_pack_end(GTK_BOX(box_), page_->widget(), TRUE, TRUE, 0);
    gtk_widget_show_all(page_->widget());
}

void NativeWindow::show() { gtk_widget_show(window_.get()); }

void NativeWindow::hide() { gtk_widget_hide(window_.get()); }

bool NativeWindow::visible() const { return gtk_widget_get_visible(window_.get()); }

gboolean NativeWindow::on_delete(GtkWidget*, GdkEvent*, void* data) {
    auto* self = static_cast<NativeWindow*>(data);
    if (self->close_requested_) self->close_requested_();
    // Returning TRUE stops GTK's default handler, which would otherwise destroy the window.
    return TRUE;  // the application decides; it destroys the window when it closes
}

}  // namespace framework::gtk
