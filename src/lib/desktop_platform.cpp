#include "lib/desktop_platform.hpp"

#include <filesystem>
#include <string>
#include <system_error>

#include "config/app_config.hpp"
#include "config/build_settings.hpp"
#include "lib/log_folder.hpp"
#include "lib/unavailable_services.hpp"
#include "os/linux/libnotify_notifier.hpp"
#include "os/linux/xdg_autostart.hpp"
#include "updater/system_update_service.hpp"

#if KV_WITH_GTK
#include "framework/gtk/gtk_backend.hpp"
#include "lib/gio_opener.hpp"
#include "os/linux/gtk/keybinder_shortcuts.hpp"
#endif

namespace kestrelvane {
namespace {

// The program an autostart entry starts: this very executable.
std::filesystem::path own_program() {
    // The error_code overload is used so that a failed read does not throw; /proc/self/exe is the
    // procfs link to the running executable.
    std::error_code error;
    auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    // On failure the autostart service receives an empty path.
    return error ? std::filesystem::path() : program;
}

}  // namespace

PluginServices desktop_plugin_services() {
    // The product name is copied once and shared by the notifier and the autostart entry.
    const std::string name(config::PRODUCT_NAME);
    PluginServices services;
#if KV_WITH_GTK
    services.opener = std::make_shared<GioOpener>();
    services.shortcuts = std::make_shared<os::linux_keybinder::KeybinderShortcuts>();
#else
    services.opener = std::make_shared<UnavailableOpener>();
    services.shortcuts = std::make_shared<UnavailableGlobalShortcuts>();
#endif
    // Objects created with make_shared here are new on each call of desktop_plugin_services.
    services.notifier = std::make_shared<os::linux_notify::LibnotifyNotifier>(name);
    services.autostart = std::make_shared<os::linux_autostart::XdgAutostart>(name, own_program(),
                                                                           std::string(config::APP_IDENTIFIER));
    services.updates = updater::system_update_service();
    services.make_logger = shell_logger_factory();
    return services;
}

support::Result<std::shared_ptr<framework::Backend>> desktop_backend() {
#if KV_WITH_GTK
    return framework::gtk::create_backend(config::APP_IDENTIFIER);
#else
    // The failure text names the configuration flag, so a user can tell a build option from a
    // missing display.
    return support::fail("this build has no desktop backend (configured with KV_WITH_GTK=OFF)");
#endif
}

}  // namespace kestrelvane
