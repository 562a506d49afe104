#pragma once

// GTK menus from the menu model: own items report their id, predefined
// items get the labels and shortcuts of this desktop and act through the
// window that shows them.

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

#include "framework/menu.hpp"

namespace framework::gtk {

struct MenuActions {
    std::function<void(const std::string& id)> item;
    std::function<void(PredefinedKind kind)> predefined;
};

// A menu bar whose accelerators join `accelerators`.
GtkWidget* build_menu_bar(const Menu& menu, GtkAccelGroup* accelerators, std::shared_ptr<const MenuActions> actions);

// A popup menu (tray); accelerators are not shown.
GtkWidget* build_popup_menu(const Menu& menu, std::shared_ptr<const MenuActions> actions);

}  // namespace framework::gtk
