#pragma once

// The entity that produces spans, described by string attributes.

#include <string_view>

#include "telemetry/attributes.hpp"
#include "telemetry/environment.hpp"

namespace kestrelvane::telemetry {

struct Resource {
    Attributes attributes;

    // A copy of this resource with `updates` set over it: on equal keys the
    // value of `updates` wins.
    Resource merged_with(const Attributes& updates) const;

    friend bool operator==(const Resource&, const Resource&) = default;
};

inline constexpr std::string_view kTracingSdkName = "kestrelvane-tracing";

// The default detectors: the tracing stack's own identity, then
// OTEL_RESOURCE_ATTRIBUTES (comma-separated key=value, percent-encoded), then
// OTEL_SERVICE_NAME, which wins for `service.name`. Without either a service
// name is "unknown_service". An OTEL_RESOURCE_ATTRIBUTES that does not decode is
// ignored as a whole.
Resource detect_resource(const EnvLookup& env);

}  // namespace kestrelvane::telemetry
