#pragma once

// The tracer provider hands out named tracers; its tracers start spans that
// share the provider's resource, sampler and span processor.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "support/error.hpp"
#include "telemetry/ids.hpp"
#include "telemetry/resource.hpp"
#include "telemetry/sampler.hpp"
#include "telemetry/span.hpp"
#include "telemetry/span_processor.hpp"

namespace kestrelvane::telemetry {

// What every span of one provider goes through.
struct Pipeline {
    std::shared_ptr<const Resource> resource;
    TraceIdRatioSampler sampler;
    std::unique_ptr<SpanProcessor> processor;
    std::shared_ptr<IdGenerator> ids;
};

class Tracer {
public:
    Tracer() = default;  // records nothing
    Tracer(std::shared_ptr<const Pipeline> pipeline, std::string scope_name);

    // A root span of a new trace, kind internal, started now.
    Span start_span(std::string_view name) const;

    const std::string& scope_name() const { return scope_name_; }

private:
    std::shared_ptr<const Pipeline> pipeline_;
    std::string scope_name_;
};

class TracerProvider {
public:
    // The provider that records nothing.
    TracerProvider() = default;
    TracerProvider(Resource resource, TraceIdRatioSampler sampler, std::unique_ptr<SpanProcessor> processor,
                   std::shared_ptr<IdGenerator> ids = make_random_id_generator());

    Tracer get_tracer(std::string_view scope_name) const;

    bool is_recording() const { return pipeline_ != nullptr; }
    const Resource* resource() const { return pipeline_ ? pipeline_->resource.get() : nullptr; }

    // Flushes and stops the span processor, waiting at most `limit`. Spans
    // ended afterwards are dropped. A second call answers an error.
    support::Result<void> shutdown(std::chrono::milliseconds limit);

private:
    std::shared_ptr<Pipeline> pipeline_;
};

}  // namespace kestrelvane::telemetry
