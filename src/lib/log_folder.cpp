/*
 * Finds the application's log folder and makes the logger factory for the log plug-in. Each call
 * of the factory reads the identifier and product name from the running application's context,
 * then makes a Trace-level logger over that folder.
 */
#include "lib/log_folder.hpp"

#include "os/known_folders.hpp"
#include "support/log_sinks.hpp"

namespace kestrelvane {

support::Result<std::filesystem::path> app_log_folder(std::string_view identifier) {
    auto folder = os::app_local_data_dir(identifier);
    // The known-folder error's message is kept, with a prefix saying the folder was wanted for the
    // log.
    if (!folder) return support::fail("no folder for the log: " + folder.error().message);
    return *folder / "logs";
}

framework::LoggerFactory shell_logger_factory() {
    return [](const framework::AppHandle& app) -> support::Result<std::shared_ptr<support::log::Logger>> {
        auto folder = app_log_folder(app.context().identifier);
        // A folder failure is passed on unchanged, so no logger is made over a path that could not
        // be found.
        if (!folder) return std::unexpected(folder.error());
        return support::log::make_sink_logger({*folder, app.context().product_name, LOG_FILE_MAX_BYTES},
                                              support::log::Level::Trace);
    };
}

}  // namespace kestrelvane
