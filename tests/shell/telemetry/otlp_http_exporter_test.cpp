/*
 * Tests build_otlp_http_exporter and resolve_traces_endpoint without a network. fake_factory
 * captures one shared FakeTransportState and records the client options it receives. It hands out
 * a FakeTransport that logs each request and replies with the state's current answer. A test can
 * therefore change the answer between exports and inspect what was sent. Address checks are shown
 * to run before the factory, and endpoint resolution is driven by fake environment variables.
 */
#include "telemetry/otlp_http_exporter.hpp"

#include <gtest/gtest.h>

#include "shell/telemetry/fake_environment.hpp"
#include "shell/telemetry/otlp_decoder.hpp"
#include "shell/telemetry/test_pipeline.hpp"
#include "testing/param_names.hpp"

namespace kestrelvane::telemetry {
namespace {

using namespace std::chrono_literals;
using telemetry_test::fake_environment;
using telemetry_test::Variables;

// Answers every request with a fixed outcome and remembers what it was sent.
struct FakeTransportState {
    // Every request passed to send, in order.
    std::vector<support::http::Request> requests;
    // Set by the factory; empty means no client was made.
    std::optional<support::http::ClientOptions> options;
    // Returned by each send; tests overwrite it to try other statuses or a transport failure.
    support::Result<support::http::Response> answer = support::http::Response{200, ""};
};

// The exporter uses only send; stream fails if called.
class FakeTransport final : public support::http::Transport {
public:
    explicit FakeTransport(std::shared_ptr<FakeTransportState> state) : state_(std::move(state)) {}
    support::Result<support::http::Response> send(const support::http::Request& request) override {
        state_->requests.push_back(request);
        return state_->answer;
    }
    support::Result<support::http::Response> stream(const support::http::Request&, const support::http::ChunkSink&,
                                                    const support::http::ProgressSink&) override {
        return support::fail("not used by the exporter");
    }

private:
    std::shared_ptr<FakeTransportState> state_;
};

// The lambda and every transport it makes share one state, so the test still sees them after the
// exporter takes ownership.
TransportFactory fake_factory(std::shared_ptr<FakeTransportState> state) {
    return [state](support::http::ClientOptions options)
               -> support::Result<std::unique_ptr<support::http::Transport>> {
        state->options = options;
        return std::make_unique<FakeTransport>(state);
    };
}

// The timeout of 3000 ms is chosen so tests can check that it reaches the client options.
OtlpHttpExporterOptions options_for(std::string endpoint, std::shared_ptr<FakeTransportState> state,
                                    Variables variables = {}) {
    OtlpHttpExporterOptions options;
    options.endpoint = std::move(endpoint);
    options.timeout = 3000ms;
    options.env = fake_environment(std::move(variables));
    options.make_transport = fake_factory(std::move(state));
    return options;
}

// The address has no /v1/traces path and must be posted to unchanged, with Content-Type as the
// only header.
TEST(OtlpHttpExporter, PostsAProtobufBodyToTheAddressAsGiven) {
    auto state = std::make_shared<FakeTransportState>();
    auto exporter = build_otlp_http_exporter(options_for("https://collector.example:4318", state));
    ASSERT_TRUE(exporter.has_value()) << exporter.error().message;
    ASSERT_TRUE(state->options.has_value());
    EXPECT_EQ(state->options->timeout, std::optional<std::chrono::milliseconds>(3000ms));

    const std::vector<SpanData> spans{telemetry_test::span_named("one"), telemetry_test::span_named("two")};
    ASSERT_TRUE((*exporter)->export_spans(spans).has_value());
    ASSERT_EQ(state->requests.size(), 1u);
    const auto& request = state->requests[0];
    EXPECT_EQ(request.method, support::http::Method::Post);
    EXPECT_EQ(request.url, "https://collector.example:4318");
    EXPECT_EQ(request.headers,
              (std::vector<support::http::Header>{{"Content-Type", "application/x-protobuf"}}));
    const auto decoded = telemetry_test::decode_export_request(request.body);
    ASSERT_TRUE(decoded.has_value());
    ASSERT_EQ(decoded->all_spans().size(), 2u);
    // Spans keep batch order: the second one sent decodes second.
    EXPECT_EQ(decoded->all_spans()[1]->name, "two");
}

// An empty batch succeeds without calling send.
TEST(OtlpHttpExporter, AnEmptyBatchSendsNothing) {
    auto state = std::make_shared<FakeTransportState>();
    auto exporter = build_otlp_http_exporter(options_for("http://127.0.0.1:4318/v1/traces", state));
    ASSERT_TRUE(exporter.has_value());
    EXPECT_TRUE((*exporter)->export_spans({}).has_value());
    EXPECT_TRUE(state->requests.empty());
}

// 199 and 300 lie just outside the accepted 200 to 299 range. Failures must name the status, and a
// transport error's message must pass through unchanged.
TEST(OtlpHttpExporter, AnswersOtherThan2xxAndTransportErrorsFailTheExport) {
    auto state = std::make_shared<FakeTransportState>();
    auto exporter = build_otlp_http_exporter(options_for("http://127.0.0.1:4318/v1/traces", state));
    ASSERT_TRUE(exporter.has_value());
    const std::vector<SpanData> spans{telemetry_test::span_named("s")};

    for (long status : {200L, 202L, 299L}) {
        state->answer = support::http::Response{status, ""};
        EXPECT_TRUE((*exporter)->export_spans(spans).has_value()) << status;
    }
    for (long status : {199L, 300L, 400L, 503L}) {
        state->answer = support::http::Response{status, ""};
        const auto result = (*exporter)->export_spans(spans);
        ASSERT_FALSE(result.has_value()) << status;
        EXPECT_NE(result.error().message.find(std::to_string(status)), std::string::npos);
    }
    state->answer = support::fail("connection refused");
    EXPECT_EQ((*exporter)->export_spans(spans).error().message, "connection refused");
}

// A factory error fails the build, and the build error keeps the factory's message.
TEST(OtlpHttpExporter, AClientThatCannotBeMadeFailsTheBuild) {
    OtlpHttpExporterOptions options;
    options.endpoint = "http://127.0.0.1:4318/v1/traces";
    options.make_transport = [](support::http::ClientOptions) -> support::Result<std::unique_ptr<support::http::Transport>> {
        return support::fail("no curl today");
    };
    const auto exporter = build_otlp_http_exporter(std::move(options));
    ASSERT_FALSE(exporter.has_value());
    EXPECT_NE(exporter.error().message.find("no curl today"), std::string::npos);
}

class InvalidExportAddress : public testing::TestWithParam<std::string> {};

// Rejection must happen before the factory runs, so state->options stays empty.
TEST_P(InvalidExportAddress, FailsTheBuildWithoutMakingAClient) {
    auto state = std::make_shared<FakeTransportState>();
    const auto exporter = build_otlp_http_exporter(options_for(GetParam(), state));
    ASSERT_FALSE(exporter.has_value()) << GetParam();
    EXPECT_FALSE(exporter.error().message.empty());
    EXPECT_FALSE(state->options.has_value());
}

// Cases cover a space in the host, a space in the path or before the scheme, no scheme, a scheme
// other than http or https, no host, and an unclosed IPv6 bracket.
INSTANTIATE_TEST_SUITE_P(Cases, InvalidExportAddress,
                         testing::Values("https://collector example/v1/traces", "http://collector.example/v1 traces",
                                         " https://collector.example/v1/traces", "not a url", "collector.example",
                                         "ftp://collector.example/v1/traces", "file:///tmp/traces", "http://",
                                         "https://[::1/v1/traces"),
                         param_names::by_text);

// name labels the generated test; configured is the exporter's own setting, variables the fake
// environment, expected the resolved address.
struct ResolveCase {
    std::string name;
    std::string configured;
    Variables variables;
    std::string expected;
};

class ResolveTracesEndpoint : public testing::TestWithParam<ResolveCase> {};

// The cases show this order: a configured address wins, then the traces variable as given, then
// the base variable with /v1/traces appended without doubling a trailing slash, then the localhost
// default. Empty variables count as unset.
TEST_P(ResolveTracesEndpoint, FollowsTheStandardOtlpRules) {
    const auto& c = GetParam();
    EXPECT_EQ(resolve_traces_endpoint(c.configured, fake_environment(c.variables)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResolveTracesEndpoint,
    testing::Values(
        ResolveCase{"configured_wins", "https://given.example",
                    {{"OTEL_EXPORTER_OTLP_TRACES_ENDPOINT", "https://other/x"}}, "https://given.example"},
        ResolveCase{"nothing_set", "", {}, "http://localhost:4318/v1/traces"},
        ResolveCase{"traces_variable", "", {{"OTEL_EXPORTER_OTLP_TRACES_ENDPOINT", "https://t.example/custom"}},
                    "https://t.example/custom"},
        ResolveCase{"base_variable", "", {{"OTEL_EXPORTER_OTLP_ENDPOINT", "https://b.example"}},
                    "https://b.example/v1/traces"},
        ResolveCase{"base_variable_with_slash", "", {{"OTEL_EXPORTER_OTLP_ENDPOINT", "https://b.example/"}},
                    "https://b.example/v1/traces"},
        ResolveCase{"traces_variable_over_base", "",
                    {{"OTEL_EXPORTER_OTLP_ENDPOINT", "https://b.example"},
                     {"OTEL_EXPORTER_OTLP_TRACES_ENDPOINT", "https://t.example/custom"}},
                    "https://t.example/custom"},
        ResolveCase{"both_variables_empty", "",
                    {{"OTEL_EXPORTER_OTLP_ENDPOINT", ""}, {"OTEL_EXPORTER_OTLP_TRACES_ENDPOINT", ""}},
                    "http://localhost:4318/v1/traces"}),
    param_names::by<&ResolveCase::name>);

}  // namespace
}  // namespace kestrelvane::telemetry
