#pragma once

// Menus built entry by entry, each creation asked of the backend, which may
// refuse any of them. For menus whose building must stop at the element
// that cannot be made. Event-loop thread only; elsewhere every creation
// fails with "not on the event-loop thread".

#include <optional>
#include <string>
#include <vector>

#include "framework/app_handle.hpp"
#include "framework/menu.hpp"
#include "support/error.hpp"

namespace framework {

class MenuFactory {
public:
    explicit MenuFactory(AppHandle app);

    // An own item; an accelerator text that cannot be read counts as none.
    support::Result<MenuItem> item(std::string id, std::string label, bool enabled,
                                   std::optional<std::string> accelerator = std::nullopt) const;
    // A standard item: the backend gives it its label, accelerator and action.
    support::Result<PredefinedItem> predefined(PredefinedKind kind) const;
    support::Result<Separator> separator() const;
    // Starts an enabled submenu with no entries yet.
    support::Result<Submenu> submenu(std::string title) const;
    // Finishes a started submenu with its entries, in order.
    support::Result<Submenu> finish(Submenu submenu, std::vector<MenuEntry> entries) const;
    // A menu bar (entries are submenus) or a context menu.
    support::Result<Menu> menu(std::vector<MenuEntry> entries) const;

private:
    support::Result<void> create(MenuElement::Kind kind, std::string_view name) const;

    AppHandle app_;
};

}  // namespace framework
