/*
 * Manages a recording span's lifetime and hands its data to the pipeline's processor once. A span
 * records only while `data_` holds a value. Moves transfer that value and empty the source. `end`
 * or the destructor moves the data out, clears `data_`, and passes the data to `on_end`, so later
 * ends do nothing.
 */
#include "telemetry/span.hpp"

#include <algorithm>

#include "telemetry/tracer_provider.hpp"

namespace kestrelvane::telemetry {

std::uint64_t unix_nanos(std::chrono::system_clock::time_point time) {
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
    // Times before the epoch are clamped to 0, since the field is unsigned.
    return nanos < 0 ? 0 : static_cast<std::uint64_t>(nanos);
}

Span::Span(SpanContext context, std::shared_ptr<const Pipeline> pipeline, SpanData data)
    : context_(std::move(context)), pipeline_(std::move(pipeline)), data_(std::move(data)) {}

Span::Span(Span&& other) noexcept
    : context_(std::move(other.context_)), pipeline_(std::move(other.pipeline_)), data_(std::move(other.data_)) {
    // A moved-from optional still holds a value, so resetting it stops the source from ending an
    // emptied span in its destructor.
    other.data_.reset();
}

Span& Span::operator=(Span&& other) noexcept {
    if (this != &other) {
        // The span being overwritten is ended first, so its data still reaches the processor.
        end();
        context_ = std::move(other.context_);
        pipeline_ = std::move(other.pipeline_);
        data_ = std::move(other.data_);
        other.data_.reset();
    }
    return *this;
}

Span::~Span() { end(); }

void Span::set_attribute(std::string_view key, std::string_view value) {
    if (data_) data_->attributes.set(key, std::string(value));
}

void Span::set_attribute(std::string_view key, bool value) {
    if (data_) data_->attributes.set(key, value);
}

void Span::end() {
    if (data_) end(std::chrono::system_clock::now());
}

void Span::end(std::chrono::system_clock::time_point end_time) {
    if (!data_) return;
    // An end before the start is raised to the start, so the duration is never negative.
    data_->end_unix_nano = std::max(unix_nanos(end_time), data_->start_unix_nano);
    SpanData ended = std::move(*data_);
    // `data_` is cleared before `on_end` runs, so a repeated or nested `end` finds nothing to
    // send.
    data_.reset();
    if (pipeline_ && pipeline_->processor) pipeline_->processor->on_end(std::move(ended));
}

}  // namespace kestrelvane::telemetry
