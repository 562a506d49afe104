/*
 * Builds the framework's application context from the compiled-in configuration, the asset table,
 * the default window icon, the package record, and the permission manifests with their capability
 * table. A failure of the package record or the capability table ends the process through
 * context_failed, so any context that is returned has every field filled in.
 */
#include "config/context.hpp"

#include <memory>
#include <string>
#include <utility>

#include "config/app_config.hpp"
#include "config/build_settings.hpp"
#include "config/capability_table.hpp"
#include "config/default_window_icon.hpp"
#include "config/own_permissions.hpp"
#include "config/package_record.hpp"
#include "config/platform_manifests.hpp"
#include "support/fatal.hpp"

namespace kestrelvane::config {

namespace {

[[noreturn]] void context_failed(const support::Error& error) {
    support::fatal_stop("the generated application context failed during its creation: " + error.message);
}

}  // namespace

framework::AppContext build_context(AssetTable assets) {
    AppConfig config = build_app_config();
    // The table is held through a shared pointer to const, so nothing can change it after this
    // point.
    auto owned_assets = std::make_shared<const AssetTable>(std::move(assets));
    auto icon = load_default_window_icon();

    auto package = build_package_record(PRODUCT_VERSION);
    if (!package) context_failed(package.error());

    std::vector<NamedManifest> manifests;
    // The own manifest goes first. build_authority keeps the last of any repeated name, so a
    // platform manifest with the same name would replace it.
    manifests.emplace_back(std::string(OWN_MANIFEST_NAME), own_command_manifest());
    for (auto& manifest : platform_manifests()) manifests.push_back(std::move(manifest));

    auto table = build_capability_table(APP_ORIGIN);
    if (!table) context_failed(table.error());

    framework::AppContext context;
    context.product_name = std::move(config.product_name);
    context.identifier = std::move(config.app_identifier);
    context.window_records = std::move(config.window_records);
    context.content_security_policy = std::move(config.content_security_policy);
    context.plugin_settings = std::move(config.plugin_settings);
    context.default_window_icon = std::move(icon);
    // Dereferencing package is valid here because context_failed never returns.
    context.package = to_package_info(*package);
    context.assets = std::move(owned_assets);
    context.authority = build_authority(std::move(manifests), std::move(*table));
    return context;
}

}  // namespace kestrelvane::config
