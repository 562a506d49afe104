#pragma once

// A span while it is being recorded. Spans that the sampler did not keep, or
// that come from the provider that records nothing, ignore attributes and end
// without reaching any processor.

#include <chrono>
#include <memory>
#include <optional>
#include <string_view>

#include "telemetry/span_data.hpp"

namespace kestrelvane::telemetry {

struct Pipeline;

class Span {
public:
    Span() = default;  // records nothing
    // Not recorded, but carries its context (a span the sampler dropped).
    explicit Span(SpanContext context) : context_(std::move(context)) {}
    Span(SpanContext context, std::shared_ptr<const Pipeline> pipeline, SpanData data);
    Span(Span&& other) noexcept;
    Span& operator=(Span&& other) noexcept;
    Span(const Span&) = delete;
    Span& operator=(const Span&) = delete;
    // Ends the span now when it has not been ended.
    ~Span();

    bool is_recording() const { return data_.has_value(); }
    const SpanContext& context() const { return context_; }

    void set_attribute(std::string_view key, std::string_view value);
    void set_attribute(std::string_view key, const char* value) { set_attribute(key, std::string_view(value)); }
    void set_attribute(std::string_view key, bool value);

    // Only the first end counts. An end time before the start is taken as the start.
    void end();
    void end(std::chrono::system_clock::time_point end_time);

private:
    SpanContext context_;
    std::shared_ptr<const Pipeline> pipeline_;
    std::optional<SpanData> data_;
};

std::uint64_t unix_nanos(std::chrono::system_clock::time_point time);

}  // namespace kestrelvane::telemetry
