#pragma once

// The nine framework plug-ins of the shell, in registration order, and the
// system services they hand on.

#include <memory>

#include "framework/app.hpp"
#include "framework/log_plugin.hpp"
#include "framework/single_instance_plugin.hpp"
#include "framework/updater_plugin.hpp"
#include "os/autostart.hpp"
#include "os/global_shortcut.hpp"
#include "os/notification.hpp"
#include "os/opener.hpp"

namespace kestrelvane {

struct PluginServices {
    std::shared_ptr<os::Opener> opener;
    std::shared_ptr<os::Notifier> notifier;
    std::shared_ptr<os::Autostart> autostart;
    std::shared_ptr<os::GlobalShortcuts> shortcuts;
    std::shared_ptr<framework::UpdateService> updates;
    framework::LoggerFactory make_logger;
    // How a second start ends after handing over; the plug-in's default when empty.
    framework::SingleInstancePlugin::EndProcess end_process;
};

// single-instance (with on_second_instance), updater, opener, dialog, log,
// deep-link, global-shortcut, notification, autostart.
void register_plugins(framework::Builder& builder, PluginServices services);

}  // namespace kestrelvane
