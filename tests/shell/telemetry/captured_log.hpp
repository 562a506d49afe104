/*
 * Replaces the process-wide logger with an in-memory Sink while a CapturedLog is alive, and
 * removes it again on destruction, so a test sees only the records written during its lifetime.
 * Writes and lines() both take the Sink's mutex, so records from any thread can be read back as a
 * snapshot copy.
 */
#pragma once

// Installs a logger that keeps every record for the lifetime of the object.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/log.hpp"

namespace telemetry_test {

struct LogLine {
    support::log::Level level;
    std::string target;
    std::string message;

    friend bool operator==(const LogLine&, const LogLine&) = default;
};

class CapturedLog {
public:
    CapturedLog() : logger_(std::make_shared<Sink>()) { support::log::install(logger_); }
    ~CapturedLog() { support::log::install(nullptr); }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    std::vector<LogLine> lines() const {
        std::lock_guard lock(logger_->mutex);
        return logger_->lines;
    }

private:
    struct Sink final : support::log::Logger {
        std::mutex mutex;
        std::vector<LogLine> lines;
        void write(const support::log::Record& record) override {
            std::lock_guard lock(mutex);
            lines.push_back({record.level, std::string(record.target), std::string(record.message)});
        }
    };
    std::shared_ptr<Sink> logger_;
};

}  // namespace telemetry_test
