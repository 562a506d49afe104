/*
 * Keeps log records in memory for tests. ScopedCapture creates a CapturingLogger and installs it
 * through support::log::install. It installs nullptr on destruction. Records written in between
 * can be read back as copies through records().
 */
#pragma once

// Installs a logger that keeps every record, and uninstalls it on scope exit.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/log.hpp"

namespace kv_win32_test {

struct LoggedRecord {
    support::log::Level level;
    std::string target;
    std::string message;
};

class CapturingLogger final : public support::log::Logger {
public:
    void write(const support::log::Record& record) override {
        // write can be called from several threads, so the mutex guards the vector against a push
        // and a copy at the same time.
        std::lock_guard lock(mutex_);
        // target and message are copied into owned strings, so the stored record outlives the
        // caller's Record.
        records_.push_back({record.level, std::string(record.target), std::string(record.message)});
    }
    // Returns a copy taken under the lock, so the caller can inspect it while other threads keep
    // logging.
    std::vector<LoggedRecord> records() {
        std::lock_guard lock(mutex_);
        return records_;
    }

private:
    std::mutex mutex_;
    std::vector<LoggedRecord> records_;
};

class ScopedCapture {
public:
    ScopedCapture() : logger_(std::make_shared<CapturingLogger>()) { support::log::install(logger_); }
    ~ScopedCapture() { support::log::install(nullptr); }
    ScopedCapture(const ScopedCapture&) = delete;
    ScopedCapture& operator=(const ScopedCapture&) = delete;

    std::vector<LoggedRecord> records() { return logger_->records(); }

private:
    std::shared_ptr<CapturingLogger> logger_;
};

}  // namespace kv_win32_test
