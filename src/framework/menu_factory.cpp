/*
 * Each builder method first asks the backend, through create, to make the element, and builds the
 * value from its arguments only after the backend agrees. create checks that it runs on the loop
 * thread and that the core still has a backend. The element's name is a view of the caller's
 * string and is valid only during that call. A submenu takes two calls, submenu and then finish,
 * and both report the same title.
 */
#include "framework/menu_factory.hpp"

#include <utility>

#include "framework/app_core.hpp"

namespace framework {

MenuFactory::MenuFactory(AppHandle app) : app_(std::move(app)) {}

support::Result<void> MenuFactory::create(MenuElement::Kind kind, std::string_view name) const {
    if (!app_.on_loop_thread()) return support::fail("not on the event-loop thread");
    auto backend = app_.core()->backend();
    if (!backend) return support::fail("the application has ended");
    return backend->create_menu_element(MenuElement{kind, name});
}

support::Result<MenuItem> MenuFactory::item(std::string id, std::string label, bool enabled,
                                            std::optional<std::string> accelerator) const {
    // create gets a view of id before id is moved into the item, so these two steps must stay in
    // this order.
    if (auto made = create(MenuElement::Kind::Item, id); !made) return std::unexpected(made.error());
    return MenuItem{std::move(id), std::move(label), enabled, std::move(accelerator)};
}

support::Result<PredefinedItem> MenuFactory::predefined(PredefinedKind kind) const {
    if (auto made = create(MenuElement::Kind::Predefined, predefined_name(kind)); !made) {
        return std::unexpected(made.error());
    }
    return PredefinedItem{kind};
}

support::Result<Separator> MenuFactory::separator() const {
    if (auto made = create(MenuElement::Kind::Separator, {}); !made) return std::unexpected(made.error());
    return Separator{};
}

support::Result<Submenu> MenuFactory::submenu(std::string title) const {
    if (auto made = create(MenuElement::Kind::Submenu, title); !made) return std::unexpected(made.error());
    // The submenu starts enabled and empty; finish fills in its entries.
    return Submenu{std::move(title), true, {}};
}

support::Result<Submenu> MenuFactory::finish(Submenu submenu, std::vector<MenuEntry> entries) const {
    if (auto made = create(MenuElement::Kind::FinishSubmenu, submenu.title); !made) {
        return std::unexpected(made.error());
    }
    submenu.entries = std::move(entries);
    return submenu;
}

support::Result<Menu> MenuFactory::menu(std::vector<MenuEntry> entries) const {
    if (auto made = create(MenuElement::Kind::Menu, {}); !made) return std::unexpected(made.error());
    return Menu{std::move(entries)};
}

}  // namespace framework
