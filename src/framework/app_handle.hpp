#pragma once

// A cheap, copyable handle to the running application, usable from any
// thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/app_context.hpp"
#include "framework/events.hpp"
#include "framework/menu.hpp"
#include "framework/plugin.hpp"
#include "framework/tray.hpp"
#include "framework/window.hpp"
#include "support/error.hpp"

namespace framework {

class AsyncRuntime;
namespace detail { class AppCore; }

class AppHandle {
public:
    explicit AppHandle(std::shared_ptr<detail::AppCore> core);

    // Runs the task on the event-loop thread; false when the loop has ended.
    bool post(std::function<void()> task) const;
    // Runs the task on the asynchronous runtime; an exception escaping it is
    // logged at Error with `context` (what the task is). The task must not
    // block: the runtime's few workers serve every timer and socket.
    void spawn(std::string context, std::function<void()> task) const;
    void spawn(std::function<void()> task) const;
    // The same for a task that waits on the network, a child process or the
    // user: it runs on a thread of its own. When the application ends it is
    // asked to stop (support/stop_scope.hpp) and is waited for a bounded time.
    void spawn_blocking(std::string context, std::function<void()> task) const;
    AsyncRuntime& runtime() const;
    bool on_loop_thread() const;

    // The window of that label, when it exists now.
    std::optional<Window> window(std::string_view label) const;
    std::vector<std::string> window_labels() const;

    // To every app-level listener of the event and every page that listens.
    // Fails for an invalid event name or an unserialisable payload.
    support::Result<void> emit(std::string_view event, const nlohmann::json& payload) const;
    // App-level listener; runs on the event-loop thread.
    EventId listen_any(std::string event, EventHandler handler) const;
    void unlisten(EventId id) const;

    // Ends the loop with this status (the run-event callback may prevent it).
    // Called on the running loop, it decides at once: the plug-ins take no
    // more work from outside before it returns, and the windows go once the
    // loop is back.
    void exit(int code) const;
    // Ends the loop and starts the program again.
    void restart() const;

    const AppContext& context() const;
    // The process's command line, program path first.
    const std::vector<std::string>& arguments() const;

    std::shared_ptr<Plugin> plugin(std::string_view name) const;
    template <class T>
    std::shared_ptr<T> plugin() const {
        for (const auto& candidate : plugins()) {
            if (auto typed = std::dynamic_pointer_cast<T>(candidate)) return typed;
        }
        return nullptr;
    }
    std::vector<std::shared_ptr<Plugin>> plugins() const;

    // The app-wide menu bar of every window. Event-loop thread only.
    support::Result<void> set_menu(Menu menu) const;
    void on_menu_event(MenuEventHandler handler) const;
    std::optional<TrayIcon> tray_by_id(std::string_view id) const;

    const std::shared_ptr<detail::AppCore>& core() const { return core_; }

private:
    std::shared_ptr<detail::AppCore> core_;
};

}  // namespace framework
