/*
 * Builds the window menu from a declarative plan. Each submenu is a title and an ordered list of
 * steps; each step is an own item, a predefined item or a separator. std::visit turns each step
 * into a framework entry through the overloaded make_entry. Submenus are built left to right, and
 * the first failure ends the whole bar. The file also maps own item ids to and from their text, so
 * a menu event's id can be routed back to its action.
 */
#include "menu/app_menu.hpp"

#include <utility>
#include <variant>
#include <vector>

#include "framework/menu_factory.hpp"

namespace kestrelvane::menu {

namespace {

using framework::PredefinedKind;

// One of the program's own items: the id becomes the item's text id and the label is shown as is.
// The accelerator is optional; the Help items have none.
struct OwnItem {
    AppMenuItemId id;
    std::string_view label;
    std::optional<std::string_view> accelerator;
};

// An empty marker type, so that a separator can be one alternative of Step.
struct SeparatorStep {};

using Step = std::variant<OwnItem, PredefinedKind, SeparatorStep>;

// One submenu of the bar: its title and its steps, top to bottom.
struct SubmenuPlan {
    std::string_view title;
    std::vector<Step> steps;
};

// The menu bar, left to right and top to bottom.
std::vector<SubmenuPlan> app_menu_plan() {
    using Id = AppMenuItemId;
    // One value is reused for every separator step in the plan.
    const SeparatorStep separator;
    return {
        {APP_SUBMENU_TITLE,
         {PredefinedKind::About, separator, OwnItem{Id::Preferences, "Settings...", "CmdOrCtrl+,"}, separator,
          PredefinedKind::Services, separator, PredefinedKind::Hide, PredefinedKind::HideOthers, PredefinedKind::ShowAll,
          separator, PredefinedKind::Quit}},
        {"File", {OwnItem{Id::NewAsk, "New ask", "CmdOrCtrl+N"}, separator, PredefinedKind::CloseWindow}},
        {"Edit",
         {PredefinedKind::Undo, PredefinedKind::Redo, separator, PredefinedKind::Cut, PredefinedKind::Copy,
          PredefinedKind::Paste, PredefinedKind::SelectAll}},
        {"View",
         {OwnItem{Id::Reload, "Reload", "CmdOrCtrl+R"}, OwnItem{Id::NavBack, "Back", "CmdOrCtrl+["},
          OwnItem{Id::NavForward, "Forward", "CmdOrCtrl+]"}}},
        {"Help",
         {OwnItem{Id::Documentation, "Documentation", std::nullopt}, separator,
          OwnItem{Id::CheckUpdates, "Check for updates...", std::nullopt},
          OwnItem{Id::ReleaseNotes, "Release notes", std::nullopt}, separator,
          OwnItem{Id::StatusPage, "Service status", std::nullopt}}},
    };
}

support::Result<framework::MenuEntry> make_entry(const framework::MenuFactory& factory, const OwnItem& own) {
    std::optional<std::string> accelerator;
    // Turns the optional view into the optional string the factory takes; when there is no
    // accelerator, none is passed on.
    if (own.accelerator) accelerator.emplace(*own.accelerator);
    auto item = factory.item(std::string(item_id_text(own.id)), std::string(own.label), true, std::move(accelerator));
    if (!item) return std::unexpected(item.error());
    return framework::MenuEntry{std::move(*item)};
}

support::Result<framework::MenuEntry> make_entry(const framework::MenuFactory& factory, PredefinedKind kind) {
    auto item = factory.predefined(kind);
    if (!item) return std::unexpected(item.error());
    return framework::MenuEntry{*item};
}

support::Result<framework::MenuEntry> make_entry(const framework::MenuFactory& factory, SeparatorStep) {
    auto separator = factory.separator();
    if (!separator) return std::unexpected(separator.error());
    return framework::MenuEntry{*separator};
}

// Items stop the build at once; a separator's failure waits in its place
// for the finishing step, as a submenu is filled before it is finished.
support::Result<framework::Submenu> build_submenu(const framework::MenuFactory& factory, const SubmenuPlan& plan) {
    // The submenu is opened first; if that fails, the build ends before any entry is made.
    auto submenu = factory.submenu(std::string(plan.title));
    if (!submenu) return std::unexpected(submenu.error());
    std::vector<support::Result<framework::MenuEntry>> made;
    for (const auto& step : plan.steps) {
        auto entry = std::visit([&](const auto& value) { return make_entry(factory, value); }, step);
        // For example, a failed Reload item in View returns at once, while a failed separator is
        // stored and the loop goes on to later steps.
        if (!entry && !std::holds_alternative<SeparatorStep>(step)) return std::unexpected(entry.error());
        made.push_back(std::move(entry));
    }
    std::vector<framework::MenuEntry> entries;
    // Second pass, in plan order: the first stored separator failure fails the submenu here,
    // before finish is called.
    for (auto& entry : made) {
        if (!entry) return std::unexpected(entry.error());
        entries.push_back(std::move(*entry));
    }
    // finish receives the entries in plan order.
    return factory.finish(std::move(*submenu), std::move(entries));
}

}  // namespace

// The switch names all nine ids; the return after it is reached only for a value outside the
// enumerators.
std::string_view item_id_text(AppMenuItemId id) {
    switch (id) {
        case AppMenuItemId::Preferences: return "preferences";
        case AppMenuItemId::NewAsk: return "new_ask";
        case AppMenuItemId::Reload: return "reload";
        case AppMenuItemId::NavBack: return "nav_back";
        case AppMenuItemId::NavForward: return "nav_forward";
        case AppMenuItemId::Documentation: return "documentation";
        case AppMenuItemId::CheckUpdates: return "check_updates";
        case AppMenuItemId::ReleaseNotes: return "release_notes";
        case AppMenuItemId::StatusPage: return "status_page";
    }
    return {};
}

std::optional<AppMenuItemId> parse_item_id(std::string_view text) {
    // A linear scan over the nine ids, comparing case-sensitively. "nav_back" gives NavBack, while
    // "Nav_Back" or "nav_back " gives nothing.
    for (auto id : APP_MENU_ITEM_IDS) {
        if (item_id_text(id) == text) return id;
    }
    return std::nullopt;
}

support::Result<framework::Menu> build_app_menu(const framework::AppHandle& app) {
    // One factory made from the handle serves every submenu and the bar itself.
    const framework::MenuFactory factory(app);
    std::vector<framework::MenuEntry> submenus;
    for (const auto& plan : app_menu_plan()) {
        auto submenu = build_submenu(factory, plan);
        if (!submenu) return std::unexpected(submenu.error());
        // Each finished submenu becomes one entry of the bar, in plan order: application submenu,
        // File, Edit, View, Help.
        submenus.push_back(framework::MenuEntry{std::move(*submenu)});
    }
    // The factory puts the bar together; its failure is returned unchanged.
    return factory.menu(std::move(submenus));
}

}  // namespace kestrelvane::menu
