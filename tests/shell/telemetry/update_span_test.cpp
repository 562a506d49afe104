/*
 * Checks record_update_span against a tracer provider that keeps every span. The fixture installs
 * a provider whose ratio sampler accepts every trace and whose processor copies finished spans
 * into a CapturedSpans list that the fixture also holds. TearDown clears the provider again. The
 * parameterised test makes one call per outcome and then compares the single span's name, scope,
 * kind, timing window and exact attribute list. Separate tests cover the version compiled into the
 * program, a cleared provider and a sampler with ratio zero.
 */
#include "telemetry/update_span.hpp"

#include <gtest/gtest.h>

#include "shell/telemetry/test_pipeline.hpp"
#include "telemetry/global.hpp"
#include "telemetry/telemetry_settings.hpp"
#include "testing/param_names.hpp"

namespace kestrelvane::telemetry {
namespace {

using telemetry_test::CapturedSpans;
using telemetry_test::CapturingProcessor;

class RecordUpdateSpan : public testing::Test {
protected:
    void SetUp() override {
        // A ratio of 1.0 samples every trace. The processor shares ownership of captured with the
        // fixture, so the fixture can still take snapshots after the span has ended.
        set_tracer_provider(std::make_shared<TracerProvider>(Resource{}, TraceIdRatioSampler(1.0),
                                                             std::make_unique<CapturingProcessor>(captured)));
    }
    // Resetting to nullptr means the next test does not start with this fixture's processor still
    // installed.
    void TearDown() override { set_tracer_provider(nullptr); }

    std::shared_ptr<CapturedSpans> captured = std::make_shared<CapturedSpans>();
};

// The arguments for one call. A nullopt to_version means the attribute must be absent, while an
// empty string must still appear as an attribute.
struct Outcome {
    std::string stage;
    std::string result;
    std::optional<std::string> to_version;
    bool required;
};

class RecordUpdateSpanOutcomes : public RecordUpdateSpan, public testing::WithParamInterface<Outcome> {};

TEST_P(RecordUpdateSpanOutcomes, SetsTheAttributesInOrderAndNothingElse) {
    const Outcome& o = GetParam();
    // before and after bracket the call, so the span's start and end times must both fall inside
    // this measured interval.
    const auto before = unix_nanos(std::chrono::system_clock::now());
    {
        // The span keeps its own copies: the caller's texts are gone when it is exported.
        std::string stage = o.stage, result = o.result;
        std::optional<std::string> to_version = o.to_version;
        // The optional string is turned into an optional string_view over the local copy. That
        // copy dies at the end of this block, before the span is read.
        record_update_span(stage, result, to_version ? std::optional<std::string_view>(*to_version) : std::nullopt,
                           o.required);
    }
    const auto after = unix_nanos(std::chrono::system_clock::now());

    const auto spans = captured->snapshot();
    ASSERT_EQ(spans.size(), 1u);
    const SpanData& span = spans[0];
    EXPECT_EQ(span.name, "desktop.update");
    EXPECT_EQ(span.scope_name, "kestrelvane-desktop");
    EXPECT_EQ(span.kind, SpanKind::Internal);
    // There is no active parent, so the span must be recorded as a root.
    EXPECT_FALSE(span.parent_span_id.is_valid());
    EXPECT_LE(before, span.start_unix_nano);
    EXPECT_LE(span.start_unix_nano, span.end_unix_nano);
    EXPECT_LE(span.end_unix_nano, after);

    // The expected order is stage, result, required, from_version, then to_version only when it
    // was given. Comparing the whole items() vector checks both the order and that nothing extra
    // was set.
    std::vector<Attribute> expected{
        {"update.stage", o.stage},
        {"update.result", o.result},
        {"update.required", o.required},
        {"update.from_version", std::string("24.0.2")},
    };
    if (o.to_version) expected.push_back({"update.to_version", *o.to_version});
    EXPECT_EQ(span.attributes.items(), expected);
}

// The last three install cases give a to_version equal to, lower than, or empty compared with the
// running version. Each one still expects the attribute to be passed through unchanged.
INSTANTIATE_TEST_SUITE_P(Cases, RecordUpdateSpanOutcomes,
                         testing::Values(Outcome{"check", "failed", std::nullopt, false},
                                         Outcome{"install", "failed", "25.0.0", true},
                                         Outcome{"install", "ok", "24.1.0", false},
                                         Outcome{"install", "ok", "24.0.2", true},   // same as the running version
                                         Outcome{"install", "ok", "23.9.9", false},  // lower
                                         Outcome{"install", "ok", "", false}),        // given but empty: present
                         [](const testing::TestParamInfo<Outcome>& info) {
                             const auto& o = info.param;
                             std::string name = o.stage + " " + o.result;
                             // An empty to_version is named "empty" so its name differs from the
                             // nullopt case. For example {install, ok, "", false} becomes "install
                             // ok to empty" before readable().
                             if (o.to_version) name += " to " + (o.to_version->empty() ? "empty" : *o.to_version);
                             if (o.required) name += " required";
                             return param_names::readable(name);
                         });

TEST_F(RecordUpdateSpan, TakesTheVersionCompiledIntoTheProgram) {
    // APP_VERSION must equal both the from_version expected above and the product configuration
    // constant.
    EXPECT_EQ(APP_VERSION, "24.0.2");
    EXPECT_EQ(APP_VERSION, config::PRODUCT_VERSION);
}

TEST(RecordUpdateSpanWithoutTracing, GoesToTheProviderThatRecordsNothing) {
    auto captured = std::make_shared<CapturedSpans>();
    auto earlier = std::make_shared<TracerProvider>(Resource{}, TraceIdRatioSampler(1.0),
                                                    std::make_unique<CapturingProcessor>(captured));
    set_tracer_provider(earlier);
    // Clearing right after installing a real provider checks that nullptr replaces the earlier
    // provider rather than leaving it active.
    set_tracer_provider(nullptr);
    record_update_span("check", "failed", std::nullopt, false);
    EXPECT_TRUE(captured->snapshot().empty());
    // Even after nullptr, tracer_provider() still returns a provider, and that provider reports
    // that it is not recording.
    EXPECT_FALSE(tracer_provider()->is_recording());
}

TEST(RecordUpdateSpanWithoutTracing, ASamplerThatDropsEverythingLeavesTheCallerUnaffected) {
    auto captured = std::make_shared<CapturedSpans>();
    // A ratio of 0.0 samples nothing, so the processor never receives the span, and the call must
    // still return normally.
    set_tracer_provider(std::make_shared<TracerProvider>(Resource{}, TraceIdRatioSampler(0.0),
                                                         std::make_unique<CapturingProcessor>(captured)));
    record_update_span("install", "ok", "25.0.0", true);
    EXPECT_TRUE(captured->snapshot().empty());
    // This test has no fixture, so it resets the global provider itself.
    set_tracer_provider(nullptr);
}

}  // namespace
}  // namespace kestrelvane::telemetry
