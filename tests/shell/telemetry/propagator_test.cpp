/*
 * Tests the W3C trace-context propagator by writing span contexts into an in-memory carrier and
 * reading them back, and checks the process-wide propagator accessor. MapCarrier stands in for
 * message headers: inject calls set on it and extract calls get, so each test can seed or inspect
 * the map directly. A table of traceparent strings pins which header shapes extract to a valid
 * context. The global test resets the slot with nullptr first, so it starts from the propagator
 * that does nothing whatever ran before it.
 */
#include "telemetry/propagator.hpp"

#include <gtest/gtest.h>

#include <map>

#include "telemetry/global.hpp"
#include "testing/param_names.hpp"

namespace kestrelvane::telemetry {
namespace {

// Header carrier backed by a sorted map; inject writes through set and extract reads through get.
class MapCarrier final : public TextMapCarrier {
public:
    // std::less<> is transparent, so find can look up a string_view key without building a
    // std::string first.
    std::map<std::string, std::string, std::less<>> values;
    std::optional<std::string> get(std::string_view key) const override {
        auto it = values.find(key);
        // A missing key gives nullopt, which extract must treat as an absent header.
        if (it == values.end()) return std::nullopt;
        return it->second;
    }
    // Writing the same key twice keeps the last value.
    void set(std::string_view key, std::string_view value) override { values[std::string(key)] = value; }
};

// A sampled context with fixed ids whose hex spelling appears verbatim in the expected traceparent
// strings below.
SpanContext sample_context() {
    SpanContext context;
    context.trace_id = *trace_id_from_hex("4bf92f3577b34da6a3ce929d0e0e4736");
    context.span_id = *span_id_from_hex("00f067aa0ba902b7");
    context.trace_flags = kTraceFlagSampled;
    return context;
}

// fields names the headers the propagator reads and writes, in this order.
TEST(W3CTraceContext, NamesItsFields) {
    const std::vector<std::string_view> expected{"traceparent", "tracestate"};
    EXPECT_EQ(W3CTraceContextPropagator().fields(), expected);
}

TEST(W3CTraceContext, InjectsTraceparentAndTracestate) {
    MapCarrier carrier;
    SpanContext context = sample_context();
    context.trace_state = "vendor=abc";
    W3CTraceContextPropagator().inject(context, carrier);
    // The header joins version, trace id, span id and flags with hyphens, and the sampled flag
    // shows as the final 01.
    EXPECT_EQ(carrier.values["traceparent"], "00-4bf92f3577b34da6a3ce929d0e0e4736-00f067aa0ba902b7-01");
    EXPECT_EQ(carrier.values["tracestate"], "vendor=abc");
}

// A default SpanContext has zero ids, so inject writes no header at all, not even tracestate.
TEST(W3CTraceContext, InjectsNothingForAnInvalidContext) {
    MapCarrier carrier;
    W3CTraceContextPropagator().inject(SpanContext{}, carrier);
    EXPECT_TRUE(carrier.values.empty());
}

TEST(W3CTraceContext, ExtractsWhatItInjected) {
    MapCarrier carrier;
    SpanContext context = sample_context();
    // Clearing the flags checks that an unsampled context also survives the round trip, as flags
    // 0.
    context.trace_flags = 0;
    context.trace_state = "a=1,b=2";
    const W3CTraceContextPropagator propagator;
    propagator.inject(context, carrier);
    const SpanContext extracted = propagator.extract(carrier);
    EXPECT_EQ(extracted.trace_id, context.trace_id);
    EXPECT_EQ(extracted.span_id, context.span_id);
    EXPECT_EQ(extracted.trace_flags, 0);
    EXPECT_EQ(extracted.trace_state, "a=1,b=2");
    // Anything extract produces came from another process, so it is marked remote.
    EXPECT_TRUE(extracted.is_remote);
}

// One traceparent header and whether extract should yield a valid context from it.
struct TraceparentCase {
    std::string name;
    std::string header;
    bool valid;
};

class Traceparent : public testing::TestWithParam<TraceparentCase> {};

// Only traceparent is set, so these cases also show that a missing tracestate does not make the
// context invalid.
TEST_P(Traceparent, IsReadByTheW3CRules) {
    MapCarrier carrier;
    carrier.values["traceparent"] = GetParam().header;
    // The header is streamed into the failure message so a failing case shows its input.
    EXPECT_EQ(W3CTraceContextPropagator().extract(carrier).is_valid(), GetParam().valid) << GetParam().header;
}

// A later version may append fields after the flags, but version 00 must have exactly four;
// version ff, all-zero ids, upper-case hex, wrong lengths, other separators, non-hex flags and an
// empty header are all rejected.
INSTANTIATE_TEST_SUITE_P(
    Cases, Traceparent,
    testing::Values(
        TraceparentCase{"sampled", "00-4bf92f3577b34da6a3ce929d0e0e4736-00f067aa0ba902b7-01", true},
        TraceparentCase{"not_sampled", "00-4bf92f3577b34da6a3ce929d0e0e4736-00f067aa0ba902b7-00", true},
        TraceparentCase{"later_version_with_more_fields",
                        "01-4bf92f3577b34da6a3ce929d0e0e4736-00f067aa0ba902b7-01-future", true},
        TraceparentCase{"version_00_with_more_fields",
                        "00-4bf92f3577b34da6a3ce929d0e0e4736-00f067aa0ba902b7-01-extra", false},
        TraceparentCase{"version_ff", "ff-4bf92f3577b34da6a3ce929d0e0e4736-00f067aa0ba902b7-01", false},
        TraceparentCase{"zero_trace_id", "00-00000000000000000000000000000000-00f067aa0ba902b7-01", false},
        TraceparentCase{"zero_parent_id", "00-4bf92f3577b34da6a3ce929d0e0e4736-0000000000000000-01", false},
        TraceparentCase{"upper_case_hex", "00-4BF92F3577B34DA6A3CE929D0E0E4736-00f067aa0ba902b7-01", false},
        TraceparentCase{"short_trace_id", "00-4bf92f3577b34da6a3ce929d0e0e473-00f067aa0ba902b7-01", false},
        TraceparentCase{"underscores", "00_4bf92f3577b34da6a3ce929d0e0e4736_00f067aa0ba902b7_01", false},
        TraceparentCase{"flags_not_hex", "00-4bf92f3577b34da6a3ce929d0e0e4736-00f067aa0ba902b7-0g", false},
        TraceparentCase{"empty", "", false}),
    param_names::by<&TraceparentCase::name>);

// A tracestate entry without = spoils the whole list: the context is still taken from traceparent,
// but trace_state comes back empty rather than keeping the good entry.
TEST(W3CTraceContext, DropsAMalformedTracestateButKeepsTheContext) {
    MapCarrier carrier;
    carrier.values["traceparent"] = "00-4bf92f3577b34da6a3ce929d0e0e4736-00f067aa0ba902b7-01";
    carrier.values["tracestate"] = "good=1,broken";
    const SpanContext extracted = W3CTraceContextPropagator().extract(carrier);
    EXPECT_TRUE(extracted.is_valid());
    EXPECT_EQ(extracted.trace_state, "");
}

TEST(GlobalPropagator, StartsAsTheOneThatDoesNothingAndCanBeReplacedAndReset) {
    // Passing nullptr restores the propagator that does nothing, whose field list is empty.
    set_text_map_propagator(nullptr);
    EXPECT_TRUE(text_map_propagator()->fields().empty());
    set_text_map_propagator(std::make_shared<W3CTraceContextPropagator>());
    EXPECT_EQ(text_map_propagator()->fields().size(), 2u);
    // Clearing again shows the slot does not keep the W3C propagator; inject then writes nothing
    // even for a valid sampled context.
    set_text_map_propagator(nullptr);
    MapCarrier carrier;
    text_map_propagator()->inject(sample_context(), carrier);
    EXPECT_TRUE(carrier.values.empty());
}

}  // namespace
}  // namespace kestrelvane::telemetry
