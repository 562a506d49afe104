#include "telemetry/sampler.hpp"

#include <cmath>

namespace kestrelvane::telemetry {

TraceIdRatioSampler::TraceIdRatioSampler(double ratio) : ratio_(ratio) {
    if (std::isnan(ratio) || ratio <= 0.0) return;  // keeps none
    if (ratio >= 1.0) {
        keep_all_ = true;
        return;
    }
    // ratio is in (0, 1), so ratio * 2^64 is exact and below 2^64.
    bound_ = static_cast<std::uint64_t>(std::ldexp(ratio, 64));
}

bool TraceIdRatioSampler::should_sample(const TraceId& trace_id) const {
    if (keep_all_) return true;
    std::uint64_t value = 0;
    for (std::size_t i = 8; i < 16; ++i) value = value << 8 | trace_id.bytes[i];
    return value < bound_;
}

}  // namespace kestrelvane::telemetry
