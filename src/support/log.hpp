#pragma once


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

// Installs the process-wide logger. Records issued before any logger is
// installed are discarded. Passing nullptr uninstalls (tests).
void install(std::shared_ptr<Logger> logger);

void write(Level level, std::string_view target, std::string_view message);

inline void trace(std::string_view target, std::string_view message) { write(Level::Trace, target, message); }
inline void debug(std::string_view target, std::string_view message) { write(Level::Debug, target, message); }
inline void info(std::string_view target, std::string_view message) { write(Level::Info, target, message); }
inline void warn(std::string_view target, std::string_view message) { write(Level::Warn, target, message); }
inline void error(std::string_view target, std::string_view message) { write(Level::Error, target, message); }

std::string_view level_name(Level level);

}  // namespace support::log
