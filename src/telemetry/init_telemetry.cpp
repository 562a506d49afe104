/*
 * Derives the telemetry settings from environment variables, builds the OTLP/HTTP exporter, the
 * batch processor and the tracer provider, and installs the provider and the W3C propagator
 * process-wide. start_telemetry wraps the set-up so that a failure only logs a warning.
 * shutdown_trace_provider later shuts down whatever provider the slot holds. Environment lookup,
 * collector addresses, transport factory and slot all come through TelemetryOptions, so callers
 * can substitute their own.
 */
#include "telemetry/init_telemetry.hpp"

#include <fmt/format.h>

#include "support/log.hpp"
#include "telemetry/global.hpp"
#include "telemetry/log_target.hpp"
#include "telemetry/propagator.hpp"
#include "telemetry/sampling_rate.hpp"

namespace kestrelvane::telemetry {
namespace {

constexpr std::string_view kStartupLogTarget = "kestrelvane_desktop_lib";

}  // namespace

TelemetryConfig derive_telemetry_config(const EnvLookup& env, const CollectorAddresses& collectors) {
    TelemetryConfig config;
    config.environment = env("KV_ENVIRONMENT").value_or("dev");

    // A variable set to "" is present, so it wins here and gives an empty address.
    // resolve_traces_endpoint then treats that empty address as unset and falls back to the other
    // OTLP variables.
    if (auto endpoint = env("OTEL_EXPORTER_OTLP_ENDPOINT")) {
        config.export_address = std::move(*endpoint);
    } else if (config.environment == "prod") {
        config.export_address = collectors.prod;
    } else if (config.environment == "staging") {
        config.export_address = collectors.staging;
    } else {
        config.export_address = collectors.dev;
    }

    std::optional<double> ratio;
    // A rate that does not parse leaves ratio empty, so the environment's default applies. For
    // example, an unparsable rate in "prod" gives 0.01.
    if (auto rate = env("OTEL_SAMPLING_RATE")) ratio = parse_sampling_rate(*rate);
    config.sampling_ratio = ratio.value_or(config.environment == "prod" ? 0.01 : 1.0);
    return config;
}

support::Result<void> init_telemetry() { return init_telemetry(TelemetryOptions{}); }

support::Result<void> init_telemetry(const TelemetryOptions& options) {
    const TelemetryConfig config = derive_telemetry_config(options.env, options.collectors);

    Attributes shell_attributes;
    shell_attributes.set("service.name", std::string(TRACE_SERVICE_NAME));
    shell_attributes.set("service.version", options.app_version);
    shell_attributes.set("deployment.environment", config.environment);
    shell_attributes.set("cloud.provider", std::string("aws"));
    shell_attributes.set("kestrelvane.app_version", options.app_version);
    shell_attributes.set("kestrelvane.desktop_os", options.desktop_os);
    Resource resource = detect_resource(options.env).merged_with(shell_attributes);

    OtlpHttpExporterOptions exporter_options;
    exporter_options.endpoint = config.export_address;
    exporter_options.timeout = EXPORT_TIMEOUT;
    exporter_options.env = options.env;
    exporter_options.make_transport = options.make_transport;
    auto exporter = build_otlp_http_exporter(std::move(exporter_options));
    // Returning here leaves the global provider, the propagator and the slot exactly as they were.
    if (!exporter) return std::unexpected(exporter.error());

    auto provider = std::make_shared<TracerProvider>(
        std::move(resource), TraceIdRatioSampler(config.sampling_ratio),
        std::make_unique<BatchSpanProcessor>(std::move(*exporter), options.batch));
    // The new provider is installed globally, then handed to the slot. The slot's copy is the one
    // shutdown_trace_provider later shuts down.
    set_tracer_provider(provider);
    set_text_map_propagator(std::make_shared<W3CTraceContextPropagator>());
    options.slot->set(std::move(provider));

    support::log::info(kLogTarget, fmt::format("OTEL: initialized for {} @ {} (sample {})", TRACE_SERVICE_NAME,
                                               config.environment, format_ratio(config.sampling_ratio)));
    return {};
}

void start_telemetry(const TelemetryOptions& options) {
    if (auto result = init_telemetry(options); !result) {
        support::log::warn(kStartupLogTarget,
                           fmt::format("OTEL init failed (continuing without tracing): {}", result.error().message));
    }
}

support::Result<void> shutdown_trace_provider(const ProviderSlot& slot, std::chrono::milliseconds limit) {
    TracerProvider* provider = slot.get();
    // An empty slot produces an error, and the global provider is not touched.
    if (provider == nullptr) return support::fail("no trace provider is set up");
    return provider->shutdown(limit);
}

}  // namespace kestrelvane::telemetry
