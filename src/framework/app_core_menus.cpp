// The app menu, tray icons and their events.

#include "framework/app_core.hpp"

#include <utility>

#include <fmt/format.h>

namespace framework::detail {

support::Result<void> AppCore::set_menu(Menu menu) {
    // set_menu works only on the loop thread, and only while a backend is attached.
    if (!on_loop_thread()) return std::unexpected(off_loop_error());
    auto backend = backend_.load();
    if (!backend) return support::fail("the application has ended");
    return backend->set_app_menu(menu);
}

void AppCore::add_menu_handler(MenuEventHandler handler) {
    std::lock_guard lock(menus_mutex_);
    menu_handlers_.push_back(std::move(handler));
}

support::Result<void> AppCore::create_tray(TraySpec spec, MenuEventHandler menu_handler,
                                           TrayIconEventHandler icon_handler) {
    if (!on_loop_thread()) return std::unexpected(off_loop_error());
    auto backend = backend_.load();
    if (!backend) return support::fail("the application has ended");
    {
        std::lock_guard lock(menus_mutex_);
        // The lock is released before backend->create_tray. The entry is added only after the
        // backend succeeds, so a failed creation leaves no record and the id can be reused.
        if (trays_.contains(spec.id)) return support::fail(fmt::format("a tray icon with id {} already exists", spec.id));
    }
    if (auto created = backend->create_tray(spec); !created) return created;
    std::lock_guard lock(menus_mutex_);
    trays_.emplace(spec.id, TrayEntry{std::move(icon_handler)});
    // A tray's menu handler joins the application-wide list, so it receives every menu event, not
    // just those from its own tray.
    if (menu_handler) menu_handlers_.push_back(std::move(menu_handler));
    return {};
}

bool AppCore::has_tray(std::string_view id) const {
    std::lock_guard lock(menus_mutex_);
    return trays_.contains(id);
}

support::Result<void> AppCore::check_tray(std::string_view id) const {
    if (!on_loop_thread()) return std::unexpected(off_loop_error());
    if (!has_tray(id) || !backend_.load()) return support::fail(fmt::format("tray icon {} not found", id));
    return {};
}

void AppCore::menu_event(const MenuEvent& event) {
    std::vector<MenuEventHandler> handlers;
    {
        std::lock_guard lock(menus_mutex_);
        // The handlers are copied under the lock and called without it. A handler may therefore
        // call add_menu_handler; a handler added during dispatch first sees the next event.
        handlers = menu_handlers_;
    }
    const AppHandle app = handle();
    for (const auto& handler : handlers) handler(app, event);
}

void AppCore::tray_icon_event(const TrayIconEvent& event) {
    TrayIconEventHandler handler;
    {
        std::lock_guard lock(menus_mutex_);
        auto found = trays_.find(event.tray_id);
        // Events for tray ids that are not registered are dropped.
        if (found == trays_.end()) return;
        handler = found->second.icon_handler;
    }
    if (handler) handler(event);
}

}  // namespace framework::detail
