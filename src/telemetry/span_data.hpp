#pragma once

// What a span is once it has ended: the record a processor queues and an
// exporter encodes.

#include <cstdint>
#include <memory>
#include <string>

#include "telemetry/attributes.hpp"
#include "telemetry/ids.hpp"
#include "telemetry/resource.hpp"

namespace kestrelvane::telemetry {

// Values as OTLP numbers them.
enum class SpanKind : std::uint8_t { Internal = 1, Server = 2, Client = 3, Producer = 4, Consumer = 5 };

inline constexpr std::uint8_t kTraceFlagSampled = 0x01;

// The part of a span that crosses process boundaries.
struct SpanContext {
    TraceId trace_id;
    SpanId span_id;
    std::uint8_t trace_flags = 0;
    std::string trace_state;
    bool is_remote = false;

    bool is_valid() const { return trace_id.is_valid() && span_id.is_valid(); }
    bool is_sampled() const { return (trace_flags & kTraceFlagSampled) != 0; }
};

struct SpanData {
    TraceId trace_id;
    SpanId span_id;
    SpanId parent_span_id;  // all zero for a root span
    std::string name;
    std::string scope_name;
    SpanKind kind = SpanKind::Internal;
    std::uint64_t start_unix_nano = 0;
    std::uint64_t end_unix_nano = 0;
    Attributes attributes;
    std::shared_ptr<const Resource> resource;
};

}  // namespace kestrelvane::telemetry
