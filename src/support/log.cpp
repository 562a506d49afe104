#include "support/log.hpp"

#include <atomic>

namespace support::log {
namespace {

std::atomic<std::shared_ptr<Logger>>& slot() {
    static std::atomic<std::shared_ptr<Logger>> logger;
    return logger;
}

}  // namespace

void install(std::shared_ptr<Logger> logger) { slot().store(std::move(logger)); }

void write(Level level, std::string_view target, std::string_view message) {
    if (auto logger = slot().load()) logger->write(Record{level, target, message});
}

std::string_view level_name(Level level) {
    switch (level) {
        case Level::Trace: return "TRACE";
        case Level::Debug: return "DEBUG";
        case Level::Info: return "INFO";
        case Level::Warn: return "WARN";
        case Level::Error: return "ERROR";
    }
    return "?";
}

}  // namespace support::log
