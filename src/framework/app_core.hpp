#pragma once

// The backend-neutral heart of an application: event loop access, exit rule,
// window registry, event delivery, the invoke pipeline, menus and trays.
// Internal to the framework; the application uses App, AppHandle and Window.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/app.hpp"
#include "framework/async_runtime.hpp"
#include "framework/backend.hpp"
#include "framework/channels.hpp"
#include "framework/event_bus.hpp"

namespace framework::detail {

struct CoreSettings {
    std::vector<std::shared_ptr<Plugin>> plugins;
    InvokeHandler invoke_handler;
    SetupHook setup;
    std::vector<WindowEventHandler> window_event_handlers;
    std::vector<std::string> arguments;
    std::size_t worker_threads = 2;
};

// The error of a loop-only operation called from another thread.
support::Error off_loop_error();

class AppCore final : public BackendHost, public std::enable_shared_from_this<AppCore> {
public:
    AppCore(AppContext context, std::shared_ptr<Backend> backend, CoreSettings settings);
    ~AppCore() override;

    AppHandle handle();
    const AppContext& context() const { return context_; }
    const std::vector<std::string>& arguments() const { return arguments_; }
    AsyncRuntime& runtime() { return runtime_; }
    ChannelStore& channels() { return channels_; }

    // ---- lifecycle (loop thread)
    support::Result<void> initialize_plugins();
    void start(RunEventHandler on_event);
    // Runs the backend's loop until it ends; then relaunches when asked.
    int run_loop();
    std::optional<int> exit_code() const;
    bool restart_requested() const { return restart_requested_.load(); }
    // Stops the runtime and drops every handler; idempotent.
    void teardown();

    // ---- any thread
    bool post(std::function<void()> task);
    bool on_loop_thread() const;
    void exit(int code);
    void restart();

    // ---- windows (loop thread unless said otherwise)
    support::Result<void> create_window(WindowRecord record, NavigationHandler navigation,
                                        NewWindowHandler new_window, std::vector<InitScript> scripts,
                                        bool load_when_shown = false);
    bool has_window(std::string_view label) const;        // any thread
    std::vector<std::string> window_labels() const;        // any thread
    // Fails off the loop thread or when the window is gone; then runs `op`.
    support::Result<void> check_window(std::string_view label) const;
    support::Result<void> close_window(std::string_view label);
    std::shared_ptr<Backend> backend() const { return backend_.load(); }

    // ---- events (any thread)
    support::Result<void> emit(std::string_view event, const nlohmann::json& payload);
    EventId listen_any(std::string event, EventHandler handler);
    void unlisten(EventId id);

    // ---- plug-ins
    std::shared_ptr<Plugin> plugin(std::string_view name) const;
    const std::vector<std::shared_ptr<Plugin>>& plugins() const { return plugins_; }

    // ---- menus and trays (loop thread, except add_menu_handler)
    support::Result<void> set_menu(Menu menu);
    void add_menu_handler(MenuEventHandler handler);
    support::Result<void> create_tray(TraySpec spec, MenuEventHandler menu_handler,
                                      TrayIconEventHandler icon_handler);
    bool has_tray(std::string_view id) const;
    support::Result<void> check_tray(std::string_view id) const;

    // ---- BackendHost
    NavigationDecision decide_navigation(std::string_view window_label, std::string_view url) override;
    NewWindowResponse new_window_requested(std::string_view window_label, std::string_view url,
                                           const NewWindowFeatures& features) override;
    void invoke(InvokeMessage message, AnswerSink answer) override;
    void window_event(std::string_view window_label, const WindowEvent& event) override;
    AssetResponse local_request(std::string_view url) override;
    std::string_view app_identifier() const override { return context_.identifier; }
    void menu_event(const MenuEvent& event) override;
    void tray_icon_event(const TrayIconEvent& event) override;
    // Ends the application as exit(0) does.
    void session_ending() override;

private:
    struct WindowEntry {
        NavigationHandler navigation;
        NewWindowHandler new_window;
    };
    struct TrayEntry {
        TrayIconEventHandler icon_handler;
    };

    void ready();
    // Raises ExitRequested; unless it is prevented, the end begins. Whether it did.
    bool decide_exit(std::optional<int> code);
    void request_exit(std::optional<int> code);
    // Begins the end with `code` and ends, unless an end has begun.
    void finish(int code);
    // The end's first step: the code is set and the plug-ins take no more
    // work from outside. False when an end has begun already.
    bool begin_ending(int code);
    // The windows go, Exit is raised and the loop stops.
    void end();
    void destroy_remaining_windows();
    void raise_run_event(RunEvent& event);
    void deliver_event(const std::string& name, const std::string& payload);
    InvokeResolver make_resolver(const std::string& command, AnswerSink answer);
    void route(Invoke& invoke, bool platform);
    bool invoke_builtin(std::string_view plugin, std::string_view command, Invoke& invoke);
    bool invoke_event_command(std::string_view command, Invoke& invoke);
    bool invoke_window_command(std::string_view command, Invoke& invoke);
    std::vector<InitScript> page_scripts() const;

    AppContext context_;
    std::atomic<std::shared_ptr<Backend>> backend_;
    std::vector<std::shared_ptr<Plugin>> plugins_;
    InvokeHandler invoke_handler_;
    SetupHook setup_;
    std::vector<WindowEventHandler> window_event_handlers_;
    std::vector<std::string> arguments_;
    RunEventHandler run_handler_;
    AsyncRuntime runtime_;
    EventBus events_;
    ChannelStore channels_;

    std::mutex authority_mutex_;

    mutable std::mutex windows_mutex_;
    std::map<std::string, WindowEntry, std::less<>> windows_;

    mutable std::mutex menus_mutex_;
    std::vector<MenuEventHandler> menu_handlers_;
    std::map<std::string, TrayEntry, std::less<>> trays_;

    // Set once the setup hook has run on the loop.
    std::atomic<bool> running_{false};
    // While the run-event handler decides on an exit (loop thread only).
    bool deciding_ = false;
    std::atomic<bool> ended_{false};
    // Set when the end is decided, while the windows still go.
    std::atomic<bool> ending_{false};
    std::atomic<bool> restart_requested_{false};
    std::atomic<bool> torn_down_{false};
    mutable std::mutex exit_mutex_;
    std::optional<int> exit_code_;
};

// Local for the local pages (scheme, or a registered protocol's host over
// http/https), otherwise Remote with the URL.
RequestOrigin request_origin(std::string_view url);

}  // namespace framework::detail
