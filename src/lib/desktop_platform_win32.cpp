// What the desktop program runs on under Windows: the system services of its
// plug-ins. There is no webview backend for Windows in this code base.

#include "config/app_config.hpp"
#include "lib/desktop_platform.hpp"
#include "lib/log_folder.hpp"
#include "lib/unavailable_services.hpp"
#include "os/win32/process_start.hpp"
#include "os/win32/run_key_autostart.hpp"
#include "os/win32/shell_opener.hpp"
#include "updater/system_update_service.hpp"

namespace kestrelvane {

PluginServices desktop_plugin_services() {
    PluginServices services;
    services.opener = std::make_shared<os::win32::ShellOpener>();
    services.shortcuts = std::make_shared<UnavailableGlobalShortcuts>();
    services.notifier = std::make_shared<UnavailableNotifier>();
    // The program an entry starts: this very executable.
    services.autostart = std::make_shared<os::win32::RunKeyAutostart>(
        std::string(config::PRODUCT_NAME), os::win32::own_program_path().value_or(std::filesystem::path()));
    services.updates = updater::system_update_service();
    services.make_logger = shell_logger_factory();
    return services;
}

support::Result<std::shared_ptr<framework::Backend>> desktop_backend() {
    return support::fail("this build has no desktop backend: no webview backend is built for Windows");
}

}  // namespace kestrelvane
