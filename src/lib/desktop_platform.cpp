#include "lib/desktop_platform.hpp"

#include "lib/log_folder.hpp"
#include "lib/unavailable_services.hpp"
#include "updater/system_update_service.hpp"

#if KV_WITH_GTK
#include "framework/gtk/gtk_backend.hpp"
#include "lib/gio_opener.hpp"
#endif

namespace kestrelvane {

PluginServices desktop_plugin_services() {
    PluginServices services;
#if KV_WITH_GTK
    services.opener = std::make_shared<GioOpener>();
#else
    services.opener = std::make_shared<UnavailableOpener>();
#endif
    services.notifier = std::make_shared<UnavailableNotifier>();
    services.autostart = std::make_shared<UnavailableAutostart>();
    services.shortcuts = std::make_shared<UnavailableGlobalShortcuts>();
    services.updates = updater::system_update_service();
    services.make_logger = shell_logger_factory();
    return services;
}

support::Result<std::shared_ptr<framework::Backend>> desktop_backend() {
#if KV_WITH_GTK
    return framework::gtk::create_backend();
#else
    return support::fail("this build has no desktop backend (configured with KV_WITH_GTK=OFF)");
#endif
}

}  // namespace kestrelvane
