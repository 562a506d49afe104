#pragma once

// The log plug-in's writer: every record goes to standard output and to one
// size-capped file, with UTC time stamps.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

#include "support/error.hpp"
#include "support/log.hpp"

namespace support::log {

struct LogFileSettings {
    std::filesystem::path folder;  // the application's log folder; created when missing
    std::string product_name;      // the file is "<product_name>.log"
    // When the next record would pass this size the file starts over empty;
    // no older file is kept.
    std::size_t max_bytes = 40000;
};

std::filesystem::path log_file_path(const LogFileSettings& settings);

// Records below `min_level` are dropped. Fails when the folder or the file
// cannot be opened.
Result<std::shared_ptr<Logger>> make_sink_logger(const LogFileSettings& settings, Level min_level = Level::Trace);

}  // namespace support::log
