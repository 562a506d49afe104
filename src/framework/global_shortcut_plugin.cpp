/*
 * Binds shortcut texts to handlers through the shared system shortcut service. Each text is parsed
 * with os::parse_accelerator, and each press the service reports is posted to the app's event
 * loop, where the handler runs with an app handle made from the core. Registering needs the app
 * handle stored by initialize; unregistering and querying need only the service.
 */
#include "framework/global_shortcut_plugin.hpp"

#include <utility>

namespace framework {

GlobalShortcutPlugin::GlobalShortcutPlugin(std::shared_ptr<os::GlobalShortcuts> shortcuts)
    : shortcuts_(std::move(shortcuts)) {}

support::Result<void> GlobalShortcutPlugin::initialize(const AppHandle& app, const nlohmann::json&) {
    std::lock_guard lock(mutex_);
    app_ = app;
    return {};
}

void GlobalShortcutPlugin::shutdown() {
    std::lock_guard lock(mutex_);
    app_.reset();
}

support::Result<void> GlobalShortcutPlugin::register_shortcut(std::string_view shortcut, ShortcutHandler handler) {
    auto accelerator = os::parse_accelerator(shortcut);
    if (!accelerator) return support::fail("invalid shortcut: " + std::string(shortcut));
    std::optional<AppHandle> app;
    {
        std::lock_guard lock(mutex_);
        app = app_;
    }
    if (!app) return support::fail("the global-shortcut plug-in is not initialised");
    // The handler is kept in one shared copy that the service's callback and each posted task
    // point to.
    auto shared = std::make_shared<ShortcutHandler>(std::move(handler));
    // The handle is weak so that a registration does not keep the app alive.
    std::weak_ptr<detail::AppCore> weak = app->core();
    return shortcuts_->register_shortcut(*accelerator, [weak, shared](const os::Accelerator& key, os::ShortcutState state) {
        auto core = weak.lock();
        // A press that arrives after the app core is gone is dropped.
        if (!core) return;
        AppHandle app(core);
        app.post([app, shared, key, state] { (*shared)(app, key, state); });
    });
}

support::Result<void> GlobalShortcutPlugin::unregister_shortcut(std::string_view shortcut) {
    auto accelerator = os::parse_accelerator(shortcut);
    if (!accelerator) return support::fail("invalid shortcut: " + std::string(shortcut));
    return shortcuts_->unregister_shortcut(*accelerator);
}

bool GlobalShortcutPlugin::is_registered(std::string_view shortcut) const {
    auto accelerator = os::parse_accelerator(shortcut);
    // Text that does not parse gives false rather than an error.
    return accelerator && shortcuts_->is_registered(*accelerator);
}

}  // namespace framework
