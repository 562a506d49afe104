// The shell's window menu and capture tray on real GTK windows: Ctrl+R
// reloads `main`, Ctrl+[ and Ctrl+] move through its history, and the tray
// menu's items act on the capture panel. The tray is driven through its
// menu, since no notification area may be on the virtual display.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/app.hpp"
#include "framework/window.hpp"
#include "harness/e2e.hpp"
#include "menu/app_menu.hpp"
#include "menu/app_menu_actions.hpp"
#include "tray/capture_tray.hpp"

namespace {

using e2e::popup_item;
using e2e::press_key;

constexpr const char* kOne = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>one</title><script src="/report.js"></script></head>
<body><p>one</p></body></html>)";

constexpr const char* kPanel = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>panel</title></head><body><p>panel</p></body></html>)";

constexpr const char* kTwo = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>two</title><script src="/report.js"></script></head>
<body><p>two</p></body></html>)";

// Every showing of a page, also from the back-forward cache.
constexpr const char* kReport = R"JS(
window.addEventListener("pageshow", function (event) {
  const entry = performance.getEntriesByType("navigation")[0];
  __IPC__.invoke("shown", { page: location.pathname, persisted: event.persisted, type: entry ? entry.type : "" });
});
)JS";

// Starts from the harness's main-window record and overrides it into a hidden, undecorated,
// always-on-top panel; its title "E2E panel" is what panel_visible looks up, and visible = false
// is why check_tray can assert the panel starts hidden.
framework::WindowRecord panel_window() {
    framework::WindowRecord record = e2e::main_window("panel.html");
    record.label = "capturePanel";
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

// Depth-first search that returns the widget itself when it already has the type, otherwise the
// first match among its children in GTK's child order; the child list is freed at each level once
// the search there ends.
GtkWidget* child_of_type(GtkWidget* widget, GType type) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type)) return widget;
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkWidget* found = nullptr;
    for (GList* item = children; item && !found; item = item->next) found = child_of_type(GTK_WIDGET(item->data), type);
    g_list_free(children);
    return found;
}

// Reads only the direct children of the menu shell, skipping separators and non-items; a null
// label becomes an empty string so the item is still counted.
std::vector<std::string> item_labels(GtkWidget* shell) {
    std::vector<std::string> labels;
    GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
    for (GList* item = children; item; item = item->next) {
        if (!GTK_IS_MENU_ITEM(item->data) || GTK_IS_SEPARATOR_MENU_ITEM(item->data)) continue;
        const char* text = gtk_menu_item_get_label(GTK_MENU_ITEM(item->data));
        labels.emplace_back(text ? text : "");
    }
    g_list_free(children);
    return labels;
}

// One pageshow report from report.js; type is the navigation entry's type, or empty when the page
// had no navigation entry.
struct Shown {
    std::string page;
    bool persisted = false;
    std::string type;
};

// False both when the panel window cannot be found and when it exists but is hidden.
bool panel_visible() {
    GtkWindow* panel = e2e::find_window("E2E panel");
    return panel && gtk_widget_get_visible(GTK_WIDGET(panel));
}

TEST(E2eMenu, ReloadHistoryAndTheCaptureTray) {
    e2e::Watchdog watchdog(e2e::kTimeLimit);
    auto log = e2e::LogCapture::install();
    auto backend = e2e::gtk_backend();
    ASSERT_TRUE(backend);

    std::vector<Shown> shown;
    std::vector<std::string> capture_events;
    bool tray_checked = false;

    // Activation order sets the expected capture_events: show, then hide, then Start capture,
    // which the final check expects to raise both a panel show and capture:start.
    auto check_tray = [&] {
        ASSERT_FALSE(panel_visible());
        GtkMenuItem* show_hide = popup_item("Show / Hide capture panel");
        ASSERT_NE(show_hide, nullptr);
        gtk_menu_item_activate(show_hide);
        EXPECT_TRUE(panel_visible());
        gtk_menu_item_activate(show_hide);
        EXPECT_FALSE(panel_visible());
        GtkMenuItem* start = popup_item("Start capture");
        ASSERT_NE(start, nullptr);
        gtk_menu_item_activate(start);
        EXPECT_TRUE(panel_visible());
        // Only checked as insensitive, since nothing in this test adds a meeting.
        GtkMenuItem* empty = popup_item("No recent meetings");
        ASSERT_NE(empty, nullptr);
        EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(empty)));
        // Set before Quit so the check after run() shows every tray step above passed.
        tray_checked = true;
        GtkMenuItem* quit = popup_item("Quit");
        ASSERT_NE(quit, nullptr);
        // Activated last; app->run() is expected to return 0 after this.
        gtk_menu_item_activate(quit);
    };

    // Each showing of a page moves the test on by one step.
    auto next_step = [&](const framework::AppHandle& handle) {
        GtkWindow* main = e2e::find_window("E2E main");
        ASSERT_NE(main, nullptr);
        // next_step is only posted after a push_back, so shown is never empty here.
        const Shown& last = shown.back();
        // The count of showings picks the step: 1 one.html, check the bar and go to two; 2
        // two.html, Ctrl+R; 3 the reload of two, Ctrl+[; 4 one.html again, Ctrl+]; 5 two.html, the
        // tray.
        switch (shown.size()) {
            case 1: {
                ASSERT_EQ(last.page, "/one.html");
                GtkWidget* bar = child_of_type(GTK_WIDGET(main), GTK_TYPE_MENU_BAR);
                ASSERT_NE(bar, nullptr);
                EXPECT_EQ(item_labels(bar), (std::vector<std::string>{"Kestrelvane", "File", "Edit", "View", "Help"}));
                EXPECT_TRUE(handle.window("main")->eval("location.assign('/two.html')"));
                break;
            }
            case 2:
                ASSERT_EQ(last.page, "/two.html");
                EXPECT_TRUE(press_key(main, GDK_KEY_r, GDK_CONTROL_MASK));
                break;
            case 3:
                ASSERT_EQ(last.page, "/two.html");
                EXPECT_EQ(last.type, "reload");
                EXPECT_TRUE(press_key(main, GDK_KEY_bracketleft, GDK_CONTROL_MASK));
                break;
            case 4:
                // Going back may be served from the back-forward cache, so only the page is
                // checked, not the type.
                ASSERT_EQ(last.page, "/one.html");
                EXPECT_TRUE(press_key(main, GDK_KEY_bracketright, GDK_CONTROL_MASK));
                break;
            case 5:
                ASSERT_EQ(last.page, "/two.html");
                check_tray();
                break;
            // Any sixth or later showing fails here, and the count check after run() fails too.
            default:
                ADD_FAILURE() << "unexpected showing of " << last.page;
        }
    };

    // With default-src 'self' inline scripts are blocked, so the pages load report.js from the
    // served files; panel.html has no report script, so showing the panel never moves the steps
    // on.
    auto context = e2e::make_context({.files = {{"/one.html", kOne}, {"/two.html", kTwo}, {"/report.js", kReport},
                                                {"/panel.html", kPanel}},
                                      .content_security_policy = "default-src 'self'",
                                      .local_commands = {"shown"},
                                      .windows = {e2e::main_window("one.html"), panel_window()}});
    // 16 × 16 pixels at four bytes each gives a buffer of 1024 bytes, all 0x80.
    context.default_window_icon = framework::Image{std::vector<std::uint8_t>(16 * 16 * 4, 0x80), 16, 16};

    auto app =
        framework::Builder()
            .invoke_handler([&](const framework::AppHandle& handle, framework::Invoke& call) {
                // Returning false leaves other commands unhandled by this handler.
                if (call.command() != "shown") return false;
                const auto& args = call.args();
                // Missing keys fall back to "", false and "".
                shown.push_back({args.value("page", ""), args.value("persisted", false), args.value("type", "")});
                call.resolver.resolve(nullptr);
                // The step runs later on the loop, after the invoke has been resolved; handle is
                // copied in because the parameter is only a reference.
                handle.post([&, handle] { next_step(handle); });
                return true;
            })
            .setup([&](const framework::AppHandle& handle) -> support::Result<void> {
                auto menu = kestrelvane::menu::build_app_menu(handle);
                if (!menu) return std::unexpected(menu.error());
                if (auto set = handle.set_menu(std::move(*menu)); !set) return set;
                handle.on_menu_event(kestrelvane::menu::on_app_menu_event);
                // The lookup given to the tray answers "1" for every string it is given.
                auto tray = kestrelvane::tray::install_capture_tray_with(
                    handle, [](std::string_view) -> std::optional<std::string> { return "1"; });
                if (!tray) return tray;
                for (const char* name : {"capture:panel:show", "capture:panel:hide", "capture:start"}) {
                    // Records each event's name in arrival order so the final check can compare
                    // sequence, not just presence.
                    handle.listen_any(name, [&, name](const framework::Event&) { capture_events.emplace_back(name); });
                }
                // Both windows are built from the context's records only after the menu, menu
                // handler and tray are installed.
                for (const char* label : {"main", "capturePanel"}) {
                    auto builder = framework::WindowBuilder::from_config(handle, label);
                    if (!builder) return std::unexpected(builder.error());
                    if (auto built = builder->build(); !built) return std::unexpected(built.error());
                }
                return {};
            })
            .build(std::move(context), backend);
    ASSERT_TRUE(app) << app.error().message;
    EXPECT_EQ(app->run(), 0);

    EXPECT_TRUE(tray_checked);
    // Exactly five showings: one, two, the reload, back to one, forward to two.
    EXPECT_EQ(shown.size(), 5u);
    EXPECT_EQ(capture_events, (std::vector<std::string>{"capture:panel:show", "capture:panel:hide",
                                                        "capture:panel:show", "capture:start"}));
}

}  // namespace
