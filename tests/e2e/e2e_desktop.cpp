// The desktop around the pages: window records applied to real windows, the
// menu bar with its accelerators and standard items, a message dialog that
// answers through its callback, Close Window and Quit.

#include <gtest/gtest.h>

#include <optional>

#include "framework/app.hpp"
#include "framework/dialog.hpp"
#include "framework/window.hpp"
#include "harness/e2e.hpp"

namespace {

using e2e::press_key;

// The script is loaded from /main.js rather than inline because the policy default-src 'self'
// admits no inline script.
constexpr const char* kPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>desktop</title><script src="/main.js"></script></head>
<body><p>desktop</p></body></html>)";

constexpr const char* kScript = R"JS(window.addEventListener("load", function () { __IPC__.invoke("ready", {}); });)JS";

// The File menu holds an item with an accelerator, a disabled item, a separator, Close Window and
// Quit; the Edit menu holds the predefined Copy. The test finds predefined items by their GTK
// mnemonic labels such as "_Close".
framework::Menu app_menu() {
    using framework::MenuEntry;
    framework::Submenu file{"File", true, {}};
    file.entries.push_back(MenuEntry{framework::MenuItem{"new_ask", "New ask", true, "CmdOrCtrl+N"}});
    // Disabled and without an accelerator; the test expects its GTK item to be insensitive.
    file.entries.push_back(MenuEntry{framework::MenuItem{"off", "Switched off", false, std::nullopt}});
    file.entries.push_back(MenuEntry{framework::Separator{}});
    file.entries.push_back(MenuEntry{framework::PredefinedItem{framework::PredefinedKind::CloseWindow}});
    file.entries.push_back(MenuEntry{framework::PredefinedItem{framework::PredefinedKind::Quit}});
    framework::Submenu edit{"Edit", true, {}};
    edit.entries.push_back(MenuEntry{framework::PredefinedItem{framework::PredefinedKind::Copy}});
    return framework::Menu{{MenuEntry{file}, MenuEntry{edit}}};
}

// Copies the main record with only label and title changed, so this window also has a menu bar
// whose Close Window item the test activates.
framework::WindowRecord second_window() {
    auto record = e2e::main_window();
    record.label = "second";
    record.title = "E2E second";
    return record;
}

// Each field differs from the main record so the test can check that each reaches the GTK window.
// The window starts hidden, and the test shows it later.
framework::WindowRecord panel_window() {
    auto record = e2e::main_window();
    record.label = "panel";
    record.title = "E2E panel";
    record.width = 360;
    record.height = 140;
    record.resizable = false;
    record.decorations = false;
    record.visible = false;
    record.focus = false;
    record.always_on_top = true;
    record.skip_taskbar = true;
    return record;
}

// Depth-first search that returns the first widget of the type, counting the widget itself.
// Non-containers without a match give null. Only the list is freed, not the widgets it points to.
GtkWidget* child_of_type(GtkWidget* widget, GType type) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type)) return widget;
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkWidget* found = nullptr;
    for (GList* item = children; item && !found; item = item->next) found = child_of_type(GTK_WIDGET(item->data), type);
    g_list_free(children);
    return found;
}

// The item under the menu bar of `window` reached through labels.
GtkMenuItem* menu_item(GtkWindow* window, std::initializer_list<std::string_view> path) {
    // Each label found becomes the shell for the next through its submenu. A null window, a
    // missing label or an item without a submenu before the last label gives null.
    GtkWidget* shell = window ? child_of_type(GTK_WIDGET(window), GTK_TYPE_MENU_BAR) : nullptr;
    GtkMenuItem* found = nullptr;
    for (auto label : path) {
        if (!shell) return nullptr;
        found = e2e::item_labelled(shell, label);
        shell = found ? gtk_menu_item_get_submenu(found) : nullptr;
    }
    return found;
}


// Filled by the callbacks: menu_ids and dialog_answer are checked inside check_desktop, and
// window_events after run() returns.
struct Seen {
    std::vector<std::string> menu_ids;
    std::vector<std::pair<std::string, framework::WindowEvent::Kind>> window_events;
    std::optional<framework::DialogAnswer> dialog_answer;
};

TEST(E2eDesktop, WindowsMenusDialogsAndQuit) {
    e2e::Watchdog watchdog(e2e::kTimeLimit);
    auto log = e2e::LogCapture::install();
    auto backend = e2e::gtk_backend();
    ASSERT_TRUE(backend);

    Seen seen;
    // Runs posted on the loop after main's page has loaded, so all three windows already exist. A
    // failed ASSERT returns from this lambda only.
    auto check_desktop = [&](const framework::AppHandle& handle) {
        GtkWindow* main = e2e::find_window("E2E main");
        GtkWindow* panel = e2e::find_window("E2E panel");
        ASSERT_TRUE(main && panel);

        // The records' fields.
        EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(main)));
        EXPECT_TRUE(gtk_window_get_resizable(main));
        EXPECT_TRUE(gtk_window_get_decorated(main));
        EXPECT_FALSE(gtk_window_get_skip_taskbar_hint(main));
        EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(panel)));
        EXPECT_FALSE(gtk_window_get_resizable(panel));
        EXPECT_FALSE(gtk_window_get_decorated(panel));
        EXPECT_TRUE(gtk_window_get_skip_taskbar_hint(panel));
        EXPECT_FALSE(gtk_window_get_focus_on_map(panel));
        EXPECT_EQ(child_of_type(GTK_WIDGET(panel), GTK_TYPE_MENU_BAR), nullptr) << "a frameless panel has no menu bar";
        // is_visible agrees with GTK before and after show().
        EXPECT_EQ(handle.window("panel")->is_visible(), false);
        EXPECT_TRUE(handle.window("panel")->show());
        EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(panel)));
        EXPECT_EQ(handle.window("panel")->is_visible(), true);

        // Own items by accelerator; editing keys stay with the page.
        EXPECT_TRUE(press_key(main, GDK_KEY_n, GDK_CONTROL_MASK));
        EXPECT_FALSE(press_key(main, GDK_KEY_c, GDK_CONTROL_MASK));
        EXPECT_EQ(seen.menu_ids, std::vector<std::string>{"new_ask"});
        GtkMenuItem* off = menu_item(main, {"File", "Switched off"});
        ASSERT_NE(off, nullptr);
        EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(off)));
        EXPECT_NE(menu_item(main, {"Edit", "_Copy"}), nullptr);

        // A dialog answers through its callback, without blocking the loop.
        framework::MessageDialog dialog{"Update ready", "Restart now?", framework::MessageDialogKind::Warning,
                                        framework::MessageDialogButtons::ok_cancel_custom("Restart_now", "Later"),
                                        "main"};
        // The callback is not called here; it runs only when the dialog gets a response, which the
        // next check relies on.
        EXPECT_TRUE(
            backend->show_message_dialog(dialog, [&](framework::DialogAnswer answer) { seen.dialog_answer = answer; }));
        GtkWindow* shown = e2e::find_window("Update ready");
        ASSERT_TRUE(shown && GTK_IS_MESSAGE_DIALOG(shown));
        EXPECT_EQ(gtk_window_get_transient_for(shown), main);
        EXPECT_FALSE(seen.dialog_answer.has_value());
        // GTK_RESPONSE_OK maps to the first custom button, so the answer is Custom with label
        // "Restart_now", and is_confirmed treats it as a yes. The dialog is then gone.
        gtk_dialog_response(GTK_DIALOG(shown), GTK_RESPONSE_OK);
        ASSERT_TRUE(seen.dialog_answer.has_value());
        EXPECT_EQ(seen.dialog_answer->kind, framework::DialogAnswer::Kind::Custom);
        EXPECT_EQ(seen.dialog_answer->label, "Restart_now");
        EXPECT_TRUE(framework::is_confirmed(dialog, *seen.dialog_answer));
        EXPECT_EQ(e2e::find_window("Update ready"), nullptr);

        // Close Window closes the window that shows the menu, through the app.
        GtkMenuItem* close = menu_item(e2e::find_window("E2E second"), {"File", "_Close"});
        ASSERT_NE(close, nullptr);
        gtk_menu_item_activate(close);
        EXPECT_FALSE(handle.window("second").has_value());
        EXPECT_TRUE(handle.window("main").has_value());

        // Quit closes every window; the last one gone ends the loop.
        GtkMenuItem* quit = menu_item(main, {"File", "_Quit"});
        ASSERT_NE(quit, nullptr);
        // Closing the remaining windows empties the app, which ends the loop, and run() returns 0.
        gtk_menu_item_activate(quit);
    };

    auto context = e2e::make_context({.files = {{"/index.html", kPage}, {"/main.js", kScript}},
                                      .content_security_policy = "default-src 'self'",
                                      .local_commands = {"ready"}});
    auto app = framework::Builder()
                   .invoke_handler([&](const framework::AppHandle& handle, framework::Invoke& call) {
                       // Other commands are left unhandled by returning false.
                       if (call.command() != "ready") return false;
                       call.resolver.resolve(nullptr);
                       // Only main's ready starts the checks; the second window loads the same
                       // page and its ready is only resolved. Posting lets the checks run after
                       // this handler has returned.
                       if (call.message.window_label == "main") handle.post([&, handle] { check_desktop(handle); });
                       return true;
                   })
                   .on_window_event([&](const framework::Window& window, const framework::WindowEvent& event) {
                       seen.window_events.emplace_back(window.label(), event.kind);
                   })
                   .setup([&](const framework::AppHandle& handle) -> support::Result<void> {
                       // A failed set_menu ends setup with its error before any window is built.
                       if (auto set = handle.set_menu(app_menu()); !set) return set;
                       handle.on_menu_event([&](const framework::AppHandle&, const framework::MenuEvent& event) {
                           seen.menu_ids.push_back(event.id);
                       });
                       // Built in the order main, second, panel; the first failure aborts setup.
                       for (const auto& record : {e2e::main_window(), second_window(), panel_window()}) {
                           if (auto built = framework::WindowBuilder(handle, record).build(); !built) {
                               return std::unexpected(built.error());
                           }
                       }
                       return {};
                   })
                   .build(std::move(context), backend);
    ASSERT_TRUE(app) << app.error().message;
    EXPECT_EQ(app->run(), 0);

    using Kind = framework::WindowEvent::Kind;
    // "second" goes first through Close Window. Quit then closes main and then panel, each with
    // CloseRequested before Destroyed.
    const std::vector<std::pair<std::string, Kind>> expected{
        {"second", Kind::CloseRequested}, {"second", Kind::Destroyed},     {"main", Kind::CloseRequested},
        {"main", Kind::Destroyed},        {"panel", Kind::CloseRequested}, {"panel", Kind::Destroyed}};
    EXPECT_EQ(seen.window_events, expected);
}

}  // namespace
