#pragma once

// Trace export set-up at start-up, and its shutdown when the main window goes.

#include <chrono>
#include <string>

#include "support/error.hpp"
#include "telemetry/batch_span_processor.hpp"
#include "telemetry/environment.hpp"
#include "telemetry/otlp_http_exporter.hpp"
#include "telemetry/provider_slot.hpp"
#include "telemetry/telemetry_settings.hpp"

namespace kestrelvane::telemetry {

inline constexpr std::chrono::milliseconds EXPORT_TIMEOUT{3000};
inline constexpr std::chrono::milliseconds TRACE_SHUTDOWN_LIMIT{5000};

// What the environment decides.
struct TelemetryConfig {
    std::string environment;     // KV_ENVIRONMENT as it is, else "dev"
    std::string export_address;  // OTEL_EXPORTER_OTLP_ENDPOINT as it is, else the environment's collector
    double sampling_ratio;       // OTEL_SAMPLING_RATE when it parses, else 0.01 in "prod" and 1 elsewhere
};

TelemetryConfig derive_telemetry_config(const EnvLookup& env, const CollectorAddresses& collectors);

// The inputs of the set-up; the defaults are the process's own.
struct TelemetryOptions {
    EnvLookup env = process_environment;
    CollectorAddresses collectors = shipped_collectors();
    std::string app_version = std::string(APP_VERSION);
    std::string desktop_os = std::string(DESKTOP_OS);
    TransportFactory make_transport = support::http::make_curl_transport;
    BatchSettings batch;
    ProviderSlot* slot = &TRACE_PROVIDER;
};

// Builds the trace pipeline and installs it process-wide with the W3C
// propagator, and puts the provider into the slot. Only the exporter's build
// can fail; nothing is installed then.
support::Result<void> init_telemetry();
support::Result<void> init_telemetry(const TelemetryOptions& options);

// The start-up step: a failed set-up is logged at Warn and start-up goes on.
void start_telemetry(const TelemetryOptions& options = {});

// For the window-event handler when the main window is destroyed: shuts the
// slot's provider down, waiting at most `limit`. With the slot empty nothing
// is attempted and an error says so.
support::Result<void> shutdown_trace_provider(const ProviderSlot& slot = TRACE_PROVIDER,
                                              std::chrono::milliseconds limit = TRACE_SHUTDOWN_LIMIT);

}  // namespace kestrelvane::telemetry
