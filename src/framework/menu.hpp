#pragma once

// The menu model: submenus, own items, predefined items and separators. Item
// ids need not be unique; every chosen own item is reported by its id.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace framework {

class AppHandle;

struct MenuItem {
    std::string id;
    std::string label;
    bool enabled = true;
    std::optional<std::string> accelerator;  // "CmdOrCtrl+N"; unreadable text means none

    friend bool operator==(const MenuItem&, const MenuItem&) = default;
};

// Items whose label, accelerator and action the backend provides.
enum class PredefinedKind {
    About, Services, Hide, HideOthers, ShowAll, Quit, CloseWindow,
    Undo, Redo, Cut, Copy, Paste, SelectAll,
};

struct PredefinedItem {
    PredefinedKind kind;

    friend bool operator==(const PredefinedItem&, const PredefinedItem&) = default;
};

struct Separator {
    friend bool operator==(const Separator&, const Separator&) = default;
};

struct MenuEntry;

struct Submenu {
    std::string title;
    bool enabled = true;
    std::vector<MenuEntry> entries;

    friend bool operator==(const Submenu&, const Submenu&);
};

struct MenuEntry {
    std::variant<MenuItem, PredefinedItem, Separator, Submenu> value;

    friend bool operator==(const MenuEntry&, const MenuEntry&) = default;
};

inline bool operator==(const Submenu& a, const Submenu& b) {
    return a.title == b.title && a.enabled == b.enabled && a.entries == b.entries;
}

// An application menu bar (entries are submenus) or a context menu.
struct Menu {
    std::vector<MenuEntry> entries;

    friend bool operator==(const Menu&, const Menu&) = default;
};

std::string_view predefined_name(PredefinedKind kind);

// One step of building a menu entry by entry (menu_factory.hpp), as the
// backend is asked to make it.
struct MenuElement {
    enum class Kind { Item, Predefined, Separator, Submenu, FinishSubmenu, Menu };

    Kind kind = Kind::Item;
    std::string_view name;  // item id, predefined kind name or submenu title; empty otherwise
};

struct MenuEvent {
    std::string id;
};

// App-wide; every handler sees every menu event (app menu and tray menus), in
// registration order, on the event-loop thread.
using MenuEventHandler = std::function<void(const AppHandle& app, const MenuEvent& event)>;

}  // namespace framework
