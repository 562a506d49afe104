/*
 * TrayBuilder gathers a TraySpec and two handlers, then build hands them to the application core,
 * which creates the icon. The resulting TrayIcon keeps only the core and the id. Each TrayIcon
 * change first asks the core to check the id, then goes to the core's backend, so a handle to a
 * removed icon fails.
 */
#include "framework/tray.hpp"

#include <utility>

#include "framework/app_core.hpp"
#include "framework/app_handle.hpp"

namespace framework {

TrayIcon::TrayIcon(std::shared_ptr<detail::AppCore> core, std::string id) : core_(std::move(core)), id_(std::move(id)) {}

support::Result<void> TrayIcon::set_menu(std::optional<Menu> menu) const {
    // The core's check comes first, so its error is returned unchanged; only a missing backend
    // gets the "not found" text.
    if (auto ok = core_->check_tray(id_); !ok) return ok;
    auto backend = core_->backend();
    if (!backend) return support::fail("tray icon " + id_ + " not found");
    return backend->set_tray_menu(id_, menu);
}

support::Result<void> TrayIcon::set_tooltip(std::optional<std::string> tooltip) const {
    if (auto ok = core_->check_tray(id_); !ok) return ok;
    auto backend = core_->backend();
    if (!backend) return support::fail("tray icon " + id_ + " not found");
    return backend->set_tray_tooltip(id_, tooltip);
}

TrayBuilder::TrayBuilder(std::string id) { spec_.id = std::move(id); }

TrayBuilder& TrayBuilder::icon(Image image) {
    spec_.icon = std::move(image);
    return *this;
}

TrayBuilder& TrayBuilder::tooltip(std::string text) {
    spec_.tooltip = std::move(text);
    return *this;
}

TrayBuilder& TrayBuilder::menu(Menu menu) {
    spec_.menu = std::move(menu);
    return *this;
}

TrayBuilder& TrayBuilder::show_menu_on_left_click(bool show) {
    spec_.show_menu_on_left_click = show;
    return *this;
}

TrayBuilder& TrayBuilder::on_menu_event(MenuEventHandler handler) {
    menu_handler_ = std::move(handler);
    return *this;
}

TrayBuilder& TrayBuilder::on_tray_icon_event(TrayIconEventHandler handler) {
    icon_handler_ = std::move(handler);
    return *this;
}

support::Result<TrayIcon> TrayBuilder::build(const AppHandle& app) {
    // The id is copied first so the handle does not depend on what create_tray does with spec_.
    std::string id = spec_.id;
    if (auto created = app.core()->create_tray(spec_, menu_handler_, icon_handler_); !created) {
        return std::unexpected(created.error());
    }
    return TrayIcon(app.core(), std::move(id));
}

}  // namespace framework
