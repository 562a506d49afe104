/*
 * Builds the process logger that writes each record both to standard output and to a size-capped
 * file. make_sink_logger creates the folder and both sinks, gives each a UTC formatter whose
 * custom '*' flag prints the facade's level names, and wraps them in SinkLogger. SinkLogger drops
 * records below its minimum level, turns the rest into spdlog messages, and writes and flushes
 * each sink in turn.
 */
#include "support/log_sinks.hpp"

#include <array>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <spdlog/details/log_msg.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

namespace support::log {
namespace {

// '*' is the custom level flag added below; the literal Z matches the UTC time the formatter is
// built with.
constexpr auto kPattern = "[%Y-%m-%dT%H:%M:%S.%eZ][%n][%*] %v";

spdlog::level::level_enum to_spdlog(Level level) {
    switch (level) {
        case Level::Trace: return spdlog::level::trace;
        case Level::Debug: return spdlog::level::debug;
        case Level::Info: return spdlog::level::info;
        case Level::Warn: return spdlog::level::warn;
        case Level::Error: return spdlog::level::err;
    }
    // Reached only for a value outside the enumerators.
    return spdlog::level::err;
}

Level from_spdlog(spdlog::level::level_enum level) {
    switch (level) {
        case spdlog::level::trace: return Level::Trace;
        case spdlog::level::debug: return Level::Debug;
        case spdlog::level::info: return Level::Info;
        case spdlog::level::warn: return Level::Warn;
        // spdlog's critical and off levels, which the facade lacks, are shown as ERROR.
        default: return Level::Error;
    }
}

// Writes the facade's own level names instead of spdlog's.
class LevelNameFlag final : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
        const auto name = level_name(from_spdlog(msg.level));
        dest.append(name.data(), name.data() + name.size());
    }
    std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<LevelNameFlag>(); }
};

std::unique_ptr<spdlog::formatter> make_formatter() {
    auto formatter = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::utc);
    // The flag is added before the pattern is set so that '*' is known when the pattern is parsed.
    formatter->add_flag<LevelNameFlag>('*').set_pattern(kPattern);
    return formatter;
}

class SinkLogger final : public Logger {
public:
    SinkLogger(std::vector<spdlog::sink_ptr> sinks, Level min_level)
        : sinks_(std::move(sinks)), min_level_(min_level) {}

    void write(const Record& record) override {
        // Levels compare in declaration order, so with Info as the minimum, Trace and Debug
        // records are dropped.
        if (record.level < min_level_) return;
        const spdlog::details::log_msg msg(spdlog::source_loc{}, record.target, to_spdlog(record.level),
                                           record.message);
        for (auto& sink : sinks_) {
            // A full disk or a closed stdout must not take the program down.
            try {
                sink->log(msg);
                // Flushing after each record leaves nothing waiting in a buffer between records.
                sink->flush();
            } catch (const std::exception&) {
            }
        }
    }

private:
    std::vector<spdlog::sink_ptr> sinks_;
    Level min_level_;
};

}  // namespace

std::filesystem::path log_file_path(const LogFileSettings& settings) {
    // Folder "logs" and product "app" give logs/app.log.
    return settings.folder / (settings.product_name + ".log");
}

Result<std::shared_ptr<Logger>> make_sink_logger(const LogFileSettings& settings, Level min_level) {
    if (settings.product_name.empty()) return fail("log file needs a product name");
    std::error_code ec;
    // The error_code overload reports failure instead of throwing; a folder that already exists is
    // not an error.
    std::filesystem::create_directories(settings.folder, ec);
    if (ec) return fail(fmt::format("cannot create log folder {}: {}", settings.folder.string(), ec.message()));
    try {
        // No rotated copies: on overflow the file is truncated and starts over.
        auto file = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(log_file_path(settings).string(),
                                                                           settings.max_bytes, 0);
        auto out = std::make_shared<spdlog::sinks::stdout_sink_mt>();
        std::vector<spdlog::sink_ptr> sinks{out, file};
        for (auto& sink : sinks) {
            sink->set_formatter(make_formatter());
            // Both sinks pass every level, leaving SinkLogger's minimum as the only filter.
            sink->set_level(spdlog::level::trace);
        }
        return std::make_shared<SinkLogger>(std::move(sinks), min_level);
    } catch (const std::exception& e) {
        return fail(fmt::format("cannot open log file: {}", e.what()));
    }
}

}  // namespace support::log
