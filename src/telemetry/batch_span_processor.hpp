#pragma once

// Queues ended spans and exports them in batches from a worker thread of its
// own, so the threads that end spans never wait for the network.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "telemetry/span_exporter.hpp"
#include "telemetry/span_processor.hpp"

namespace kestrelvane::telemetry {

struct BatchSettings {
    std::size_t max_queue_size = 2048;          // spans beyond it are dropped
    std::chrono::milliseconds schedule_delay{5000};  // longest a span waits in the queue
    std::size_t max_export_batch_size = 512;
};

class BatchSpanProcessor final : public SpanProcessor {
public:
    // Starts the worker thread.
    BatchSpanProcessor(std::unique_ptr<SpanExporter> exporter, BatchSettings settings = {});
    // Exports what is still queued (when not shut down yet) and joins the worker.
    ~BatchSpanProcessor() override;

    BatchSpanProcessor(const BatchSpanProcessor&) = delete;
    BatchSpanProcessor& operator=(const BatchSpanProcessor&) = delete;

    void on_end(SpanData&& span) override;
    // Once the worker has exported the queue it is joined; a worker still
    // exporting past `limit` is noted as work left behind
    // (support/work_left_behind.hpp).
    support::Result<void> shutdown(std::chrono::milliseconds limit) override;

    // Spans refused because the queue was full or the processor shut down.
    std::uint64_t dropped_spans() const;

private:
    void run_worker();
    void export_batch(std::unique_lock<std::mutex>& lock);

    std::unique_ptr<SpanExporter> exporter_;
    const BatchSettings settings_;

    mutable std::mutex mutex_;
    std::condition_variable wake_worker_;
    std::condition_variable worker_done_;
    std::deque<SpanData> queue_;
    std::uint64_t dropped_ = 0;
    bool stopping_ = false;
    bool shutdown_called_ = false;
    bool finished_ = false;

    std::thread worker_;  // last: starts once everything above exists
};

}  // namespace kestrelvane::telemetry
