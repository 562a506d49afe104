#pragma once

// Where the log plug-in writes: the application's log folder.

#include <filesystem>
#include <string_view>

#include "framework/log_plugin.hpp"
#include "support/error.hpp"

namespace kestrelvane {

inline constexpr std::size_t LOG_FILE_MAX_BYTES = 40000;

// "logs" in the application's local data folder: under the local
// application-data known folder on Windows, "$XDG_DATA_HOME/<identifier>/logs"
// on Linux (with ~/.local/share when the variable is unset or not absolute).
support::Result<std::filesystem::path> app_log_folder(std::string_view identifier);

// Every level, to standard output and to "<product>.log" in the log folder,
// at most LOG_FILE_MAX_BYTES, only the newest file kept, UTC time stamps.
framework::LoggerFactory shell_logger_factory();

}  // namespace kestrelvane
