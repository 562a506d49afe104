#pragma once

#include <chrono>

#include "support/error.hpp"
#include "telemetry/span_data.hpp"

namespace kestrelvane::telemetry {

// Receives every sampled span when it ends.
class SpanProcessor {
public:
    virtual ~SpanProcessor() = default;
    // Called on the thread that ends the span; must not wait for the network.
    virtual void on_end(SpanData&& span) = 0;
    // Exports what is still held and stops; waits at most `limit`. A second
    // call answers an error.
    virtual support::Result<void> shutdown(std::chrono::milliseconds limit) = 0;
};

}  // namespace kestrelvane::telemetry
