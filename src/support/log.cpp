#include "support/log.hpp"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace support::log {
namespace {

constexpr std::string_view kLogTarget = "support::log";

std::atomic<std::shared_ptr<Logger>>& slot() {
    static std::atomic<std::shared_ptr<Logger>> logger;
    return logger;
}

struct KeptRecord {
    Level level;
    std::string target;
    std::string message;
};

// Records issued before the logger exists, while keeping is on.
struct Kept {
    std::mutex mutex;
    std::atomic<bool> keeping{false};
    std::vector<KeptRecord> records;
    std::size_t dropped = 0;
};

Kept& kept() {
    static Kept state;
    return state;
}

std::string dropped_text(std::size_t dropped) {
    return std::to_string(dropped) + " earlier log records were dropped before the logger existed";
}

void write_kept_at_exit() { write_kept_records(stderr); }

}  // namespace

void install(std::shared_ptr<Logger> logger) {
    auto& state = kept();
    std::lock_guard lock(state.mutex);
    // Kept records go first, under the lock, so none is overtaken by a record
    // written to the new logger directly.
    const bool ends_keeping = logger && state.keeping;
    if (ends_keeping) {
        for (const auto& record : state.records) logger->write(Record{record.level, record.target, record.message});
        if (state.dropped > 0) logger->write(Record{Level::Warn, kLogTarget, dropped_text(state.dropped)});
        state.records.clear();
        state.dropped = 0;
    }
    slot().store(std::move(logger));
    // Only once the logger is in place: a writer that finds keeping over
    // then finds the logger too.
    if (ends_keeping) state.keeping = false;
}

void keep_until_installed() {
    auto& state = kept();
    {
        std::lock_guard lock(state.mutex);
        if (slot().load() || state.keeping) return;
        state.keeping = true;
    }
    static std::once_flag registered;
    std::call_once(registered, [] { std::atexit(write_kept_at_exit); });
}

void write_kept_records(std::FILE* out) {
    auto& state = kept();
    std::lock_guard lock(state.mutex);
    auto line = [out](std::string_view target, Level level, std::string_view message) {
        const std::string text =
            "[" + std::string(target) + "][" + std::string(level_name(level)) + "] " + std::string(message) + "\n";
        std::fwrite(text.data(), 1, text.size(), out);
    };
    for (const auto& record : state.records) line(record.target, record.level, record.message);
    if (state.dropped > 0) line(kLogTarget, Level::Warn, dropped_text(state.dropped));
    std::fflush(out);
    state.records.clear();
    state.dropped = 0;
}

void write(Level level, std::string_view target, std::string_view message) {
    if (auto logger = slot().load()) {
        logger->write(Record{level, target, message});
        return;
    }
    auto& state = kept();
    if (!state.keeping) {
        // Keeping may have ended since the look above, with the logger's install.
        if (auto logger = slot().load()) logger->write(Record{level, target, message});
        return;
    }
    std::unique_lock lock(state.mutex);
    // The logger may have been installed meanwhile; its kept records are out.
    if (auto logger = slot().load()) {
        lock.unlock();
        logger->write(Record{level, target, message});
        return;
    }
    if (!state.keeping) return;
    if (state.records.size() < kKeptLimit) {
        state.records.push_back({level, std::string(target), std::string(message)});
    } else {
        ++state.dropped;
    }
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
