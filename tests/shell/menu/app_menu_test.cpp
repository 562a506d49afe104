// The window menu's structure, creation order and failure rules.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "menu/app_menu.hpp"
#include "shell/menu/menu_shell.hpp"
#include "os/accelerator.hpp"

namespace {

namespace menu = kestrelvane::menu;
using framework::MenuEntry;
using framework::MenuItem;
using framework::PredefinedItem;
using framework::PredefinedKind;
using framework::Separator;
using framework::Submenu;
using menutest::MenuShell;

// Builds an app-defined item entry from its id and label, with the third field set to true and an
// accelerator string only when one is given; entries built without a shortcut carry nullopt.
MenuEntry own(std::string id, std::string label, std::optional<std::string> accelerator = std::nullopt) {
    return MenuEntry{MenuItem{std::move(id), std::move(label), true, std::move(accelerator)}};
}
MenuEntry standard(PredefinedKind kind) { return MenuEntry{PredefinedItem{kind}}; }
MenuEntry separator() { return MenuEntry{Separator{}}; }

// The exact menu that build_app_menu must return: five submenus in the order app, File, Edit,
// View, Help. Exactly five items carry accelerators, and all of them are "CmdOrCtrl+" ones.
// kCreationOrder below mirrors this layout step by step, so a change to one needs the same change
// in the other.
framework::Menu expected_menu() {
    using K = PredefinedKind;
    Submenu app{"Kestrelvane",
                true,
                {standard(K::About), separator(), own("preferences", "Settings...", "CmdOrCtrl+,"), separator(),
                 standard(K::Services), separator(), standard(K::Hide), standard(K::HideOthers), standard(K::ShowAll),
                 separator(), standard(K::Quit)}};
    Submenu file{"File", true, {own("new_ask", "New ask", "CmdOrCtrl+N"), separator(), standard(K::CloseWindow)}};
    Submenu edit{"Edit",
                 true,
                 {standard(K::Undo), standard(K::Redo), separator(), standard(K::Cut), standard(K::Copy),
                  standard(K::Paste), standard(K::SelectAll)}};
    Submenu view{"View",
                 true,
                 {own("reload", "Reload", "CmdOrCtrl+R"), own("nav_back", "Back", "CmdOrCtrl+["),
                  own("nav_forward", "Forward", "CmdOrCtrl+]")}};
    Submenu help{"Help",
                 true,
                 {own("documentation", "Documentation"), separator(), own("check_updates", "Check for updates..."),
                  own("release_notes", "Release notes"), separator(), own("status_page", "Service status")}};
    return framework::Menu{{MenuEntry{app}, MenuEntry{file}, MenuEntry{edit}, MenuEntry{view}, MenuEntry{help}}};
}

// Every element, in the order the menu makes it: each item just before it
// is appended, each submenu finished after its entries.
const std::vector<std::string> kCreationOrder = {
    "create_submenu Kestrelvane",        "create_menu_predefined about",   "create_menu_separator ",
    "create_menu_item preferences",      "create_menu_separator ",         "create_menu_predefined services",
    "create_menu_separator ",            "create_menu_predefined hide",    "create_menu_predefined hide_others",
    "create_menu_predefined show_all",   "create_menu_separator ",         "create_menu_predefined quit",
    "finish_submenu Kestrelvane",        "create_submenu File",            "create_menu_item new_ask",
    "create_menu_separator ",            "create_menu_predefined close_window", "finish_submenu File",
    "create_submenu Edit",               "create_menu_predefined undo",    "create_menu_predefined redo",
    "create_menu_separator ",            "create_menu_predefined cut",     "create_menu_predefined copy",
    "create_menu_predefined paste",      "create_menu_predefined select_all", "finish_submenu Edit",
    "create_submenu View",               "create_menu_item reload",        "create_menu_item nav_back",
    "create_menu_item nav_forward",      "finish_submenu View",            "create_submenu Help",
    "create_menu_item documentation",    "create_menu_separator ",         "create_menu_item check_updates",
    "create_menu_item release_notes",    "create_menu_separator ",         "create_menu_item status_page",
    "finish_submenu Help",               "create_menu ",
};

// Keeps the backend's own recording order. Separators and the final create_menu have an empty
// target, so they read as the name followed by a single trailing space, which is how
// kCreationOrder spells them.
std::vector<std::string> creation_ops(const MenuShell& shell) {
    return shell.operations({"create_submenu", "create_menu_predefined", "create_menu_separator", "create_menu_item",
                             "finish_submenu", "create_menu"});
}

// Whole-value comparison, so any added, removed or reordered entry fails here.
TEST(AppMenu, HasTheFiveSubmenusWithTheirEntries) {
    MenuShell shell;
    auto built = menu::build_app_menu(shell.app());
    ASSERT_TRUE(built.has_value()) << built.error().message;
    EXPECT_EQ(*built, expected_menu());
}

// Clearing first drops whatever the shell's setup recorded, so only the build's own steps are
// compared. The build only constructs the menu: it records no set_app_menu, the backend holds no
// app menu afterwards, and nothing is logged.
TEST(AppMenu, MakesEveryElementInOrderAndInstallsNothing) {
    MenuShell shell;
    shell.backend->clear_operations();
    ASSERT_TRUE(menu::build_app_menu(shell.app()).has_value());
    EXPECT_EQ(creation_ops(shell), kCreationOrder);
    EXPECT_TRUE(shell.operations({"set_app_menu"}).empty());
    EXPECT_FALSE(shell.backend->app_menu().has_value());
    EXPECT_TRUE(shell.logger->lines().empty());
}

// Each top-level entry is taken as a Submenu with std::get, which throws if one is not. Predefined
// items, separators and items without an accelerator are skipped, so only the five shortcuts are
// parsed. Each one must parse to the control modifier alone plus its key.
TEST(AppMenu, AcceleratorsAreControlWithTheirKeys) {
    const std::map<std::string, std::string> expected{
        {"preferences", ","}, {"new_ask", "N"}, {"reload", "R"}, {"nav_back", "["}, {"nav_forward", "]"}};
    MenuShell shell;
    auto built = menu::build_app_menu(shell.app());
    ASSERT_TRUE(built.has_value());
    std::map<std::string, std::string> found;
    for (const auto& submenu : built->entries) {
        for (const auto& entry : std::get<Submenu>(submenu.value).entries) {
            const auto* item = std::get_if<MenuItem>(&entry.value);
            if (!item || !item->accelerator) continue;
            auto parsed = os::parse_accelerator(*item->accelerator);
            ASSERT_TRUE(parsed.has_value()) << *item->accelerator;
            EXPECT_EQ(parsed->modifiers, os::kControl) << item->id;
            found[item->id] = parsed->key;
        }
    }
    EXPECT_EQ(found, expected);
}

// First each known id must survive a round trip through its text form. Then near misses must all
// be refused: a different case, surrounding spaces, a prefix, an extra letter, an empty string, an
// id of another menu, a hyphen and a trailing newline.
TEST(AppMenuItemIds, MatchWholeAndCaseSensitively) {
    for (auto id : menu::APP_MENU_ITEM_IDS) EXPECT_EQ(menu::parse_item_id(menu::item_id_text(id)), id);
    for (const char* text : {"Reload", "RELOAD", "reload ", " reload", "reloa", "reloadx", "", "tray_show_hide",
                             "nav-back", "check_updates\n"}) {
        EXPECT_FALSE(menu::parse_item_id(text).has_value()) << text;
    }
}

// One failing element at a time: the element's error comes back unchanged,
// no menu is returned, and nothing after the failure is made, except that
// a separator's failure waits for its submenu's finishing step, which then
// fails with it.
TEST(AppMenu, EveryFailurePointStopsTheBuildWithItsError) {
    // One fresh shell per step, so each run makes exactly one step fail.
    for (std::size_t index = 0; index < kCreationOrder.size(); ++index) {
        const std::string& op = kCreationOrder[index];
        // Every entry has a space, so target is empty for separators and create_menu.
        const auto space = op.find(' ');
        const std::string name = op.substr(0, space);
        const std::string target = op.substr(space + 1);
        // Counts identical steps before this one, which aims the failure at this occurrence. For
        // example, index 4 is the second "create_menu_separator ", so passes is 1 and the step at
        // index 2 still succeeds.
        const auto passes = static_cast<std::size_t>(
            std::count(kCreationOrder.begin(), kCreationOrder.begin() + static_cast<std::ptrdiff_t>(index), op));
        // Including the index makes each message unique, so the returned error proves which step
        // failed.
        const std::string error = "element refused at " + std::to_string(index);

        MenuShell shell;
        shell.backend->clear_operations();
        shell.backend->fail(name, error, target, passes);
        auto built = menu::build_app_menu(shell.app());
        ASSERT_FALSE(built.has_value()) << op << " #" << index;
        EXPECT_EQ(built.error().message, error) << op << " #" << index;

        // Everything up to and including the failing step was made, and nothing after it.
        std::vector<std::string> expected(kCreationOrder.begin(),
                                          kCreationOrder.begin() + static_cast<std::ptrdiff_t>(index) + 1);
        // Every separator lies inside a submenu, so this inner loop always reaches a
        // finish_submenu before the end of the vector.
        if (name == "create_menu_separator") {
            // The rest of this submenu's entries are still made; its finish is not.
            for (std::size_t next = index + 1; !kCreationOrder[next].starts_with("finish_submenu"); ++next) {
                expected.push_back(kCreationOrder[next]);
            }
        }
        EXPECT_EQ(creation_ops(shell), expected) << op << " #" << index;

        // At least one recorded operation must carry the failed flag, whatever the step. No app
        // menu may be installed after any failure.
        const auto ops = shell.backend->operations();
        const auto failed = std::count_if(ops.begin(), ops.end(), [](const auto& o) { return o.failed; });
        EXPECT_GE(failed, 1) << op << " #" << index;
        EXPECT_FALSE(shell.backend->app_menu().has_value());
    }
}

// `built` starts as a successful empty Menu, so the assertion passes only if the build from a
// plain std::thread replaced it with an error. The join happens before anything is checked.
TEST(AppMenu, FailsOffTheEventLoopThread) {
    MenuShell shell;
    support::Result<framework::Menu> built = framework::Menu{};
    std::thread([&] { built = menu::build_app_menu(shell.app()); }).join();
    ASSERT_FALSE(built.has_value());
    EXPECT_EQ(built.error().message, "not on the event-loop thread");
}

}  // namespace
