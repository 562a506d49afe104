#pragma once

// A tray icon as a GtkStatusIcon. Unlike an application indicator, a
// status icon reports the pointer buttons on the icon itself, which a tray
// that toggles something on a left click needs; the menu opens on the right
// button (and on the left one when the tray asks for that).

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "framework/gtk/glib_ptr.hpp"
#include "framework/gtk/menu_builder.hpp"
#include "framework/tray.hpp"

namespace framework::gtk {

class StatusTray {
public:
    StatusTray(const TraySpec& spec, std::shared_ptr<const MenuActions> actions,
               std::function<void(const TrayIconEvent&)> icon_event);
    ~StatusTray();

    StatusTray(const StatusTray&) = delete;
    StatusTray& operator=(const StatusTray&) = delete;

    void set_menu(const std::optional<Menu>& menu);
    void set_tooltip(const std::optional<std::string>& tooltip);

    GObject* native() const;

private:
    static gboolean on_button(GObject* icon, GdkEventButton* event, void* self);
    static void on_popup_menu(GObject* icon, guint button, guint time, void* self);
    void popup(guint button, guint32 time);

    std::string id_;
    bool menu_on_left_click_;
    std::shared_ptr<const MenuActions> actions_;
    std::function<void(const TrayIconEvent&)> icon_event_;
    ObjectRef<GObject> icon_;
    ObjectRef<GtkWidget> menu_;
};

}  // namespace framework::gtk
