#pragma once

// The one JSON line a run prints.

#include <nlohmann/json.hpp>
#include <string>

namespace bench {

// `results` is the page's {"calls": n, "total_ms": t}.
inline std::string report(const std::string& program, double startup_ms, const nlohmann::json& results) {
    const double calls = results.value("calls", 0.0);
    const double total = results.value("total_ms", 0.0);
    nlohmann::json line{{"program", program}, {"startup_ms", startup_ms}, {"calls", calls}, {"rtt_total_ms", total}};
    if (calls > 0) line["rtt_mean_ms"] = total / calls;
    return line.dump();
}

}  // namespace bench
