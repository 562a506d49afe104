/*
 * Installs the logger made by the factory during initialisation, and at shutdown removes it only
 * if this plug-in installed it.
 */
#include "framework/log_plugin.hpp"

namespace framework {

support::Result<void> LogPlugin::initialize(const AppHandle& app, const nlohmann::json&) {
    if (!make_logger_) return support::fail("no logger");
    auto logger = make_logger_(app);
    if (!logger) return std::unexpected(logger.error());
    support::log::install(std::move(*logger));
    installed_ = true;
    return {};
}

void LogPlugin::shutdown() {
    if (installed_) support::log::install(nullptr);
    installed_ = false;
}

}  // namespace framework
