/*
 * Starts spans for a provider's shared Pipeline. TracerProvider builds one Pipeline from a
 * resource, sampler, processor and id generator. Each Tracer it hands out shares that Pipeline.
 * `start_span` draws fresh ids, asks the sampler, and only for kept traces builds SpanData that
 * will reach the processor when the span ends.
 */
#include "telemetry/tracer_provider.hpp"

namespace kestrelvane::telemetry {

Tracer::Tracer(std::shared_ptr<const Pipeline> pipeline, std::string scope_name)
    : pipeline_(std::move(pipeline)), scope_name_(std::move(scope_name)) {}

Span Tracer::start_span(std::string_view name) const {
    // A default-constructed Tracer, such as one from the provider that records nothing, yields
    // spans with no context.
    if (!pipeline_) return Span{};
    SpanContext context;
    context.trace_id = pipeline_->ids->new_trace_id();
    context.span_id = pipeline_->ids->new_span_id();
    // A dropped trace still gets valid ids, but its flags stay 0 and the span does not record.
    if (!pipeline_->sampler.should_sample(context.trace_id)) return Span(std::move(context));
    context.trace_flags = kTraceFlagSampled;

    SpanData data;
    data.trace_id = context.trace_id;
    data.span_id = context.span_id;
    data.name = std::string(name);
    data.scope_name = scope_name_;
    data.kind = SpanKind::Internal;
    data.start_unix_nano = unix_nanos(std::chrono::system_clock::now());
    // Every span of this provider shares one immutable Resource instead of copying it.
    data.resource = pipeline_->resource;
    return Span(std::move(context), pipeline_, std::move(data));
}

TracerProvider::TracerProvider(Resource resource, TraceIdRatioSampler sampler,
                               std::unique_ptr<SpanProcessor> processor, std::shared_ptr<IdGenerator> ids)
    : pipeline_(std::make_shared<Pipeline>(Pipeline{std::make_shared<const Resource>(std::move(resource)), sampler,
                                                    std::move(processor), std::move(ids)})) {}

Tracer TracerProvider::get_tracer(std::string_view scope_name) const {
    return Tracer(pipeline_, std::string(scope_name));
}

support::Result<void> TracerProvider::shutdown(std::chrono::milliseconds limit) {
    // The provider that records nothing, or a pipeline without a processor, shuts down
    // successfully at once.
    if (!pipeline_ || !pipeline_->processor) return {};
    return pipeline_->processor->shutdown(limit);
}

}  // namespace kestrelvane::telemetry
