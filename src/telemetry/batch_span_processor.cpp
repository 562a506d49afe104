#include "telemetry/batch_span_processor.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "support/work_left_behind.hpp"

namespace kestrelvane::telemetry {

BatchSpanProcessor::BatchSpanProcessor(std::unique_ptr<SpanExporter> exporter, BatchSettings settings)
    : exporter_(std::move(exporter)), settings_(settings), worker_([this] { run_worker(); }) {}

BatchSpanProcessor::~BatchSpanProcessor() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_worker_.notify_one();
    if (worker_.joinable()) worker_.join();
}

void BatchSpanProcessor::on_end(SpanData&& span) {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || queue_.size() >= settings_.max_queue_size) {
            ++dropped_;
            return;
        }
        queue_.push_back(std::move(span));
        wake = queue_.size() == settings_.max_export_batch_size;
    }
    if (wake) wake_worker_.notify_one();
}

support::Result<void> BatchSpanProcessor::shutdown(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::unique_lock lock(mutex_);
    if (shutdown_called_) return support::fail("the batch span processor is already shut down");
    shutdown_called_ = true;
    stopping_ = true;
    wake_worker_.notify_one();
    if (!worker_done_.wait_until(lock, deadline, [this] { return finished_; })) {
        // The worker is still inside the exporter (HTTP, TLS).
        support::note_work_left_behind();
        return support::fail(fmt::format("the batch span processor did not finish within {} ms", limit.count()));
    }
    lock.unlock();
    // Out of its loop, the worker has only its clean-up at exit left, in the
    // libraries the exporter used; it has ended once joined.
    worker_.join();
    return {};
}

std::uint64_t BatchSpanProcessor::dropped_spans() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

void BatchSpanProcessor::run_worker() {
    std::unique_lock lock(mutex_);
    auto deadline = std::chrono::steady_clock::now() + settings_.schedule_delay;
    while (!stopping_) {
        const bool batch_ready = wake_worker_.wait_until(lock, deadline, [this] {
            return stopping_ || queue_.size() >= settings_.max_export_batch_size;
        });
        if (stopping_) break;
        if (batch_ready || !queue_.empty()) export_batch(lock);
        if (!batch_ready) deadline = std::chrono::steady_clock::now() + settings_.schedule_delay;
    }
    while (!queue_.empty()) export_batch(lock);
    finished_ = true;
    worker_done_.notify_all();
}

// Takes up to one batch off the queue and exports it with the lock released.
void BatchSpanProcessor::export_batch(std::unique_lock<std::mutex>& lock) {
    const auto count = std::min(queue_.size(), settings_.max_export_batch_size);
    std::vector<SpanData> batch(std::make_move_iterator(queue_.begin()),
                                std::make_move_iterator(queue_.begin() + static_cast<std::ptrdiff_t>(count)));
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(count));
    lock.unlock();
    // Export failures stay here: the spans of a failed batch are not retried.
    (void)exporter_->export_spans(batch);
    batch.clear();
    lock.lock();
}

}  // namespace kestrelvane::telemetry
