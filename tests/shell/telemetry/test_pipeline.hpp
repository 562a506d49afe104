/*
 * Shared state objects are held by shared_ptr so a test keeps reading them after the pipeline has
 * taken ownership of the processor or exporter. CapturingProcessor appends each ended span to
 * CapturedSpans, and tests read a copy through snapshot. RecordingExporter lets a test hold
 * exports, wait until one is parked inside export_spans, release it and then wait for a number of
 * batches.
 */
#pragma once

// Test doubles for the tracing pipeline: a processor that keeps what it is
// given, an exporter that records batches (and can be held up), and
// deterministic identifiers.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

#include "telemetry/ids.hpp"
#include "telemetry/span_exporter.hpp"
#include "telemetry/span_processor.hpp"

namespace telemetry_test {

using namespace kestrelvane::telemetry;

// Sink shared between a CapturingProcessor and the test; every member is guarded by mutex.
struct CapturedSpans {
    std::mutex mutex;
    std::vector<SpanData> spans;
    int shutdowns = 0;

    // Copies under the lock so the caller can inspect spans while other threads keep appending.
    std::vector<SpanData> snapshot() {
        std::lock_guard lock(mutex);
        return spans;
    }
};

class CapturingProcessor final : public SpanProcessor {
public:
    explicit CapturingProcessor(std::shared_ptr<CapturedSpans> sink) : sink_(std::move(sink)) {}
    // Takes the span by rvalue and moves it into the list, so each ended span is stored once.
    void on_end(SpanData&& span) override {
        std::lock_guard lock(sink_->mutex);
        sink_->spans.push_back(std::move(span));
    }
    // Counts shutdown calls and always reports success; the timeout is ignored.
    support::Result<void> shutdown(std::chrono::milliseconds) override {
        std::lock_guard lock(sink_->mutex);
        ++sink_->shutdowns;
        return {};
    }

private:
    std::shared_ptr<CapturedSpans> sink_;
};

// Records every batch; while `hold()` is in force, exports block until
// `release()`.
class RecordingExporter final : public SpanExporter {
public:
    // All state for one exporter, shared with the test; changed is notified when waiting, batches
    // or a release changes it.
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::vector<SpanData>> batches;
        bool held = false;
        // Number of export_spans calls currently blocked waiting for release.
        int waiting = 0;

        std::size_t span_count() {
            std::lock_guard lock(mutex);
            std::size_t n = 0;
            for (const auto& b : batches) n += b.size();
            return n;
        }
        // No notify is needed here: nothing waits for held to become true.
        void hold() {
            std::lock_guard lock(mutex);
            held = true;
        }
        void release() {
            {
                std::lock_guard lock(mutex);
                held = false;
            }
            // Notifying after the lock is released wakes blocked exports without them immediately
            // contending for the mutex.
            changed.notify_all();
        }
        // Returns false if fewer than count batches arrived within limit; the predicate form
        // guards against spurious wakeups.
        bool wait_for_batches(std::size_t count, std::chrono::milliseconds limit) {
            std::unique_lock lock(mutex);
            return changed.wait_for(lock, limit, [&] { return batches.size() >= count; });
        }
        // Lets a test know an export has entered export_spans and is parked before it calls
        // release.
        bool wait_until_export_blocked(std::chrono::milliseconds limit) {
            std::unique_lock lock(mutex);
            return changed.wait_for(lock, limit, [&] { return waiting > 0; });
        }
    };

    explicit RecordingExporter(std::shared_ptr<State> state) : state_(std::move(state)) {}

    support::Result<void> export_spans(std::span<const SpanData> spans) override {
        std::unique_lock lock(state_->mutex);
        // waiting rises and is announced before the wait so wait_until_export_blocked can see this
        // call.
        ++state_->waiting;
        state_->changed.notify_all();
        // wait releases the mutex while blocked, so hold, release and the other waits can still
        // run.
        state_->changed.wait(lock, [&] { return !state_->held; });
        --state_->waiting;
        // Copies the spans, since a std::span only views storage owned by the caller.
        state_->batches.emplace_back(spans.begin(), spans.end());
        state_->changed.notify_all();
        return {};
    }

private:
    std::shared_ptr<State> state_;
};

// The same identifiers in every run.
class SeededIdGenerator final : public IdGenerator {
public:
    // The same seed yields the same sequence of ids.
    explicit SeededIdGenerator(std::uint64_t seed) : engine_(seed) {}
    TraceId new_trace_id() override { return fill<16>(); }
    SpanId new_span_id() override { return fill<8>(); }

private:
    // Fills each byte from one engine draw, keeping its low eight bits, and redraws the whole id
    // until is_valid accepts it.
    template <std::size_t N>
    Id<N> fill() {
        // One engine serves both id kinds and any calling thread, so each draw is serialized.
        std::lock_guard lock(mutex_);
        Id<N> id;
        do {
            for (auto& b : id.bytes) b = static_cast<std::uint8_t>(engine_());
        } while (!id.is_valid());
        return id;
    }
    std::mutex mutex_;
    std::mt19937_64 engine_;
};

// A minimal span with a chosen name; the first byte of each id is set so neither id is all zeros.
inline SpanData span_named(std::string name) {
    SpanData span;
    span.name = std::move(name);
    span.trace_id.bytes[0] = 1;
    span.span_id.bytes[0] = 1;
    return span;
}

}  // namespace telemetry_test
