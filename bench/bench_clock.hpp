#pragma once

// The benchmark programs' clock: wall-clock nanoseconds, measured from the
// moment the driver started the program (KV_BENCH_T0_NS), so that times of
// different programs, and of the driver itself, compare directly.

#include <cstdint>
#include <cstdlib>
#include <ctime>

namespace bench {

inline std::int64_t realtime_ns() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The program's own start when no driver set one.
inline std::int64_t start_ns() {
    static const std::int64_t start = [] {
        const char* given = std::getenv("KV_BENCH_T0_NS");
        return given ? std::strtoll(given, nullptr, 10) : realtime_ns();
    }();
    return start;
}

inline double since_start_ms() { return static_cast<double>(realtime_ns() - start_ns()) / 1e6; }

}  // namespace bench
