/*
 * Turns the menu model into GTK widgets. A Builder carries the accelerator group (null for popup
 * menus) and the shared action callbacks, and walks the entries recursively: each variant
 * alternative has its own make overload, and a submenu fills a new GtkMenu the same way. Every
 * activate handler holds its own copy of the actions pointer, so the callbacks keep working after
 * the Builder, a temporary in both build functions, is gone.
 */
#include "framework/gtk/menu_builder.hpp"

#include <optional>
#include <utility>

#include "framework/gtk/accelerator.hpp"

namespace framework::gtk {

namespace {

// How a predefined item looks: its label, its accelerator text as parse_accelerator reads it, and
// whether it can be used.
struct PredefinedLook {
    const char* label;  // with its mnemonic
    const char* accelerator;
    bool enabled;
    // Editing keys belong to the page, which handles them itself; the
    // shortcut is only shown so it does not steal them from the page.
    bool shown_only;
};

// Services, Hide Others and Show All are shown but disabled; every other kind is enabled, and only
// the editing kinds from Undo to Select All are shown_only.
PredefinedLook look(PredefinedKind kind) {
    switch (kind) {
        case PredefinedKind::About:
            return {"_About", nullptr, true, false};
        case PredefinedKind::Services:
            return {"Services", nullptr, false, false};
        case PredefinedKind::Hide:
            return {"_Hide", "Ctrl+H", true, false};
        case PredefinedKind::HideOthers:
            return {"Hide Others", nullptr, false, false};
        case PredefinedKind::ShowAll:
            return {"Show All", nullptr, false, false};
        case PredefinedKind::Quit:
            return {"_Quit", "Ctrl+Q", true, false};
        case PredefinedKind::CloseWindow:
            return {"_Close", "Ctrl+W", true, false};
        case PredefinedKind::Undo:
            return {"_Undo", "Ctrl+Z", true, true};
        case PredefinedKind::Redo:
            return {"_Redo", "Ctrl+Shift+Z", true, true};
        case PredefinedKind::Cut:
            return {"Cu_t", "Ctrl+X", true, true};
        case PredefinedKind::Copy:
            return {"_Copy", "Ctrl+C", true, true};
        case PredefinedKind::Paste:
            return {"_Paste", "Ctrl+V", true, true};
        case PredefinedKind::SelectAll:
            return {"Select _All", "Ctrl+A", true, true};
    }
    // Reached only for a kind value outside the listed cases; it gives an empty, disabled item.
    return {"", nullptr, false, false};
}

class Builder {
public:
    Builder(GtkAccelGroup* accelerators, std::shared_ptr<const MenuActions> actions)
        : accelerators_(accelerators), actions_(std::move(actions)) {}

    void fill(GtkMenuShell* shell, const std::vector<MenuEntry>& entries) const {
        for (const auto& entry : entries) {
            // std::visit picks the make overload for the entry's alternative; a null widget would
            // be skipped, though every overload here returns one.
            if (GtkWidget* widget = std::visit([this](const auto& value) { return make(value); }, entry.value)) {
                gtk_menu_shell_append(shell, widget);
            }
        }
    }

private:
    // The label of an own item is used exactly as given, with no mnemonic. If parse_accelerator
    // rejects the accelerator text, the item simply has no shortcut and nothing fails.
    GtkWidget* make(const MenuItem& item) const {
        GtkWidget* widget = gtk_menu_item_new_with_label(item.label.c_str());
        gtk_widget_set_sensitive(widget, item.enabled);
        if (item.accelerator) {
            if (auto accelerator = parse_accelerator(*item.accelerator)) add_accelerator(widget, *accelerator, false);
        }
        // The lambda copies the shared pointer and the id, so activation works after the builder
        // is gone; when the item callback is unset, activation does nothing.
        on_activate(widget, [actions = actions_, id = item.id] {
            if (actions->item) actions->item(id);
        });
        return widget;
    }

    GtkWidget* make(const PredefinedItem& item) const {
        const PredefinedLook shown = look(item.kind);
        // Predefined labels carry mnemonics; for example, "Cu_t" underlines the t.
        GtkWidget* widget = gtk_menu_item_new_with_mnemonic(shown.label);
        gtk_widget_set_sensitive(widget, shown.enabled);
        if (shown.accelerator) {
            if (auto accelerator = parse_accelerator(shown.accelerator)) {
                add_accelerator(widget, *accelerator, shown.shown_only);
            }
        }
        on_activate(widget, [actions = actions_, kind = item.kind] {
            if (actions->predefined) actions->predefined(kind);
        });
        return widget;
    }

    GtkWidget* make(const Separator&) const { return gtk_separator_menu_item_new(); }

    GtkWidget* make(const Submenu& submenu) const {
        GtkWidget* widget = gtk_menu_item_new_with_label(submenu.title.c_str());
        gtk_widget_set_sensitive(widget, submenu.enabled);
        GtkWidget* menu = gtk_menu_new();
        // Submenus of a menu bar join the same accelerator group, so their shortcuts fire with the
        // menu closed; submenus of a popup get no group.
        if (accelerators_) gtk_menu_set_accel_group(GTK_MENU(menu), accelerators_);
        fill(GTK_MENU_SHELL(menu), submenu.entries);
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), menu);
        return widget;
    }

    // There are three cases. With a group and a live shortcut, the key is bound to activate and
    // shown. With a group and shown_only, the key only appears in the label, so for example Ctrl+C
    // still reaches the page. Without a group, nothing is done.
    void add_accelerator(GtkWidget* widget, const Accelerator& accelerator, bool shown_only) const {
        if (accelerators_ && !shown_only) {
            gtk_widget_add_accelerator(widget, "activate", accelerators_, accelerator.key, accelerator.modifiers,
                                       GTK_ACCEL_VISIBLE);
            return;
        }
        if (!accelerators_) return;  // popup menus show none
        // Only an accelerator label child can display keys; any other child is left as it is.
        if (GtkWidget* label = gtk_bin_get_child(GTK_BIN(widget)); label && GTK_IS_ACCEL_LABEL(label)) {
            gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), accelerator.key, accelerator.modifiers);
        }
    }

    // The std::function moves to the heap and its pointer becomes the signal data; the destroy
    // notifier deletes it when the handler goes. The unary plus turns the captureless lambda into
    // a plain function pointer for G_CALLBACK.
    static void on_activate(GtkWidget* widget, std::function<void()> action) {
        g_signal_connect_data(
            widget, "activate",
            G_CALLBACK(+[](GtkMenuItem*, void* data) { (*static_cast<std::function<void()>*>(data))(); }),
            new std::function<void()>(std::move(action)),
            [](void* data, GClosure*) { delete static_cast<std::function<void()>*>(data); }, GConnectFlags{});
    }

    GtkAccelGroup* accelerators_;
    std::shared_ptr<const MenuActions> actions_;
};

}  // namespace

GtkWidget* build_menu_bar(const Menu& menu, GtkAccelGroup* accelerators, std::shared_ptr<const MenuActions> actions) {
    GtkWidget* bar = gtk_menu_bar_new();
    Builder(accelerators, std::move(actions)).fill(GTK_MENU_SHELL(bar), menu.entries);
    return bar;
}

// A null accelerator group means no shortcut is bound or shown anywhere in the popup.
GtkWidget* build_popup_menu(const Menu& menu, std::shared_ptr<const MenuActions> actions) {
    GtkWidget* popup = gtk_menu_new();
    Builder(nullptr, std::move(actions)).fill(GTK_MENU_SHELL(popup), menu.entries);
    return popup;
}

}  // namespace framework::gtk
