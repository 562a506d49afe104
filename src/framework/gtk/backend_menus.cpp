// The window menu bar, its standard items, and tray icons.

#include <fmt/format.h>

#include <utility>

#include "framework/gtk/backend_impl.hpp"

namespace framework::gtk {

namespace {

// Maps the undo, redo and clipboard kinds to WebKit editing commands; every other kind gives null
// and is handled, or ignored, by predefined_action.
const char* editing_command(PredefinedKind kind) {
    switch (kind) {
        case PredefinedKind::Undo:
            return WEBKIT_EDITING_COMMAND_UNDO;
        case PredefinedKind::Redo:
            return WEBKIT_EDITING_COMMAND_REDO;
        case PredefinedKind::Cut:
            return WEBKIT_EDITING_COMMAND_CUT;
        case PredefinedKind::Copy:
            return WEBKIT_EDITING_COMMAND_COPY;
        case PredefinedKind::Paste:
            return WEBKIT_EDITING_COMMAND_PASTE;
        case PredefinedKind::SelectAll:
            return WEBKIT_EDITING_COMMAND_SELECT_ALL;
        default:
            return nullptr;
    }
}

}  // namespace

// Item clicks go to the host as menu events. Standard items go to predefined_action with the label
// of the window that owns the menu, or with none for a tray. Both callbacks capture `this`
// directly.
std::shared_ptr<const MenuActions> GtkBackend::menu_actions(std::optional<std::string> window_label) {
    auto actions = std::make_shared<MenuActions>();
    actions->item = [this](const std::string& id) {
        if (host_) host_->menu_event(MenuEvent{id});
    };
    actions->predefined = [this, window_label = std::move(window_label)](PredefinedKind kind) {
        predefined_action(window_label, kind);
    };
    return actions;
}

void GtkBackend::predefined_action(const std::optional<std::string>& window_label, PredefinedKind kind) {
    NativeWindow* window = nullptr;
    // A labelled window that no longer exists leaves `window` null, so the actions that need a
    // window do nothing.
    if (window_label) {
        if (auto found = find(*window_label)) window = *found;
    } else {
        // A tray menu acts on the window the user works in.
        for (const auto& [label, candidate] : windows_) {
            // The loop does not stop at the first match, so if several windows report active, the
            // last one in label order wins.
            if (gtk_window_is_active(candidate->window())) window = candidate.get();
        }
    }
    switch (kind) {
        case PredefinedKind::Hide:
            if (window) window->hide();
            return;
        case PredefinedKind::CloseWindow:
            // A close is requested through the host only for a menu bound to a window label; from
            // a tray it does nothing.
            if (window && window_label && host_) {
                host_->window_event(*window_label, WindowEvent{WindowEvent::Kind::CloseRequested});
            }
            return;
        case PredefinedKind::Quit:
            close_all_windows();
            return;
        default:
            break;
    }
    // Editing commands act only on a window whose page has already been made.
    if (const char* command = editing_command(kind); command && window && window->has_page()) {
        webkit_web_view_execute_editing_command(window->page().view(), command);
    }
}

void GtkBackend::close_all_windows() {
    // Each close goes through the application, whose exit rule ends the
    // loop once the last window is gone.
    std::vector<std::string> labels;
    // The labels are copied first because a close request may destroy a window and change windows_
    // while the loop is still running.
    for (const auto& [label, window] : windows_) labels.push_back(label);
    // With no windows or no host there is nothing to close through, so the loop is ended directly.
    if (labels.empty() || !host_) {
        quit();
        return;
    }
    for (const auto& label : labels) host_->window_event(label, WindowEvent{WindowEvent::Kind::CloseRequested});
}

// GTK widgets are made from the whole model when a menu is set; no single
// element is refused before that.
support::Result<void> GtkBackend::create_menu_element(const MenuElement&) { return {}; }

support::Result<void> GtkBackend::set_app_menu(const Menu& menu) {
    // Windows are given a pointer into app_menu_, so the model is stored here rather than passed
    // on.
    app_menu_ = menu;
    for (const auto& [label, window] : windows_) {
        // A frameless window (a panel) has no room for a menu bar.
        if (window->decorated()) window->set_menu(&*app_menu_, menu_actions(label));
    }
    return {};
}

support::Result<void> GtkBackend::create_tray(const TraySpec& spec) {
    // Tray ids are unique; a second tray with the same id is refused.
    if (trays_.contains(spec.id)) return support::fail(fmt::format("tray {} exists", spec.id));
    // Tray menus get actions bound to no window, so their standard items act on the active window.
    auto tray = std::make_unique<StatusTray>(spec, menu_actions(std::nullopt), [this](const TrayIconEvent& event) {
        if (host_) host_->tray_icon_event(event);
    });
    trays_.emplace(spec.id, std::move(tray));
    return {};
}

support::Result<void> GtkBackend::set_tray_menu(std::string_view id, const std::optional<Menu>& menu) {
    auto found = trays_.find(id);
    // An unknown id fails with a message and changes nothing.
    if (found == trays_.end()) return support::fail(fmt::format("no tray {}", id));
    found->second->set_menu(menu);
    return {};
}

support::Result<void> GtkBackend::set_tray_tooltip(std::string_view id, const std::optional<std::string>& tooltip) {
    auto found = trays_.find(id);
    if (found == trays_.end()) return support::fail(fmt::format("no tray {}", id));
    found->second->set_tooltip(tooltip);
    return {};
}

}  // namespace framework::gtk
