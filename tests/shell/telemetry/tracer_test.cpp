/*
 * Tests tracers handed out by TracerProvider: what an ended span records, how end, destruction and
 * moves behave, and what the non-recording paths do. The fixture wires a provider with a fixed
 * resource, a sampler that keeps every trace, a CapturingProcessor and seeded ids, so each span
 * that ends lands in captured in end order. Tests outside the fixture cover the default provider
 * that records nothing, a sampler that drops every trace, the process-wide provider accessor and
 * the random id generator.
 */
#include "telemetry/tracer_provider.hpp"

#include <gtest/gtest.h>

#include "shell/telemetry/test_pipeline.hpp"
#include "telemetry/global.hpp"

namespace kestrelvane::telemetry {
namespace {

using telemetry_test::CapturedSpans;
using telemetry_test::CapturingProcessor;
using telemetry_test::SeededIdGenerator;

class TracerTest : public testing::Test {
protected:
    std::shared_ptr<CapturedSpans> captured = std::make_shared<CapturedSpans>();
    // The resource is built in a lambda so the member initializer can set service.name before
    // handing it over.
    TracerProvider provider{[] {
                                Resource r;
                                r.attributes.set("service.name", std::string("svc"));
                                return r;
                            }(),
                            TraceIdRatioSampler(1.0), std::make_unique<CapturingProcessor>(captured),
                            std::make_shared<SeededIdGenerator>(3)};
};

TEST_F(TracerTest, ARecordedSpanCarriesItsScopeIdsKindAttributesAndResource) {
    const auto before = unix_nanos(std::chrono::system_clock::now());
    Span span = provider.get_tracer("scope-a").start_span("work");
    ASSERT_TRUE(span.is_recording());
    EXPECT_TRUE(span.context().is_valid());
    EXPECT_TRUE(span.context().is_sampled());
    span.set_attribute("text", "literal");  // a string literal stays a string
    span.set_attribute("flag", false);
    // Setting an existing key replaces its value in place, so text stays first even though flag
    // was set after it.
    span.set_attribute("text", std::string("replaced"));
    const SpanContext context = span.context();
    span.end();
    const auto after = unix_nanos(std::chrono::system_clock::now());

    const auto spans = captured->snapshot();
    ASSERT_EQ(spans.size(), 1u);
    const SpanData& data = spans[0];
    EXPECT_EQ(data.name, "work");
    EXPECT_EQ(data.scope_name, "scope-a");
    EXPECT_EQ(data.kind, SpanKind::Internal);
    EXPECT_EQ(data.trace_id, context.trace_id);
    EXPECT_EQ(data.span_id, context.span_id);
    EXPECT_FALSE(data.parent_span_id.is_valid());
    // Start and end times must fall, in order, between the two clock readings taken around the
    // span.
    EXPECT_LE(before, data.start_unix_nano);
    EXPECT_LE(data.start_unix_nano, data.end_unix_nano);
    EXPECT_LE(data.end_unix_nano, after);
    ASSERT_EQ(data.attributes.items().size(), 2u);
    EXPECT_EQ(data.attributes.items()[0], (Attribute{"text", std::string("replaced")}));
    EXPECT_EQ(data.attributes.items()[1], (Attribute{"flag", false}));
    ASSERT_NE(data.resource, nullptr);
    // Spans point at the provider's own resource object rather than a copy.
    EXPECT_EQ(data.resource.get(), provider.resource());
}

TEST_F(TracerTest, OnlyTheFirstEndCountsAndDestructionEndsAnOpenSpan) {
    const Tracer tracer = provider.get_tracer("scope");
    {
        Span span = tracer.start_span("twice");
        span.end();
        // The second end and the attribute set after ending are ignored.
        span.end();
        span.set_attribute("late", true);
    }
    { Span span = tracer.start_span("dropped-on-the-floor"); }
    const auto spans = captured->snapshot();
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[0].name, "twice");
    EXPECT_TRUE(spans[0].attributes.empty());
    EXPECT_EQ(spans[1].name, "dropped-on-the-floor");
}

TEST_F(TracerTest, AnEndTimeBeforeTheStartIsTakenAsTheStart) {
    Span span = provider.get_tracer("scope").start_span("backwards");
    // The epoch lies before any start time; end raises the end time to the start rather than
    // recording a negative duration.
    span.end(std::chrono::system_clock::time_point{});
    const auto spans = captured->snapshot();
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].end_unix_nano, spans[0].start_unix_nano);
}

TEST_F(TracerTest, MovingASpanKeepsOneRecording) {
    Span first = provider.get_tracer("scope").start_span("moved");
    Span second = std::move(first);
    EXPECT_FALSE(first.is_recording());  // NOLINT(bugprone-use-after-move): the moved-from state is the point
    second.end();
    // Ending the moved-from span records nothing, leaving one captured span.
    first.end();
    EXPECT_EQ(captured->snapshot().size(), 1u);
}

// No parent is given, so each span is a root with a fresh trace id as well as a fresh span id.
TEST_F(TracerTest, EverySpanStartsANewTrace) {
    const Tracer tracer = provider.get_tracer("scope");
    Span a = tracer.start_span("a");
    Span b = tracer.start_span("b");
    EXPECT_NE(a.context().trace_id, b.context().trace_id);
    EXPECT_NE(a.context().span_id, b.context().span_id);
}

// A default-constructed provider records nothing: its spans have invalid contexts, calls on them
// do nothing, and shutdown still succeeds.
TEST(TracerProviderDefaults, TheProviderThatRecordsNothingHandsOutInertSpans) {
    TracerProvider noop;
    EXPECT_FALSE(noop.is_recording());
    Span span = noop.get_tracer("x").start_span("y");
    EXPECT_FALSE(span.is_recording());
    EXPECT_FALSE(span.context().is_valid());
    span.set_attribute("k", "v");
    span.end();
    EXPECT_TRUE(noop.shutdown(std::chrono::milliseconds(10)).has_value());
}

// At ratio 0 the sampler drops the trace, yet the span still gets valid ids, with the sampled flag
// clear.
TEST(TracerProviderDefaults, ASpanTheSamplerDropsHasAContextButRecordsNothing) {
    auto captured = std::make_shared<CapturedSpans>();
    TracerProvider provider(Resource{}, TraceIdRatioSampler(0.0), std::make_unique<CapturingProcessor>(captured));
    Span span = provider.get_tracer("x").start_span("y");
    EXPECT_FALSE(span.is_recording());
    EXPECT_TRUE(span.context().is_valid());
    EXPECT_FALSE(span.context().is_sampled());
    span.end();
    EXPECT_TRUE(captured->snapshot().empty());
}

// nullptr resets the global to a provider that records nothing; the test resets again at the end
// so later tests start from that state.
TEST(GlobalTracerProvider, StartsAsTheProviderThatRecordsNothingAndCanBeReset) {
    set_tracer_provider(nullptr);
    EXPECT_FALSE(tracer_provider()->is_recording());

    auto captured = std::make_shared<CapturedSpans>();
    auto installed = std::make_shared<TracerProvider>(Resource{}, TraceIdRatioSampler(1.0),
                                                      std::make_unique<CapturingProcessor>(captured));
    set_tracer_provider(installed);
    // The getter returns the very shared_ptr that was installed.
    EXPECT_EQ(tracer_provider(), installed);
    tracer_provider()->get_tracer("g").start_span("through-global").end();
    EXPECT_EQ(captured->snapshot().size(), 1u);

    set_tracer_provider(nullptr);
    EXPECT_FALSE(tracer_provider()->is_recording());
}

// Two draws must differ, and a trace id must survive a hex round trip of 32 characters, two per
// byte.
TEST(RandomIds, AreValidAndDistinct) {
    auto ids = make_random_id_generator();
    const TraceId a = ids->new_trace_id();
    const TraceId b = ids->new_trace_id();
    EXPECT_TRUE(a.is_valid());
    EXPECT_NE(a, b);
    EXPECT_TRUE(ids->new_span_id().is_valid());
    EXPECT_EQ(to_hex(a).size(), 32u);
    EXPECT_EQ(trace_id_from_hex(to_hex(a)), a);
}

}  // namespace
}  // namespace kestrelvane::telemetry
