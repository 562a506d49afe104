#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace support::log {

enum class Level { Trace, Debug, Info, Warn, Error };

struct Record {
    Level level;
    std::string_view target;
    std::string_view message;
};

// Where records go once a logger is installed.
class Logger {
public:
    virtual ~Logger() = default;
    virtual void write(const Record& record) = 0;
};

// Installs the process-wide logger. Records issued while none is installed
// are discarded, unless they are being kept (below): then the logger receives
// them first. Passing nullptr uninstalls (tests).
void install(std::shared_ptr<Logger> logger);

// From now until a logger is installed, records are kept instead of
// discarded (the first kKeptLimit of them; later ones are counted). Records
// still kept when the process ends go to standard error.
inline constexpr std::size_t kKeptLimit = 512;
void keep_until_installed();

// Writes the records still kept to `out`, one line each, and forgets them.
void write_kept_records(std::FILE* out);

void write(Level level, std::string_view target, std::string_view message);

inline void trace(std::string_view target, std::string_view message) { write(Level::Trace, target, message); }
inline void debug(std::string_view target, std::string_view message) { write(Level::Debug, target, message); }
inline void info(std::string_view target, std::string_view message) { write(Level::Info, target, message); }
inline void warn(std::string_view target, std::string_view message) { write(Level::Warn, target, message); }
inline void error(std::string_view target, std::string_view message) { write(Level::Error, target, message); }

std::string_view level_name(Level level);

}  // namespace support::log
