// What the window menu's items do.

#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "config/build_settings.hpp"
#include "menu/app_menu_actions.hpp"
#include "shell/menu/menu_shell.hpp"
#include "testing/param_names.hpp"

namespace {

namespace menu = kestrelvane::menu;
namespace config = kestrelvane::config;
using menutest::Level;
using menutest::MenuShell;

// The log target used by the menu handler for both its warnings and its debug lines.
constexpr const char* kMenuTarget = "kestrelvane_desktop_lib::menu";
// Base of the in-app page addresses that the menu items navigate main to.
const std::string kOrigin(config::APP_ORIGIN);

// Hands the item id straight to the handler, bypassing the framework. The default check does
// nothing, so tests not about updates start no real check.
void choose(const MenuShell& shell, std::string id, const menu::UpdateCheckTask& check = [](const framework::AppHandle&) {}) {
    menu::on_app_menu_event_with(shell.app(), framework::MenuEvent{std::move(id)}, check);
}

// Returns an empty list when no main window is open.
std::vector<std::string> scripts_in_main(const MenuShell& shell) {
    auto main = shell.backend->window("main");
    return main ? main->evaluated_scripts : std::vector<std::string>{};
}

struct ScriptCase {
    const char* id;
    const char* script;
};

class MenuScript : public testing::TestWithParam<ScriptCase> {};

// Each View item runs exactly one script in main and opens nothing in the browser.
TEST_P(MenuScript, RunsInTheMainWebview) {
    MenuShell shell;
    shell.open_main();
    choose(shell, GetParam().id);
    EXPECT_EQ(scripts_in_main(shell), std::vector<std::string>{GetParam().script});
    EXPECT_TRUE(shell.opener->opened().empty());
}

TEST_P(MenuScript, DoesNothingWithoutAMainWindow) {
    MenuShell shell;
    // Clearing first keeps the setup's own operations out of the check, so the check below sees
    // only what choosing the item did.
    shell.backend->clear_operations();
    choose(shell, GetParam().id);
    EXPECT_TRUE(shell.backend->operations().empty());
    EXPECT_TRUE(shell.logger->lines().empty());
}

// The eval is attempted once on main, and its failure is dropped without a log line.
TEST_P(MenuScript, AFailedScriptIsDropped) {
    MenuShell shell;
    shell.open_main();
    shell.backend->fail("eval", "page gone", "main");
    choose(shell, GetParam().id);
    EXPECT_EQ(shell.operations({"eval"}), std::vector<std::string>{"eval main"});
    EXPECT_TRUE(shell.logger->lines().empty());
}

INSTANTIATE_TEST_SUITE_P(ViewItems, MenuScript,
                         testing::Values(ScriptCase{"reload", "location.reload()"},
                                         ScriptCase{"nav_back", "history.back()"},
                                         ScriptCase{"nav_forward", "history.forward()"}),
                         param_names::by<&ScriptCase::id>);

// preferences navigates main to the origin plus "/settings" and focuses it.
TEST(MenuActions, PreferencesOpensTheSettingsPathInMain) {
    MenuShell shell;
    shell.open_main();
    choose(shell, "preferences");
    EXPECT_EQ(shell.backend->window("main")->url, kOrigin + "/settings");
    EXPECT_TRUE(shell.backend->window("main")->focused);
}

TEST(MenuActions, NewAskOpensAFreshChatEachTime) {
    MenuShell shell;
    shell.open_main();
    // The origin is regex-escaped by putting a backslash before each metacharacter. cid must be a
    // lower-case version-4 UUID: the third group starts with 4 and the fourth with 8, 9, a or b.
    const std::regex chat(std::regex_replace(kOrigin, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                          R"(/chat\?cid=[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12})");
    choose(shell, "new_ask");
    const std::string first = shell.backend->window("main")->url;
    choose(shell, "new_ask");
    const std::string second = shell.backend->window("main")->url;
    EXPECT_TRUE(std::regex_match(first, chat)) << first;
    EXPECT_TRUE(std::regex_match(second, chat)) << second;
    // Each choice must produce a new chat id.
    EXPECT_NE(first, second);
}

struct HelpCase {
    const char* id;
    std::string_view address;
};

class HelpItem : public testing::TestWithParam<HelpCase> {};

// The address goes to the system opener, and main keeps its page.
TEST_P(HelpItem, OpensItsAddressInTheBrowser) {
    MenuShell shell;
    shell.open_main();
    const std::string main_url = shell.backend->window("main")->url;
    choose(shell, GetParam().id);
    EXPECT_EQ(shell.opener->opened(), std::vector<std::string>{std::string(GetParam().address)});
    EXPECT_EQ(shell.backend->window("main")->url, main_url);
    EXPECT_TRUE(shell.logger->lines().empty());
}

// No main window is opened here. The opener's failure is logged as a warning made of the address
// and the opener's error text.
TEST_P(HelpItem, LogsABrowserThatCannotBeOpened) {
    MenuShell shell;
    shell.opener->fail_with("no default browser");
    choose(shell, GetParam().id);
    EXPECT_EQ(shell.log(Level::Warn, kMenuTarget),
              std::vector<std::string>{"could not open " + std::string(GetParam().address) + ": no default browser"});
}

INSTANTIATE_TEST_SUITE_P(HelpItems, HelpItem,
                         testing::Values(HelpCase{"documentation", config::DOCS_SITE_URL},
                                         HelpCase{"status_page", config::STATUS_SITE_URL},
                                         HelpCase{"release_notes", config::RELEASES_PAGE_URL}),
                         param_names::by<&HelpCase::id>);

// Each choice emits updater:checking at once, with a null payload, and runs the check away from
// the loop thread. The check posts an empty task so that run_until sees the loop wake. Two choices
// give two events and two runs.
TEST(MenuActions, CheckForUpdatesAnnouncesTheCheckAndStartsItOnAWorker) {
    MenuShell shell;
    shell.open_main();
    const auto loop_thread = std::this_thread::get_id();
    std::atomic<int> runs{0};
    std::atomic<bool> on_loop{false};
    auto check = [&](const framework::AppHandle& app) {
        if (std::this_thread::get_id() == loop_thread || app.on_loop_thread()) on_loop = true;
        ++runs;
        app.post([] {});  // wakes the loop the test waits on
    };
    choose(shell, "check_updates", check);
    choose(shell, "check_updates", check);
    EXPECT_EQ(shell.desktop_event_names(), (std::vector<std::string>{"updater:checking", "updater:checking"}));
    EXPECT_EQ(shell.desktop_events().at(0).at("payload"), nullptr);
    ASSERT_TRUE(shell.run_until([&] { return runs == 2; }));
    EXPECT_FALSE(on_loop);
}

// The check starts even with no main window, and no script is evaluated.
TEST(MenuActions, CheckForUpdatesStartsTheCheckWithoutAMainWindow) {
    MenuShell shell;
    std::atomic<int> runs{0};
    choose(shell, "check_updates", [&](const framework::AppHandle& app) {
        ++runs;
        app.post([] {});
    });
    ASSERT_TRUE(shell.run_until([&] { return runs == 1; }));
    EXPECT_TRUE(shell.operations({"eval"}).empty());
}

class UnhandledMenuItem : public testing::TestWithParam<const char*> {};

// Ids that differ only in case or spacing, tray item ids, the empty id and "about" each give one
// debug line and nothing else. That means no operation, no browser and no check run, even after
// pending work has run.
TEST_P(UnhandledMenuItem, IsLoggedAtDebugOnly) {
    MenuShell shell;
    shell.open_main();
    shell.backend->clear_operations();
    std::atomic<int> runs{0};
    choose(shell, GetParam(), [&](const framework::AppHandle&) { ++runs; });
    shell.backend->run_pending();
    EXPECT_EQ(shell.log(Level::Debug, kMenuTarget), std::vector<std::string>{"unhandled menu item " + std::string(GetParam())});
    EXPECT_EQ(shell.logger->lines().size(), 1u);
    EXPECT_TRUE(shell.backend->operations().empty());
    EXPECT_TRUE(shell.opener->opened().empty());
    EXPECT_EQ(runs, 0);
}

INSTANTIATE_TEST_SUITE_P(Ids, UnhandledMenuItem,
                         testing::Values("Reload", "Check_updates", "tray_show_hide", "tray_quit", "", "reload ",
                                         "about"),
                         param_names::by_text);

TEST(MenuActions, TheFrameworkHandsChosenItemsToTheHandler) {
    MenuShell shell;
    shell.open_main();
    // Registered through the framework, the handler receives chosen items in the order they were
    // chosen.
    shell.app().on_menu_event([](const framework::AppHandle& app, const framework::MenuEvent& event) {
        menu::on_app_menu_event(app, event);
    });
    shell.backend->choose_menu_item("reload");
    shell.backend->choose_menu_item("nav_back");
    EXPECT_EQ(scripts_in_main(shell), (std::vector<std::string>{"location.reload()", "history.back()"}));
}

}  // namespace
