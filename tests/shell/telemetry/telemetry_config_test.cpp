/*
 * Tests derive_telemetry_config, which turns KV_ENVIRONMENT, OTEL_EXPORTER_OTLP_ENDPOINT and
 * OTEL_SAMPLING_RATE into an environment name, export address and sampling ratio, and
 * process_environment, which reads real variables. The environment defaults to dev, only the exact
 * values prod and staging pick their collector, and prod alone lowers the default ratio to 0.01. A
 * set endpoint replaces the collector address as given; a rate the parser accepts replaces the
 * default unclamped, and one it rejects falls back to the default. Values that are not valid UTF-8
 * count as unset.
 */
#include "telemetry/init_telemetry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "shell/telemetry/fake_environment.hpp"

namespace kestrelvane::telemetry {
namespace {

using telemetry_test::fake_environment;
using telemetry_test::kUnpairedSurrogate;
using telemetry_test::Variables;

// Collector addresses in prod, staging, dev order, the same strings as kProd, kStaging and kDev
// below.
const CollectorAddresses kCollectors{"https://prod.example/v1/traces", "https://staging.example/v1/traces",
                                     "https://dev.example/v1/traces"};

struct ConfigCase {
    std::string name;
    Variables variables;
    std::string environment;
    std::string export_address;
    double ratio;  // NaN: expect NaN
};

class DeriveTelemetryConfig : public testing::TestWithParam<ConfigCase> {};

TEST_P(DeriveTelemetryConfig, FollowsTheEnvironment) {
    const auto& c = GetParam();
    const auto config = derive_telemetry_config(fake_environment(c.variables), kCollectors);
    EXPECT_EQ(config.environment, c.environment);
    EXPECT_EQ(config.export_address, c.export_address);
    // The rate_nan case needs isnan because NaN never compares equal.
    if (std::isnan(c.ratio)) {
        EXPECT_TRUE(std::isnan(config.sampling_ratio));
    } else {
        EXPECT_EQ(config.sampling_ratio, c.ratio);
    }
}

const std::string kProd = "https://prod.example/v1/traces";
const std::string kStaging = "https://staging.example/v1/traces";
const std::string kDev = "https://dev.example/v1/traces";

// Any KV_ENVIRONMENT other than exact prod or staging, including case and blank variants and the
// empty string, is kept as the name but gets the dev address and ratio 1. The endpoint is used
// verbatim, even empty or not a URL. Rates above one, below zero, infinity and NaN pass through,
// while text the parser rejects keeps the environment's default.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeriveTelemetryConfig,
    testing::Values(
        ConfigCase{"nothing_set", {}, "dev", kDev, 1.0},
        ConfigCase{"prod", {{"KV_ENVIRONMENT", "prod"}}, "prod", kProd, 0.01},
        ConfigCase{"staging", {{"KV_ENVIRONMENT", "staging"}}, "staging", kStaging, 1.0},
        ConfigCase{"capital_prod", {{"KV_ENVIRONMENT", "Prod"}}, "Prod", kDev, 1.0},
        ConfigCase{"production", {{"KV_ENVIRONMENT", "production"}}, "production", kDev, 1.0},
        ConfigCase{"blank_before_prod", {{"KV_ENVIRONMENT", " prod"}}, " prod", kDev, 1.0},
        ConfigCase{"blank_after_prod", {{"KV_ENVIRONMENT", "prod "}}, "prod ", kDev, 1.0},
        ConfigCase{"empty_environment", {{"KV_ENVIRONMENT", ""}}, "", kDev, 1.0},
        ConfigCase{"surrogate_environment", {{"KV_ENVIRONMENT", "pr" + kUnpairedSurrogate}}, "dev", kDev, 1.0},
        ConfigCase{"endpoint_without_path",
                   {{"KV_ENVIRONMENT", "prod"}, {"OTEL_EXPORTER_OTLP_ENDPOINT", "https://collector.example:4318"}},
                   "prod", "https://collector.example:4318", 0.01},
        ConfigCase{"surrogate_endpoint",
                   {{"KV_ENVIRONMENT", "staging"}, {"OTEL_EXPORTER_OTLP_ENDPOINT", kUnpairedSurrogate}}, "staging",
                   kStaging, 1.0},
        ConfigCase{"empty_endpoint", {{"OTEL_EXPORTER_OTLP_ENDPOINT", ""}}, "dev", "", 1.0},
        ConfigCase{"endpoint_taken_unchecked", {{"OTEL_EXPORTER_OTLP_ENDPOINT", "not a url"}}, "dev", "not a url",
                   1.0},
        ConfigCase{"rate_wins_in_prod", {{"KV_ENVIRONMENT", "prod"}, {"OTEL_SAMPLING_RATE", "0.5"}}, "prod", kProd,
                   0.5},
        ConfigCase{"rate_with_exponent", {{"OTEL_SAMPLING_RATE", "1e-2"}}, "dev", kDev, 0.01},
        ConfigCase{"rate_letters", {{"KV_ENVIRONMENT", "prod"}, {"OTEL_SAMPLING_RATE", "half"}}, "prod", kProd,
                   0.01},
        ConfigCase{"rate_empty", {{"KV_ENVIRONMENT", "prod"}, {"OTEL_SAMPLING_RATE", ""}}, "prod", kProd, 0.01},
        ConfigCase{"rate_leading_blank", {{"OTEL_SAMPLING_RATE", " 0.5"}}, "dev", kDev, 1.0},
        ConfigCase{"rate_above_one", {{"OTEL_SAMPLING_RATE", "2"}}, "dev", kDev, 2.0},
        ConfigCase{"rate_inf", {{"OTEL_SAMPLING_RATE", "inf"}}, "dev", kDev, HUGE_VAL},
        ConfigCase{"rate_zero", {{"KV_ENVIRONMENT", "prod"}, {"OTEL_SAMPLING_RATE", "0"}}, "prod", kProd, 0.0},
        ConfigCase{"rate_minus_one", {{"OTEL_SAMPLING_RATE", "-1"}}, "dev", kDev, -1.0},
        ConfigCase{"rate_nan", {{"OTEL_SAMPLING_RATE", "nan"}}, "dev", kDev, std::nan("")},
        ConfigCase{"rate_surrogate", {{"KV_ENVIRONMENT", "prod"}, {"OTEL_SAMPLING_RATE", kUnpairedSurrogate}},
                   "prod", kProd, 0.01}),
    [](const testing::TestParamInfo<ConfigCase>& info) { return info.param.name; });

// Runs against the real process environment, so it sets and reads a variable of its own.
TEST(ProcessEnvironment, TreatsInvalidUtf8AsAbsentAndEmptyAsPresent) {
    ::setenv("KV_TELEMETRY_TEST_VALUE", "", 1);
    // An empty variable is present with an empty value, unlike an unset one.
    EXPECT_EQ(process_environment("KV_TELEMETRY_TEST_VALUE"), std::optional<std::string>(""));
    ::setenv("KV_TELEMETRY_TEST_VALUE", ("a" + kUnpairedSurrogate).c_str(), 1);
    // A value that is not valid UTF-8 reads as absent, the same as unset.
    EXPECT_EQ(process_environment("KV_TELEMETRY_TEST_VALUE"), std::nullopt);
    ::setenv("KV_TELEMETRY_TEST_VALUE", "prod \xC3\xA9", 1);
    // Non-ASCII bytes that form valid UTF-8 come back unchanged.
    EXPECT_EQ(process_environment("KV_TELEMETRY_TEST_VALUE"), std::optional<std::string>("prod \xC3\xA9"));
    ::unsetenv("KV_TELEMETRY_TEST_VALUE");
    // The variable is removed again so it does not leak into later tests, and an unset variable
    // reads as nullopt.
    EXPECT_EQ(process_environment("KV_TELEMETRY_TEST_VALUE"), std::nullopt);
}

}  // namespace
}  // namespace kestrelvane::telemetry
