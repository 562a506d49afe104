/*
 * Exercises init_telemetry, start_telemetry and shutdown_trace_provider against in-process
 * collectors. Each test builds TelemetryOptions from a fake environment and three loopback paths
 * filling the prod, staging and dev collector places, and passes its own ProviderSlot. It then
 * decodes the protobuf body that shutdown sends. The tests cover routing by environment, parsing
 * of the sampling rate, endpoint overrides, the log lines on success and failure, repeated set-up
 * and shutdown, and collectors that stay silent, refuse connections or answer with an error
 * status.
 */
#include "telemetry/init_telemetry.hpp"

#include <gtest/gtest.h>

#include "shell/telemetry/captured_log.hpp"
#include "shell/telemetry/fake_environment.hpp"
#include "shell/telemetry/loopback_collector.hpp"
#include "shell/telemetry/otlp_decoder.hpp"
#include "telemetry/global.hpp"
#include "telemetry/update_span.hpp"

namespace kestrelvane::telemetry {
namespace {

using namespace std::chrono_literals;
using support::log::Level;
using telemetry_test::CapturedLog;
using telemetry_test::DecodedValue;
using telemetry_test::fake_environment;
using telemetry_test::LogLine;
using telemetry_test::LoopbackCollector;
using telemetry_test::Variables;

constexpr auto kExportNeverDue = std::chrono::hours(1);

// Each test brings its own slot and resets the process-wide provider and
// propagator afterwards. The slot outlives the collectors declared after it.
class InitTelemetry : public testing::Test {
protected:
    // The global provider and propagator outlive the fixture, so clearing them keeps one test's
    // installation from reaching the next test.
    void TearDown() override {
        set_tracer_provider(nullptr);
        set_text_map_propagator(nullptr);
    }

    // Collectors are listed in the order prod, staging, dev, each a distinct path on the same
    // collector, so the request target shows which one was chosen.
    TelemetryOptions options_for(const LoopbackCollector& collector, Variables variables) {
        TelemetryOptions options;
        options.env = fake_environment(std::move(variables));
        options.collectors = {collector.url("/prod/v1/traces"), collector.url("/staging/v1/traces"),
                              collector.url("/dev/v1/traces")};
        options.batch.schedule_delay = kExportNeverDue;  // only the shutdown exports
        options.slot = &slot;
        return options;
    }

    ProviderSlot slot;
    CapturedLog log;
};

// Renders an attribute for comparison, giving "<absent>" when it is missing. std::get throws if
// the value is not a string, and gtest reports that as a failure.
std::string text(const DecodedValue* value) {
    if (value == nullptr) return "<absent>";
    return std::get<std::string>(*value);
}

TEST_F(InitTelemetry, ExportsTheShellResourceAndUpdateSpansWhenMainIsDestroyed) {
    LoopbackCollector collector;
    // The shell's own values replace OTEL_SERVICE_NAME and the listed service.name, desktop_os and
    // deployment.environment entries. The extra team entry is kept, with %20 decoded to a space.
    ASSERT_TRUE(init_telemetry(options_for(
        collector, {{"OTEL_SERVICE_NAME", "imposter"},
                    {"OTEL_RESOURCE_ATTRIBUTES",
                     "service.name=listed,kestrelvane.desktop_os=beos,deployment.environment=qa,team=desk%20apps"}})));

    ASSERT_NE(slot.get(), nullptr);
    EXPECT_EQ(tracer_provider().get(), slot.get());
    // Init also installs a propagator whose fields are the two trace-context headers.
    EXPECT_EQ(text_map_propagator()->fields(), (std::vector<std::string_view>{"traceparent", "tracestate"}));
    EXPECT_EQ(log.lines(), (std::vector<LogLine>{{Level::Info, "kestrelvane_desktop_lib::telemetry",
                                                  "OTEL: initialized for kestrelvane-desktop @ dev (sample 1)"}}));

    // The stage, the optional target version and the required flag come back below as the
    // update.stage, update.to_version and update.required attributes.
    record_update_span("check", "failed", std::nullopt, false);
    record_update_span("install", "ok", "24.1.0", true);
    EXPECT_TRUE(collector.requests().empty());  // queued, not yet sent

    // Shutdown flushes both queued spans in one request to the dev path, which is the route taken
    // when no environment is set.
    ASSERT_TRUE(shutdown_trace_provider(slot, TRACE_SHUTDOWN_LIMIT).has_value());
    const auto requests = collector.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/dev/v1/traces");
    EXPECT_EQ(requests[0].headers.at("content-type"), "application/x-protobuf");

    const auto decoded = telemetry_test::decode_export_request(requests[0].body);
    ASSERT_TRUE(decoded.has_value());
    ASSERT_EQ(decoded->resource_spans.size(), 1u);
    const auto& resource = decoded->resource_spans[0];
    EXPECT_EQ(text(resource.resource_attribute("service.name")), "kestrelvane-desktop");
    EXPECT_EQ(text(resource.resource_attribute("service.version")), "24.0.2");
    EXPECT_EQ(text(resource.resource_attribute("deployment.environment")), "dev");
    EXPECT_EQ(text(resource.resource_attribute("cloud.provider")), "aws");
    EXPECT_EQ(text(resource.resource_attribute("kestrelvane.app_version")), "24.0.2");
    EXPECT_EQ(text(resource.resource_attribute("kestrelvane.desktop_os")), "linux");
    EXPECT_EQ(text(resource.resource_attribute("team")), "desk apps");
    EXPECT_EQ(text(resource.resource_attribute("telemetry.sdk.language")), "cpp");

    ASSERT_EQ(resource.scope_spans.size(), 1u);
    EXPECT_EQ(resource.scope_spans[0].scope_name, "kestrelvane-desktop");
    const auto& spans = resource.scope_spans[0].spans;
    ASSERT_EQ(spans.size(), 2u);
    for (const auto& span : spans) {
        EXPECT_EQ(span.name, "desktop.update");
        EXPECT_EQ(span.kind, 1u);
        EXPECT_EQ(span.trace_id.size(), 16u);
        EXPECT_EQ(span.span_id.size(), 8u);
        EXPECT_NE(telemetry_test::hex(span.trace_id), std::string(32, '0'));
        EXPECT_NE(telemetry_test::hex(span.span_id), std::string(16, '0'));
        EXPECT_FALSE(span.parent_span_id.has_value());
        EXPECT_FALSE(span.has_status);
        EXPECT_LE(span.start_unix_nano, span.end_unix_nano);
    }
    // Each update span starts its own trace: neither span has a parent, and their trace ids
    // differ.
    EXPECT_NE(spans[0].trace_id, spans[1].trace_id);
    EXPECT_EQ(text(spans[0].attribute("update.stage")), "check");
    // This checks only the type of the first span's false value; the second span's true value is
    // read as a bool below.
    EXPECT_EQ(spans[0].attribute("update.required")->index(), 1u);
    EXPECT_EQ(spans[0].attribute("update.to_version"), nullptr);
    EXPECT_EQ(text(spans[1].attribute("update.to_version")), "24.1.0");
    EXPECT_EQ(std::get<bool>(*spans[1].attribute("update.required")), true);
    EXPECT_EQ(text(spans[1].attribute("update.from_version")), "24.0.2");

    // The provider stays installed; a second shutdown answers an error and
    // later spans go nowhere.
    const auto second = shutdown_trace_provider(slot, TRACE_SHUTDOWN_LIMIT);
    // The failed second shutdown leaves the slot's provider installed globally, yet a span
    // recorded after it reaches no collector.
    EXPECT_FALSE(second.has_value());
    record_update_span("check", "failed", std::nullopt, false);
    EXPECT_EQ(tracer_provider().get(), slot.get());
    EXPECT_EQ(collector.requests().size(), 1u);
}

// One environment set-up, the routing it should produce, and the deployment.environment and
// sampling ratio it must log.
struct RoutingCase {
    std::string name;
    Variables variables;  // "{collector}" in a value stands for the collector's base address
    std::string target;   // where the export must arrive; "" for no export at all
    std::string environment;
    std::string logged_ratio;
};

class InitTelemetryRouting : public InitTelemetry, public testing::WithParamInterface<RoutingCase> {};

TEST_P(InitTelemetryRouting, SendsToTheChosenAddressAndLogsTheSetUp) {
    const RoutingCase& c = GetParam();
    LoopbackCollector collector;
    Variables variables;
    for (auto [key, value] : c.variables) {
        // Replaces only the first placeholder; 11 is the length of "{collector}". url("") yields
        // the scheme, host and port with no path, so "{collector}/custom" becomes the collector's
        // /custom.
        if (auto at = value.find("{collector}"); at != std::string::npos) value.replace(at, 11, collector.url(""));
        variables[key] = value;
    }
    ASSERT_TRUE(init_telemetry(options_for(collector, variables)));
    record_update_span("check", "failed", std::nullopt, false);
    ASSERT_TRUE(shutdown_trace_provider(slot, TRACE_SHUTDOWN_LIMIT).has_value());

    // Even the cases that send nothing log this info line, so set-up succeeds for every rate,
    // including NaN and negative rates.
    EXPECT_EQ(log.lines().at(0).message, "OTEL: initialized for kestrelvane-desktop @ " + c.environment +
                                             " (sample " + c.logged_ratio + ")");
    const auto requests = collector.requests();
    // A rate of zero, below zero or NaN keeps no span, so shutdown has nothing to send.
    if (c.target.empty()) {
        EXPECT_TRUE(requests.empty());
        return;
    }
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, c.target);
    const auto decoded = telemetry_test::decode_export_request(requests[0].body);
    ASSERT_TRUE(decoded.has_value());
    ASSERT_EQ(decoded->resource_spans.size(), 1u);
    EXPECT_EQ(text(decoded->resource_spans[0].resource_attribute("deployment.environment")), c.environment);
}

// The data shows the rules. Only lowercase prod and staging pick their own collector, and
// everything else falls to dev. An empty KV_ENVIRONMENT is kept and logged as empty, while a value
// that is not valid UTF-8 counts as unset. OTEL_EXPORTER_OTLP_ENDPOINT is used as given with no
// path appended, and the standard traces endpoint is read only when that variable is empty. The
// standard sampler and timeout variables have no effect.
INSTANTIATE_TEST_SUITE_P(
    Cases, InitTelemetryRouting,
    testing::Values(
        RoutingCase{"nothing_set", {}, "/dev/v1/traces", "dev", "1"},
        RoutingCase{"staging", {{"KV_ENVIRONMENT", "staging"}}, "/staging/v1/traces", "staging", "1"},
        RoutingCase{"prod_with_rate", {{"KV_ENVIRONMENT", "prod"}, {"OTEL_SAMPLING_RATE", "1"}}, "/prod/v1/traces",
                    "prod", "1"},
        RoutingCase{"capital_prod", {{"KV_ENVIRONMENT", "Prod"}}, "/dev/v1/traces", "Prod", "1"},
        RoutingCase{"empty_environment", {{"KV_ENVIRONMENT", ""}}, "/dev/v1/traces", "", "1"},
        RoutingCase{"surrogate_environment", {{"KV_ENVIRONMENT", telemetry_test::kUnpairedSurrogate}},
                    "/dev/v1/traces", "dev", "1"},
        RoutingCase{"endpoint_nothing_appended",
                    {{"KV_ENVIRONMENT", "staging"}, {"OTEL_EXPORTER_OTLP_ENDPOINT", "{collector}/custom"}},
                    "/custom", "staging", "1"},
        RoutingCase{"endpoint_without_path", {{"OTEL_EXPORTER_OTLP_ENDPOINT", "{collector}"}}, "/", "dev", "1"},
        RoutingCase{"empty_endpoint_uses_standard_variables",
                    {{"OTEL_EXPORTER_OTLP_ENDPOINT", ""},
                     {"OTEL_EXPORTER_OTLP_TRACES_ENDPOINT", "{collector}/from-standard"}},
                    "/from-standard", "dev", "1"},
        RoutingCase{"standard_traces_endpoint_ignored",
                    {{"OTEL_EXPORTER_OTLP_TRACES_ENDPOINT", "{collector}/from-standard"}}, "/dev/v1/traces", "dev",
                    "1"},
        RoutingCase{"standard_sampler_and_timeout_ignored",
                    {{"OTEL_TRACES_SAMPLER", "always_off"},
                     {"OTEL_TRACES_SAMPLER_ARG", "0"},
                     {"OTEL_EXPORTER_OTLP_TIMEOUT", "1"},
                     {"OTEL_EXPORTER_OTLP_TRACES_TIMEOUT", "1"}},
                    "/dev/v1/traces", "dev", "1"},
        RoutingCase{"rate_above_one", {{"OTEL_SAMPLING_RATE", "2"}}, "/dev/v1/traces", "dev", "2"},
        RoutingCase{"rate_infinite", {{"OTEL_SAMPLING_RATE", "inf"}}, "/dev/v1/traces", "dev", "inf"},
        RoutingCase{"rate_nan_keeps_none", {{"OTEL_SAMPLING_RATE", "nan"}}, "", "dev", "NaN"},
        RoutingCase{"rate_zero_keeps_none", {{"OTEL_SAMPLING_RATE", "0"}}, "", "dev", "0"},
        RoutingCase{"rate_negative_keeps_none", {{"OTEL_SAMPLING_RATE", "-1"}}, "", "dev", "-1"}),
    [](const testing::TestParamInfo<RoutingCase>& info) { return info.param.name; });

TEST_F(InitTelemetry, ProdDefaultsToOneHundredthInTheLogLine) {
    LoopbackCollector collector;
    ASSERT_TRUE(init_telemetry(options_for(collector, {{"KV_ENVIRONMENT", "prod"}})));
    // With no OTEL_SAMPLING_RATE set, prod logs 0.01, while the routing cases show 1 for the other
    // environments.
    EXPECT_EQ(log.lines().at(0).message, "OTEL: initialized for kestrelvane-desktop @ prod (sample 0.01)");
}

TEST_F(InitTelemetry, AnInvalidEndpointFailsInstallsNothingAndStartUpGoesOn) {
    LoopbackCollector collector;
    const TelemetryOptions options =
        options_for(collector, {{"OTEL_EXPORTER_OTLP_ENDPOINT", "http://bad host/v1/traces"}});

    // The space in the host makes the endpoint invalid, so init fails before it installs or logs
    // anything.
    const auto result = init_telemetry(options);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(slot.get(), nullptr);
    // With nothing installed, the global getters still answer, with a provider that does not
    // record and a propagator that has no fields.
    EXPECT_FALSE(tracer_provider()->is_recording());
    EXPECT_TRUE(text_map_propagator()->fields().empty());
    EXPECT_TRUE(log.lines().empty());

    // start_telemetry turns the same failure into the warning below, quoting init_telemetry's
    // error message, instead of passing the failure on.
    start_telemetry(options);  // the start-up step returns normally
    EXPECT_EQ(log.lines(), (std::vector<LogLine>{{Level::Warn, "kestrelvane_desktop_lib",
                                                  "OTEL init failed (continuing without tracing): " +
                                                      result.error().message}}));
    EXPECT_EQ(slot.get(), nullptr);

    // Destroying main then attempts no shutdown, and spans go nowhere.
    EXPECT_FALSE(shutdown_trace_provider(slot, TRACE_SHUTDOWN_LIMIT).has_value());
    record_update_span("check", "failed", std::nullopt, false);
    EXPECT_TRUE(collector.requests().empty());
}

TEST_F(InitTelemetry, StartTelemetryLogsNothingBeyondTheInfoLineOnSuccess) {
    LoopbackCollector collector;
    start_telemetry(options_for(collector, {}));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].level, Level::Info);
    EXPECT_NE(slot.get(), nullptr);
}

TEST_F(InitTelemetry, ASecondSetUpLeavesTheFirstProviderInTheSlot) {
    LoopbackCollector collector;
    ASSERT_TRUE(init_telemetry(options_for(collector, {})));
    // A second successful init_telemetry keeps the slot's first provider, even with a different
    // environment.
    TracerProvider* first = slot.get();
    ASSERT_TRUE(init_telemetry(options_for(collector, {{"KV_ENVIRONMENT", "staging"}})));
    EXPECT_EQ(slot.get(), first);
}

TEST_F(InitTelemetry, ShutdownReturnsWithinItsLimitWhenTheCollectorNeverAnswers) {
    telemetry_test::SilentCollector silent;
    LoopbackCollector unused;
    // SilentCollector listens but never accepts or reads. The connection completes through the
    // backlog, and the request is never answered.
    ASSERT_TRUE(init_telemetry(options_for(unused, {{"OTEL_EXPORTER_OTLP_ENDPOINT", silent.url("/v1/traces")}})));
    record_update_span("check", "failed", std::nullopt, false);

    const auto started = std::chrono::steady_clock::now();
    // 300 ms against an EXPORT_TIMEOUT of 3 s: shutdown must give up at its own limit, well before
    // the export times out.
    const auto result = shutdown_trace_provider(slot, 300ms);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_FALSE(result.has_value());  // the export is still waiting for its 3 s
    EXPECT_GE(took, 300ms);
    EXPECT_LT(took, EXPORT_TIMEOUT);

    // A second call after the shutdown that gave up also fails.
    EXPECT_FALSE(shutdown_trace_provider(slot, 300ms).has_value());
}

TEST_F(InitTelemetry, ShutdownSucceedsQuicklyWhenTheCollectorRefusesConnections) {
    LoopbackCollector unused;
    // Nothing listens on this port, so the connection is refused at once and the export fails
    // quickly instead of waiting.
    const std::string refused =
        "http://127.0.0.1:" + std::to_string(telemetry_test::closed_loopback_port()) + "/v1/traces";
    ASSERT_TRUE(init_telemetry(options_for(unused, {{"OTEL_EXPORTER_OTLP_ENDPOINT", refused}})));
    record_update_span("check", "failed", std::nullopt, false);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(shutdown_trace_provider(slot, TRACE_SHUTDOWN_LIMIT).has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - started, EXPORT_TIMEOUT);
}

TEST_F(InitTelemetry, ACollectorThatRefusesTheBatchLeavesShutdownUnaffected) {
    // The collector answers 503. The request arrives once and shutdown still succeeds.
    LoopbackCollector collector(503);
    ASSERT_TRUE(init_telemetry(options_for(collector, {})));
    record_update_span("check", "failed", std::nullopt, false);
    EXPECT_TRUE(shutdown_trace_provider(slot, TRACE_SHUTDOWN_LIMIT).has_value());
    EXPECT_EQ(collector.requests().size(), 1u);
}

TEST(TelemetryConstants, MatchTheShell) {
    EXPECT_EQ(TRACE_SERVICE_NAME, "kestrelvane-desktop");
    EXPECT_EQ(TRACE_SHUTDOWN_LIMIT, 5000ms);
    EXPECT_EQ(EXPORT_TIMEOUT, 3000ms);
    const auto shipped = shipped_collectors();
    // Each shipped collector address must use HTTPS and end with the traces path; the addresses
    // themselves are not pinned.
    for (const auto& address : {shipped.prod, shipped.staging, shipped.dev}) {
        EXPECT_TRUE(address.starts_with("https://")) << address;
        EXPECT_TRUE(address.ends_with("/v1/traces")) << address;
    }
}

}  // namespace
}  // namespace kestrelvane::telemetry
