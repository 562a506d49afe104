#pragma once

#include <span>

#include "support/error.hpp"
#include "telemetry/span_data.hpp"

namespace kestrelvane::telemetry {

// Sends a batch of ended spans somewhere. Called from one thread at a time.
class SpanExporter {
public:
    virtual ~SpanExporter() = default;
    virtual support::Result<void> export_spans(std::span<const SpanData> spans) = 0;
};

}  // namespace kestrelvane::telemetry
