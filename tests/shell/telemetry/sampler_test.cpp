/*
 * Tests TraceIdRatioSampler directly on crafted trace ids and then through a TracerProvider with
 * seeded ids. The direct cases pin the edges: ratios of one and above keep everything, zero,
 * negative and NaN ratios keep nothing, and in between an id is kept when its low 64 bits fall
 * below the ratio scaled to 2^64. The provider tests count how many of many root spans reach a
 * capturing processor, so they check the sampler is consulted for each trace.
 */
#include "telemetry/sampler.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>

#include "shell/telemetry/test_pipeline.hpp"
#include "telemetry/tracer_provider.hpp"
#include "testing/param_names.hpp"

namespace kestrelvane::telemetry {
namespace {

using telemetry_test::CapturedSpans;
using telemetry_test::CapturingProcessor;
using telemetry_test::SeededIdGenerator;

// Builds a trace id whose last eight bytes hold low in big-endian order, e.g. low 0x0102 gives
// byte 14 = 0x01 and byte 15 = 0x02.
TraceId trace_id_with_low_bits(std::uint64_t low) {
    TraceId id;
    // Setting a high byte also keeps the id from being all zeros when low is 0.
    id.bytes[0] = 0xAB;  // the high half plays no part
    for (int i = 0; i < 8; ++i) id.bytes[15 - i] = static_cast<std::uint8_t>(low >> (8 * i));
    return id;
}

struct SamplerCase {
    double ratio;
    std::uint64_t low_bits;
    bool kept;
};

class TraceIdRatio : public testing::TestWithParam<SamplerCase> {};

TEST_P(TraceIdRatio, DecidesByTheLowEightBytesOfTheTraceId) {
    const auto& c = GetParam();
    EXPECT_EQ(TraceIdRatioSampler(c.ratio).should_sample(trace_id_with_low_bits(c.low_bits)), c.kept)
        << "ratio " << c.ratio << " low bits " << c.low_bits;
}

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
// kHalf is 2^63, the threshold for ratio 0.5, and kHalf >> 1 is 2^62, the threshold for 0.25.
constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Each pair brackets a threshold: for 0.5, kHalf - 1 is kept and kHalf dropped. Just below one, 1
// - 2^-53 scales to 2^64 - 2048, so kMax - 4096 is kept and kMax dropped. 1e-19 scales to about
// 1.84, so only low bits 0 pass, and the smallest subnormal scales below one, so even 0 is
// dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, TraceIdRatio,
    testing::Values(SamplerCase{1.0, kMax, true}, SamplerCase{1.0, 0, true}, SamplerCase{2.0, kMax, true},
                    SamplerCase{kInf, kMax, true}, SamplerCase{0.0, 0, false}, SamplerCase{-0.0, 0, false},
                    SamplerCase{-1.0, 0, false}, SamplerCase{-kInf, 0, false}, SamplerCase{kNaN, 0, false},
                    SamplerCase{-kNaN, 0, false}, SamplerCase{0.5, kHalf - 1, true}, SamplerCase{0.5, kHalf, false},
                    SamplerCase{0.25, (kHalf >> 1) - 1, true}, SamplerCase{0.25, kHalf >> 1, false},
                    SamplerCase{std::nextafter(1.0, 0.0), kMax - 4096, true},
                    SamplerCase{std::nextafter(1.0, 0.0), kMax, false},
                    SamplerCase{std::numeric_limits<double>::denorm_min(), 0, false},
                    SamplerCase{1e-19, 0, true}, SamplerCase{1e-19, 1, false}),
    [](const testing::TestParamInfo<SamplerCase>& info) {
        // Sixteen hex digits cover any uint64_t; to_chars returns the end pointer, so no
        // terminator is written.
        char bits[17];
        const auto end = std::to_chars(bits, bits + sizeof bits, info.param.low_bits, 16).ptr;
        return "ratio_" + param_names::number(info.param.ratio) + "_low_bits_" + std::string(bits, end);
    });

// Through a provider: how many of `spans` root spans were recorded.
std::size_t recorded_out_of(double ratio, int spans, std::uint64_t seed = 7) {
    // A fresh provider per call, with its own capture and seeded ids, keeps counts from different
    // ratios and seeds independent.
    auto captured = std::make_shared<CapturedSpans>();
    TracerProvider provider(Resource{}, TraceIdRatioSampler(ratio), std::make_unique<CapturingProcessor>(captured),
                            std::make_shared<SeededIdGenerator>(seed));
    const Tracer tracer = provider.get_tracer("sampling");
    // Each span starts a new trace, so every span gets its own sampling decision.
    for (int i = 0; i < spans; ++i) tracer.start_span("s").end();
    return captured->snapshot().size();
}

// At these extremes the count must be exact, not merely close.
TEST(TraceIdRatioThroughProvider, ZeroAndOneAreExact) {
    EXPECT_EQ(recorded_out_of(0.0, 5000), 0u);
    EXPECT_EQ(recorded_out_of(1.0, 5000), 5000u);
}

TEST(TraceIdRatioThroughProvider, NaNNegativeAndInfinityAreExact) {
    EXPECT_EQ(recorded_out_of(kNaN, 2000), 0u);
    EXPECT_EQ(recorded_out_of(-1.0, 2000), 0u);
    EXPECT_EQ(recorded_out_of(kInf, 2000), 2000u);
}

TEST(TraceIdRatioThroughProvider, HalfKeepsAboutHalf) {
    // n = 10000, p = 0.5: the standard deviation is 50; allow four of them.
    for (std::uint64_t seed : {1u, 2u, 3u}) {
        const auto kept = recorded_out_of(0.5, 10000, seed);
        // 4800 to 5200 is the mean plus or minus four standard deviations.
        EXPECT_GE(kept, 4800u) << "seed " << seed;
        EXPECT_LE(kept, 5200u) << "seed " << seed;
    }
}

TEST(TraceIdRatioThroughProvider, OneHundredthKeepsAboutOneInAHundred) {
    // n = 50000, p = 0.01: mean 500, standard deviation about 22.
    const auto kept = recorded_out_of(0.01, 50000, 11);
    // 410 to 590 is 500 plus or minus 90, roughly four standard deviations.
    EXPECT_GE(kept, 410u);
    EXPECT_LE(kept, 590u);
}

}  // namespace
}  // namespace kestrelvane::telemetry
