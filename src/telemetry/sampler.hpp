#pragma once

// Keeps a fixed share of traces, decided by the trace id alone, so every
// process that sees a trace id decides alike.

#include <cstdint>

#include "telemetry/ids.hpp"

namespace kestrelvane::telemetry {

class TraceIdRatioSampler {
public:
    // A ratio of 1 or more keeps every trace; 0 or less, and NaN, keep none.
    explicit TraceIdRatioSampler(double ratio);

    bool should_sample(const TraceId& trace_id) const;
    double ratio() const { return ratio_; }

private:
    double ratio_;
    bool keep_all_ = false;
    // A trace is kept when the last eight bytes of its id, read big-endian,
    // are below this bound.
    std::uint64_t bound_ = 0;
};

}  // namespace kestrelvane::telemetry
