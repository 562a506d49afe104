#pragma once

#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "framework/backend.hpp"
#include "framework/gtk/glib_ptr.hpp"
#include "framework/gtk/native_window.hpp"
#include "framework/gtk/page_view.hpp"
#include "framework/gtk/session_signals.hpp"
#include "framework/gtk/status_tray.hpp"
#include "framework/gtk/task_queue.hpp"
#include "framework/gtk/web_context.hpp"

namespace framework::gtk {

class GtkBackend final : public Backend, private PageHost {
public:
    GtkBackend();
    ~GtkBackend() override;

    // `gl_compositing`: whether pages composite through GL (compositing.hpp).
    support::Result<void> initialize(bool gl_compositing);

    // ---- Backend
    void attach(BackendHost* host) override;
    void run() override;
    void quit() override;
    void post(std::function<void()> task) override;
    bool is_loop_thread() const override;
    std::string ipc_transport() const override;
    support::Result<void> create_window(const WindowSpec& spec) override;
    support::Result<void> destroy_window(std::string_view label) override;
    support::Result<void> show(std::string_view label) override;
    support::Result<void> hide(std::string_view label) override;
    support::Result<void> set_focus(std::string_view label) override;
    support::Result<void> unminimize(std::string_view label) override;
    support::Result<bool> is_visible(std::string_view label) override;
    support::Result<void> set_always_on_top(std::string_view label, bool on_top) override;
    support::Result<void> navigate(std::string_view label, std::string_view url) override;
    support::Result<void> eval(std::string_view label, std::string_view script) override;
    support::Result<void> start_dragging(std::string_view label) override;
    support::Result<void> deliver_page_event(std::string_view label, const PageEvent& event) override;
    support::Result<void> create_menu_element(const MenuElement& element) override;
    support::Result<void> set_app_menu(const Menu& menu) override;
    support::Result<void> create_tray(const TraySpec& spec) override;
    support::Result<void> set_tray_menu(std::string_view id, const std::optional<Menu>& menu) override;
    support::Result<void> set_tray_tooltip(std::string_view id, const std::optional<std::string>& tooltip) override;
    support::Result<void> show_message_dialog(const MessageDialog& dialog,
                                              std::function<void(DialogAnswer)> done) override;
    support::Result<void> relaunch(const std::vector<std::string>& arguments) override;

private:
    // ---- PageHost
    NavigationDecision page_navigation(std::string_view label, std::string_view url) override;
    void page_new_window(std::string_view label, std::string_view url) override;
    void page_message(std::string_view label, std::string_view text, std::string_view page_url,
                      std::shared_ptr<MessageReply> reply) override;

    void on_session_end_signal();
    // Starts making the network guard, once: pages wait for it.
    void prepare_guard();
    support::Result<NativeWindow*> find(std::string_view label) const;
    std::shared_ptr<const MenuActions> menu_actions(std::optional<std::string> window_label);
    void predefined_action(const std::optional<std::string>& window_label, PredefinedKind kind);
    void close_all_windows();
    std::unique_ptr<PageView> make_page(const std::string& label, const std::vector<InitScript>& scripts);
    // Makes the page of a window that has none yet, then loads `url` in it.
    void open_page(const std::string& label, NativeWindow& window, const std::string& url);
    void start_page(const std::string& label, const std::string& url);
    // Loads `url` in the window once the network guard is in place; the
    // first page also puts the guard on its view.
    void load_guarded(const std::string& label, const std::string& url, bool first_page);

    const std::thread::id loop_thread_;
    BackendHost* host_ = nullptr;
    // From the backend's making to its end, the session's end signals end the
    // attached application; one that comes before any is attached waits for it.
    // Once the application has ended, they are held off until the process exits.
    std::unique_ptr<SessionSignals> session_signals_;
    bool session_end_pending_ = false;
    TaskQueue tasks_;
    std::unique_ptr<GMainLoop, decltype(&g_main_loop_unref)> loop_{nullptr, &g_main_loop_unref};
    bool quit_requested_ = false;

    // Prefixes every message of the command script. Only the main frame's
    // script knows it, so a child frame posting to the handler directly
    // cannot pass for the page it is embedded in.
    std::string message_key_;
    std::unique_ptr<WebContext> web_;
    std::map<std::string, std::unique_ptr<NativeWindow>, std::less<>> windows_;
    // Hidden windows whose webview is made, and first page loaded, when the
    // window is first shown: nothing of the page exists before.
    struct UnmadePage {
        std::string start_url;
        std::vector<InitScript> init_scripts;
    };
    std::map<std::string, UnmadePage, std::less<>> unloaded_;
    std::optional<Menu> app_menu_;
    std::map<std::string, std::unique_ptr<StatusTray>, std::less<>> trays_;
};

}  // namespace framework::gtk
