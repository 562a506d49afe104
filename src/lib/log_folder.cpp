#include "lib/log_folder.hpp"

#include <cstdlib>

#include "support/log_sinks.hpp"

namespace kestrelvane {

support::Result<std::filesystem::path> app_log_folder(std::string_view identifier) {
    std::filesystem::path data_home;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && std::filesystem::path(xdg).is_absolute()) {
        data_home = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && std::filesystem::path(home).is_absolute()) {
        data_home = std::filesystem::path(home) / ".local" / "share";
    } else {
        return support::fail("no folder for the log: neither XDG_DATA_HOME nor HOME is an absolute path");
    }
    return data_home / std::filesystem::path(identifier) / "logs";
}

framework::LoggerFactory shell_logger_factory() {
    return [](const framework::AppHandle& app) -> support::Result<std::shared_ptr<support::log::Logger>> {
        auto folder = app_log_folder(app.context().identifier);
        if (!folder) return std::unexpected(folder.error());
        return support::log::make_sink_logger({*folder, app.context().product_name, LOG_FILE_MAX_BYTES},
                                              support::log::Level::Trace);
    };
}

}  // namespace kestrelvane
