/*
 * Gives the application a handle onto the shared core. Each method forwards to AppCore or to its
 * async runtime, so the thread rules stated on AppCore apply unchanged. The handle holds a shared
 * pointer, so a live handle keeps the core alive. window and tray_by_id check the registry and
 * return an empty optional for an unknown label or id.
 */
#include "framework/app_handle.hpp"

#include <utility>

#include "framework/app_core.hpp"

namespace framework {

AppHandle::AppHandle(std::shared_ptr<detail::AppCore> core) : core_(std::move(core)) {}

bool AppHandle::post(std::function<void()> task) const { return core_->post(std::move(task)); }

// The task goes to the core's async runtime, not to the event loop; use post for loop-thread work.
void AppHandle::spawn(std::function<void()> task) const { core_->runtime().spawn(std::move(task)); }

void AppHandle::spawn(std::string context, std::function<void()> task) const {
    core_->runtime().spawn(std::move(context), std::move(task));
}

void AppHandle::spawn_blocking(std::string context, std::function<void()> task) const {
    core_->runtime().spawn_blocking(std::move(context), std::move(task));
}

AsyncRuntime& AppHandle::runtime() const { return core_->runtime(); }

bool AppHandle::on_loop_thread() const { return core_->on_loop_thread(); }

std::optional<Window> AppHandle::window(std::string_view label) const {
    if (!core_->has_window(label)) return std::nullopt;
    // Existence is checked only at this moment; the returned Window may outlive the window it
    // names.
    return Window(core_, std::string(label));
}

std::vector<std::string> AppHandle::window_labels() const { return core_->window_labels(); }

support::Result<void> AppHandle::emit(std::string_view event, const nlohmann::json& payload) const {
    return core_->emit(event, payload);
}

EventId AppHandle::listen_any(std::string event, EventHandler handler) const {
    return core_->listen_any(std::move(event), std::move(handler));
}

void AppHandle::unlisten(EventId id) const { core_->unlisten(id); }

void AppHandle::exit(int code) const { core_->exit(code); }

void AppHandle::restart() const { core_->restart(); }

const AppContext& AppHandle::context() const { return core_->context(); }

const std::vector<std::string>& AppHandle::arguments() const { return core_->arguments(); }

std::shared_ptr<Plugin> AppHandle::plugin(std::string_view name) const { return core_->plugin(name); }

// This returns a copy of the plug-in list, so the caller cannot change the core's list.
std::vector<std::shared_ptr<Plugin>> AppHandle::plugins() const { return core_->plugins(); }

support::Result<void> AppHandle::set_menu(Menu menu) const { return core_->set_menu(std::move(menu)); }

// The handler joins the shared list and receives every menu event, including those from tray
// menus.
void AppHandle::on_menu_event(MenuEventHandler handler) const { core_->add_menu_handler(std::move(handler)); }

std::optional<TrayIcon> AppHandle::tray_by_id(std::string_view id) const {
    if (!core_->has_tray(id)) return std::nullopt;
    // As with window(), the tray's existence is checked only when the TrayIcon is made.
    return TrayIcon(core_, std::string(id));
}

}  // namespace framework
