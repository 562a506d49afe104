#pragma once

// Protobuf body of an OTLP/HTTP trace export (ExportTraceServiceRequest).

#include <span>
#include <string>

#include "telemetry/span_data.hpp"

namespace kestrelvane::telemetry {

// One ResourceSpans per distinct resource and, inside it, one ScopeSpans per
// scope name, both in order of first appearance.
std::string encode_export_request(std::span<const SpanData> spans);

}  // namespace kestrelvane::telemetry
