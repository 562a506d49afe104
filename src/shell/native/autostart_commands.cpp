/*
 * Looks up the autostart plug-in on each call and forwards to it, failing with one fixed text when
 * the app has none.
 */
#include "shell/native/autostart_commands.hpp"

#include "framework/service_plugins.hpp"

namespace kestrelvane::shell::native {
namespace {

constexpr const char* kNotRegistered = "the autostart plug-in is not registered";

}  // namespace

support::Result<bool> autostart_get(const framework::AppHandle& app) {
    auto plugin = app.plugin<framework::AutostartPlugin>();
    if (!plugin) return support::fail(kNotRegistered);
    return plugin->is_enabled();
}

support::Result<void> autostart_set(const framework::AppHandle& app, bool enabled) {
    auto plugin = app.plugin<framework::AutostartPlugin>();
    if (!plugin) return support::fail(kNotRegistered);
    // The plug-in's own result, success or error, is passed back unchanged.
    return enabled ? plugin->enable() : plugin->disable();
}

}  // namespace kestrelvane::shell::native
