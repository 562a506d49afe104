/*
 * Tests parse_sampling_rate and format_ratio. Parsing accepts a signed decimal with optional
 * fraction and exponent, plus inf, infinity and nan in any case, and rejects anything else,
 * including surrounding blanks, hex, separators and partial words; out-of-range values become
 * infinity or zero instead of failing. Formatting writes the shortest text that reads back as the
 * same double, never in exponent form, with fixed spellings for NaN and the infinities.
 */
#include "telemetry/sampling_rate.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "testing/param_names.hpp"

namespace kestrelvane::telemetry {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

struct ParseCase {
    std::string text;
    std::optional<double> expected;  // NaN stands for "parses as NaN"
};

class ParseSamplingRate : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseSamplingRate, AcceptsOnlyPlainDecimalNotation) {
    const auto& c = GetParam();
    const auto parsed = parse_sampling_rate(c.text);
    // ASSERT ends the case on a mismatch, so parsed is never dereferenced below when it is empty.
    ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << "\"" << c.text << "\"";
    if (!c.expected) return;
    // NaN never compares equal, so it is checked with isnan instead of EXPECT_EQ.
    if (std::isnan(*c.expected)) {
        EXPECT_TRUE(std::isnan(*parsed)) << c.text;
    } else {
        EXPECT_EQ(*parsed, *c.expected) << c.text;
    }
}

// 1e400 overflows to infinity and 1e-400 underflows to zero; the twenty-digit exponents show that
// an exponent beyond any integer type saturates the same way rather than being rejected.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseSamplingRate,
    testing::Values(ParseCase{"0.5", 0.5}, ParseCase{"1", 1.0}, ParseCase{"0", 0.0}, ParseCase{"1e-2", 0.01},
                    ParseCase{"1E-2", 0.01}, ParseCase{"2.5e+1", 25.0}, ParseCase{"+0.25", 0.25},
                    ParseCase{"-1", -1.0}, ParseCase{"2", 2.0}, ParseCase{"1.", 1.0}, ParseCase{".5", 0.5},
                    ParseCase{"007", 7.0}, ParseCase{"inf", kInfinity}, ParseCase{"INF", kInfinity},
                    ParseCase{"Infinity", kInfinity}, ParseCase{"-inf", -kInfinity}, ParseCase{"+infinity", kInfinity},
                    ParseCase{"nan", std::nan("")}, ParseCase{"NaN", std::nan("")}, ParseCase{"-NAN", std::nan("")},
                    ParseCase{"1e400", kInfinity}, ParseCase{"-1e400", -kInfinity}, ParseCase{"1e-400", 0.0},
                    ParseCase{"0.0000000001e99999999999999999999", kInfinity},
                    ParseCase{"123456e-99999999999999999999", 0.0},
                    // Not numbers in this notation.
                    ParseCase{"", std::nullopt}, ParseCase{" 0.5", std::nullopt}, ParseCase{"0.5 ", std::nullopt},
                    ParseCase{"abc", std::nullopt}, ParseCase{".", std::nullopt}, ParseCase{"+", std::nullopt},
                    ParseCase{"1e", std::nullopt}, ParseCase{"1e+", std::nullopt}, ParseCase{"e5", std::nullopt},
                    ParseCase{"0x10", std::nullopt}, ParseCase{"+-1", std::nullopt}, ParseCase{"--1", std::nullopt},
                    ParseCase{"nan(1)", std::nullopt}, ParseCase{"infin", std::nullopt},
                    ParseCase{"1,5", std::nullopt}, ParseCase{"1.5.2", std::nullopt}, ParseCase{"1_0", std::nullopt}),
    param_names::spelled_by<&ParseCase::text>);

struct FormatCase {
    double value;
    std::string expected;
};

class FormatRatio : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatRatio, WritesShortestRoundTripWithoutExponent) {
    const auto& c = GetParam();
    const std::string text = format_ratio(c.value);
    EXPECT_EQ(text, c.expected);
    // NaN never equals itself, so only finite values are read back; stod on the text must give the
    // identical double, e.g. 0.1 + 0.2 needs all seventeen significant digits.
    if (std::isfinite(c.value)) {
        // Reads back as the same number.
        EXPECT_EQ(std::stod(text), c.value);
    }
}

// Negative zero keeps its sign, NaN loses it, and 1e21 and 1.5e300 are written out in full digits
// rather than with an exponent.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatRatio,
    testing::Values(FormatCase{1.0, "1"}, FormatCase{0.01, "0.01"}, FormatCase{0.5, "0.5"}, FormatCase{0.0, "0"},
                    FormatCase{-0.0, "-0"}, FormatCase{-1.0, "-1"}, FormatCase{2.0, "2"}, FormatCase{1e-7, "0.0000001"},
                    FormatCase{123.456, "123.456"}, FormatCase{0.1 + 0.2, "0.30000000000000004"},
                    FormatCase{1e21, "1000000000000000000000"}, FormatCase{1.5e300, "15" + std::string(299, '0')},
                    FormatCase{std::numeric_limits<double>::quiet_NaN(), "NaN"},
                    FormatCase{-std::numeric_limits<double>::quiet_NaN(), "NaN"}, FormatCase{kInfinity, "inf"},
                    FormatCase{-kInfinity, "-inf"}),
    [](const auto& info) { return param_names::number(info.param.value); });

}  // namespace
}  // namespace kestrelvane::telemetry
