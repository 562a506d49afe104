// Cost to the calling thread of one span with five attributes, while batches
// are encoded for export on the batch processor's worker thread.

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "telemetry/batch_span_processor.hpp"
#include "telemetry/otlp_encoding.hpp"
#include "telemetry/tracer_provider.hpp"

namespace {

using namespace kestrelvane::telemetry;

// Does the exporter's CPU work (the protobuf body) and drops the result, so
// the network plays no part in the figure.
class EncodingExporter final : public SpanExporter {
public:
    explicit EncodingExporter(std::atomic<std::uint64_t>& exported) : exported_(exported) {}
    support::Result<void> export_spans(std::span<const SpanData> spans) override {
        benchmark::DoNotOptimize(encode_export_request(spans));
        exported_ += spans.size();
        return {};
    }

private:
    std::atomic<std::uint64_t>& exported_;
};

void record_one(const Tracer& tracer) {
    Span span = tracer.start_span("desktop.update");
    span.set_attribute("update.stage", "install");
    span.set_attribute("update.result", "ok");
    span.set_attribute("update.required", true);
    span.set_attribute("update.from_version", "24.0.2");
    span.set_attribute("update.to_version", "24.1.0");
    span.end();
}

// pace: every `pace` spans the clock stops until the worker has exported all
// of them, so no span is lost to a full queue; 0 never waits.
void span_with_five_attributes(benchmark::State& state, double ratio, std::uint64_t pace) {
    std::atomic<std::uint64_t> exported{0};
    auto processor = std::make_unique<BatchSpanProcessor>(std::make_unique<EncodingExporter>(exported));
    BatchSpanProcessor* batch = processor.get();
    Resource resource;
    resource.attributes.set("service.name", std::string("kestrelvane-desktop"));
    TracerProvider provider(std::move(resource), TraceIdRatioSampler(ratio), std::move(processor));
    const Tracer tracer = provider.get_tracer("kestrelvane-desktop");

    std::uint64_t recorded = 0;
    for (auto _ : state) {
        record_one(tracer);
        if (pace != 0 && ++recorded % pace == 0) {
            state.PauseTiming();
            while (exported.load() < recorded) std::this_thread::yield();
            state.ResumeTiming();
        }
    }

    const auto dropped = batch->dropped_spans();
    (void)provider.shutdown(std::chrono::seconds(30));
    state.counters["exported"] = static_cast<double>(exported.load());
    state.counters["dropped_queue_full"] = static_cast<double>(dropped);
}

// Every span queued and exported: the batch size is 512, so 1024 spans leave
// nothing behind in the queue.
void BM_SpanFiveAttributes_Exported(benchmark::State& state) { span_with_five_attributes(state, 1.0, 1024); }
// As fast as the caller can go: the queue fills and the surplus is dropped.
void BM_SpanFiveAttributes_QueueSaturated(benchmark::State& state) { span_with_five_attributes(state, 1.0, 0); }
// The sampler drops the span: only ids and the decision remain.
void BM_SpanFiveAttributes_SampledOut(benchmark::State& state) { span_with_five_attributes(state, 0.0, 0); }

BENCHMARK(BM_SpanFiveAttributes_Exported)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_SpanFiveAttributes_QueueSaturated)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_SpanFiveAttributes_SampledOut)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
