/*
 * Registers the shell's plug-ins on the builder in one fixed chain. Each plug-in gets the service
 * it needs, moved out of the PluginServices value; the dialog and deep-link plug-ins take none.
 */
#include "lib/plugins.hpp"

#include "framework/deep_link_plugin.hpp"
#include "framework/dialog_plugin.hpp"
#include "framework/global_shortcut_plugin.hpp"
#include "framework/service_plugins.hpp"
#include "shell/window/deep_links.hpp"

namespace kestrelvane {

void register_plugins(framework::Builder& builder, PluginServices services) {
    // `services` is taken by value so each member can be moved into its plug-in; after this chain
    // its members are moved-from and must not be used. Single-instance is paired with
    // on_second_instance and the end_process hook.
    builder.plugin(std::make_shared<framework::SingleInstancePlugin>(shell::window::on_second_instance,
                                                                     std::move(services.end_process)))
        .plugin(std::make_shared<framework::UpdaterPlugin>(std::move(services.updates)))
        .plugin(std::make_shared<framework::OpenerPlugin>(std::move(services.opener)))
        .plugin(std::make_shared<framework::DialogPlugin>())
        .plugin(std::make_shared<framework::LogPlugin>(std::move(services.make_logger)))
        .plugin(std::make_shared<framework::DeepLinkPlugin>())
        .plugin(std::make_shared<framework::GlobalShortcutPlugin>(std::move(services.shortcuts)))
        .plugin(std::make_shared<framework::NotificationPlugin>(std::move(services.notifier)))
        .plugin(std::make_shared<framework::AutostartPlugin>(std::move(services.autostart)));
}

}  // namespace kestrelvane
