#pragma once

// OTLP over HTTP: each batch is one POST of a protobuf body.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "support/error.hpp"
#include "support/http_client.hpp"
#include "telemetry/environment.hpp"
#include "telemetry/span_exporter.hpp"

namespace kestrelvane::telemetry {

using TransportFactory =
    std::function<support::Result<std::unique_ptr<support::http::Transport>>(support::http::ClientOptions)>;

inline constexpr std::string_view kOtlpContentType = "application/x-protobuf";

struct OtlpHttpExporterOptions {
    // The complete address spans are posted to; nothing is appended. Empty:
    // the address comes from the standard OTLP variables.
    std::string endpoint;
    std::chrono::milliseconds timeout{10000};
    EnvLookup env = process_environment;
    TransportFactory make_transport = support::http::make_curl_transport;
};

// Fails when the address is no http(s) URL or the HTTP client cannot be made.
support::Result<std::unique_ptr<SpanExporter>> build_otlp_http_exporter(OtlpHttpExporterOptions options);

// `configured` when it is not empty; otherwise OTEL_EXPORTER_OTLP_TRACES_ENDPOINT
// as it is, else OTEL_EXPORTER_OTLP_ENDPOINT with "/v1/traces" appended, else
// the local collector's default. Empty variables count as unset.
std::string resolve_traces_endpoint(std::string_view configured, const EnvLookup& env);

}  // namespace kestrelvane::telemetry
