#pragma once

// The seam between the backend-neutral core and a platform backend
// (headless, GTK). The core calls Backend; the backend reports what happens
// on its side through BackendHost. Unless said otherwise, both sides are
// called on the event-loop thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/dialog.hpp"
#include "framework/events.hpp"
#include "framework/image.hpp"
#include "framework/invoke.hpp"
#include "framework/menu.hpp"
#include "framework/tray.hpp"
#include "framework/window.hpp"
#include "framework/window_event.hpp"
#include "framework/window_record.hpp"
#include "support/error.hpp"

namespace framework {

// A window to create: its record, the URL its webview loads first, the
// scripts to run before any page script (in this order), and its icon (none:
// the platform's generic one).
struct WindowSpec {
    WindowRecord record;
    std::string start_url;
    std::vector<InitScript> init_scripts;
    std::optional<Image> icon;
    // A window made hidden makes its webview and loads start_url at its first
    // show (or loads the URL of a navigation before it), not at once.
    bool load_when_shown = false;
};

// A framework event for one page listener.
struct PageEvent {
    std::uint64_t handler_id = 0;  // the page's callback id for the listener
    EventId event_id = 0;
    std::string name;
    std::string payload;  // JSON text
};

// The answer of the local-page protocol.
struct AssetResponse {
    int status = 200;
    std::string mime_type;
    std::string body;
    std::map<std::string, std::string> headers;  // e.g. Content-Security-Policy
};

enum class NavigationDecision {
    Allow,
    Deny,
    // A local-page address over http or https: load AssetResponse from
    // BackendHost::local_request under that URL, never from the network.
    ServeLocally,
};

// Delivers the answer of one command; called exactly once, on the event-loop thread.
using AnswerSink = std::function<void(InvokeResponse response)>;

class BackendHost {
public:
    virtual ~BackendHost() = default;

    // Before every top-level or frame navigation of a webview.
    virtual NavigationDecision decide_navigation(std::string_view window_label,
                                                 std::string_view url) = 0;
    // A page asks for a new window.
    virtual NewWindowResponse new_window_requested(std::string_view window_label,
                                                   std::string_view url,
                                                   const NewWindowFeatures& features) = 0;
    // A page command; the sink receives the answer.
    virtual void invoke(InvokeMessage message, AnswerSink answer) = 0;
    // CloseRequested when the user asks to close; Destroyed after destroy_window.
    virtual void window_event(std::string_view window_label, const WindowEvent& event) = 0;
    // A request for a local page: the local-page scheme, or the local-page
    // host over http or https on any port.
    virtual AssetResponse local_request(std::string_view url) = 0;
    // The application's identifier, which names its folders; any thread.
    virtual std::string_view app_identifier() const = 0;
    // An own item of the app menu or of a tray menu was chosen.
    virtual void menu_event(const MenuEvent& event) = 0;
    virtual void tray_icon_event(const TrayIconEvent& event) = 0;
    // The desktop session asks the program to end (a terminating signal).
    virtual void session_ending() = 0;
};

class Backend {
public:
    virtual ~Backend() = default;

    // Called once by the builder, before anything else; nullptr at teardown.
    virtual void attach(BackendHost* host) = 0;

    // ---- event loop
    // Runs the loop on the calling thread until quit().
    virtual void run() = 0;
    virtual void quit() = 0;
    // Any thread: runs the task on the loop thread, in posting order.
    virtual void post(std::function<void()> task) = 0;
    // Any thread.
    virtual bool is_loop_thread() const = 0;

    // ---- windows and webviews (one webview per window, same label)
    // A JavaScript expression for a function that takes a command message
    // text (see ipc_script.hpp), hands it to the backend and returns a
    // promise of the answer text.
    virtual std::string ipc_transport() const = 0;
    virtual support::Result<void> create_window(const WindowSpec& spec) = 0;
    // Removes the window, then reports Destroyed.
    virtual support::Result<void> destroy_window(std::string_view label) = 0;
    virtual support::Result<void> show(std::string_view label) = 0;
    virtual support::Result<void> hide(std::string_view label) = 0;
    virtual support::Result<void> set_focus(std::string_view label) = 0;
    virtual support::Result<void> unminimize(std::string_view label) = 0;
    virtual support::Result<bool> is_visible(std::string_view label) = 0;
    virtual support::Result<void> set_always_on_top(std::string_view label, bool on_top) = 0;
    virtual support::Result<void> navigate(std::string_view label, std::string_view url) = 0;
    virtual support::Result<void> eval(std::string_view label, std::string_view script) = 0;
    virtual support::Result<void> start_dragging(std::string_view label) = 0;
    // A framework event for a page listener of the webview.
    virtual support::Result<void> deliver_page_event(std::string_view label, const PageEvent& event) = 0;

    // ---- menus and tray
    // A menu element is about to be made (menu_factory.hpp); a refusal is
    // that element's creation error.
    virtual support::Result<void> create_menu_element(const MenuElement& element) = 0;
    virtual support::Result<void> set_app_menu(const Menu& menu) = 0;
    virtual support::Result<void> create_tray(const TraySpec& spec) = 0;
    virtual support::Result<void> set_tray_menu(std::string_view id, const std::optional<Menu>& menu) = 0;
    virtual support::Result<void> set_tray_tooltip(std::string_view id,
                                                   const std::optional<std::string>& tooltip) = 0;

    // ---- dialogs: shows without blocking; `done` runs once, on any thread.
    virtual support::Result<void> show_message_dialog(const MessageDialog& dialog,
                                                      std::function<void(DialogAnswer)> done) = 0;

    // ---- process: start the program again with these arguments; after the loop ended.
    virtual support::Result<void> relaunch(const std::vector<std::string>& arguments) = 0;
};

}  // namespace framework
