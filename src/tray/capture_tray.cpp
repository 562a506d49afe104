/*
 * Installs the capture tray only when the environment switch reads exactly "1". It builds the menu
 * first and then fetches the default window icon; only after both succeed is the tray builder run,
 * so a failure in either returns before the builder is created. The environment is read through a
 * function that callers can supply, and the process version uses getenv. Once the tray is built, a
 * recent-meetings request is emitted and its result is discarded.
 */
#include "tray/capture_tray.hpp"

#include <cstdlib>

#include "framework/tray.hpp"
#include "support/log.hpp"
#include "tray/tray_actions.hpp"
#include "tray/tray_menu.hpp"

namespace kestrelvane::tray {

std::optional<std::string> process_environment(std::string_view name) {
    // The name is copied into a std::string because getenv needs a null-terminated string, and a
    // string_view need not end in one.
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

bool capture_tray_enabled(const EnvironmentLookup& environment) {
    auto value = environment(CAPTURE_TRAY_SWITCH);
    // An unset variable and any other value, such as "true" or " 1", both leave the tray off.
    return value && *value == "1";
}

support::Result<void> install_capture_tray(const framework::AppHandle& app) {
    return install_capture_tray_with(app, process_environment);
}

support::Result<void> install_capture_tray_with(const framework::AppHandle& app, const EnvironmentLookup& environment) {
    if (!capture_tray_enabled(environment)) {
        support::log::info(LOG_TARGET, "tray: KV_CAPTURE_V2_ENABLED not set \u2014 skipping tray install");
        return {};
    }
    auto menu = build_tray_menu(app);
    if (!menu) return std::unexpected(menu.error());
    const auto& icon = app.context().default_window_icon;
    if (!icon) return support::fail("tray: default_window_icon not available");

    framework::TrayBuilder builder{std::string(TRAY_ID)};
    builder.icon(*icon)
        .tooltip(std::string(TRAY_TOOLTIP))
        .menu(std::move(*menu))
        .show_menu_on_left_click(false)
        .on_menu_event(on_tray_menu_event)
        .on_tray_icon_event([app](const framework::TrayIconEvent& event) { toggle_on_tray_click(app, event); });
    // A failed build returns the framework's error, so the recent-meetings request below is sent
    // only once the tray exists.
    if (auto built = builder.build(app); !built) return std::unexpected(built.error());

    (void)app.emit(CAPTURE_RECENT_REQUEST_EVENT, nullptr);
    return {};
}

}  // namespace kestrelvane::tray
