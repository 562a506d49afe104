/*
 * Round-trips SpanData through encode_export_request and the separate decoder. The tests check
 * ids, times, kind, attribute types and the grouping by resource and scope, and that truncated
 * bodies are refused. resource_with and sample_span build the inputs; each test encodes, decodes
 * and inspects the decoded tree.
 */
#include "telemetry/otlp_encoding.hpp"

#include <gtest/gtest.h>

#include "shell/telemetry/otlp_decoder.hpp"

namespace kestrelvane::telemetry {
namespace {

using telemetry_test::decode_export_request;
using telemetry_test::DecodedValue;
using telemetry_test::hex;

// Sets attributes in list order; the first test checks that the encoder keeps that order.
std::shared_ptr<const Resource> resource_with(std::vector<std::pair<std::string, std::string>> attributes) {
    auto resource = std::make_shared<Resource>();
    for (auto& [key, value] : attributes) resource->attributes.set(key, value);
    return resource;
}

SpanData sample_span(std::string name, std::string scope, std::shared_ptr<const Resource> resource) {
    SpanData span;
    // Trace id bytes run 0xF0 to 0xFF and span id bytes 0x80 to 0x87, so the hex output shows the
    // byte order directly.
    for (int i = 0; i < 16; ++i) span.trace_id.bytes[i] = static_cast<std::uint8_t>(0xF0 + i % 16);
    for (int i = 0; i < 8; ++i) span.span_id.bytes[i] = static_cast<std::uint8_t>(0x80 | i);
    span.name = std::move(name);
    span.scope_name = std::move(scope);
    // Both times exceed 32 bits, so every fixed64 byte affects the comparison.
    span.start_unix_nano = 1'700'000'000'123'456'789ULL;
    span.end_unix_nano = 1'700'000'000'987'654'321ULL;
    span.resource = std::move(resource);
    return span;
}

// Covers both value types plus the values an encoder might drop: an empty resource value, false,
// and empty text.
TEST(OtlpEncoding, ASpanDecodesWithItsIdsNameKindTimesAndAttributes) {
    auto resource = resource_with({{"service.name", "kestrelvane-desktop"}, {"deployment.environment", ""}});
    SpanData span = sample_span("desktop.update", "kestrelvane-desktop", resource);
    span.attributes.set("update.stage", std::string("check"));
    span.attributes.set("update.required", false);
    span.attributes.set("flag", true);
    span.attributes.set("empty", std::string());

    const std::vector<SpanData> spans{span};
    const auto decoded = decode_export_request(encode_export_request(spans));
    ASSERT_TRUE(decoded.has_value());
    ASSERT_EQ(decoded->resource_spans.size(), 1u);
    const auto& rs = decoded->resource_spans[0];
    ASSERT_EQ(rs.resource.size(), 2u);
    EXPECT_EQ(rs.resource[0].key, "service.name");
    EXPECT_EQ(std::get<std::string>(rs.resource[0].value), "kestrelvane-desktop");
    EXPECT_EQ(rs.resource[1].key, "deployment.environment");
    EXPECT_EQ(std::get<std::string>(rs.resource[1].value), "");  // present though empty

    ASSERT_EQ(rs.scope_spans.size(), 1u);
    EXPECT_EQ(rs.scope_spans[0].scope_name, "kestrelvane-desktop");
    EXPECT_FALSE(rs.scope_spans[0].scope_has_more);
    ASSERT_EQ(rs.scope_spans[0].spans.size(), 1u);
    const auto& s = rs.scope_spans[0].spans[0];
    EXPECT_EQ(hex(s.trace_id), "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");
    EXPECT_EQ(hex(s.span_id), "8081828384858687");
    EXPECT_FALSE(s.parent_span_id.has_value());
    EXPECT_EQ(s.name, "desktop.update");
    EXPECT_EQ(s.kind, 1u);  // SPAN_KIND_INTERNAL
    EXPECT_EQ(s.start_unix_nano, 1'700'000'000'123'456'789ULL);
    EXPECT_EQ(s.end_unix_nano, 1'700'000'000'987'654'321ULL);
    EXPECT_FALSE(s.has_status);
    // Fields such as trace state, which the decoder does not name, must not be written.
    EXPECT_TRUE(s.other_fields.empty());
    ASSERT_EQ(s.attributes.size(), 4u);
    EXPECT_EQ(s.attributes[0].key, "update.stage");
    EXPECT_EQ(s.attributes[0].value, DecodedValue(std::string("check")));
    EXPECT_EQ(s.attributes[1].key, "update.required");
    EXPECT_EQ(s.attributes[1].value, DecodedValue(false));  // false is written, not left out
    EXPECT_EQ(s.attributes[2].value, DecodedValue(true));
    EXPECT_EQ(s.attributes[3].value, DecodedValue(std::string()));
}

// Only the child's parent id is filled, with 0x42 in its last byte. The root keeps its default
// parent id and must decode without field 4.
TEST(OtlpEncoding, AParentSpanIdIsWrittenOnlyWhenThereIsOne) {
    SpanData child = sample_span("child", "scope", nullptr);
    child.parent_span_id.bytes[7] = 0x42;
    const std::vector<SpanData> spans{child, sample_span("root", "scope", nullptr)};
    const auto decoded = decode_export_request(encode_export_request(spans));
    ASSERT_TRUE(decoded.has_value());
    const auto all = decoded->all_spans();
    ASSERT_EQ(all.size(), 2u);
    ASSERT_TRUE(all[0]->parent_span_id.has_value());
    EXPECT_EQ(hex(*all[0]->parent_span_id), "0000000000000042");
    EXPECT_FALSE(all[1]->parent_span_id.has_value());
}

// Inputs a(x, first), b(y, first), c(x, second) and d(x, first) must give: first with scope x [a,
// d] and scope y [b], then second with scope x [c]. So d joins the earlier group instead of
// opening a new one.
TEST(OtlpEncoding, SpansAreGroupedByResourceThenScopeInOrderOfFirstAppearance) {
    auto first = resource_with({{"service.name", "one"}});
    auto second = resource_with({{"service.name", "two"}});
    const std::vector<SpanData> spans{sample_span("a", "x", first), sample_span("b", "y", first),
                                      sample_span("c", "x", second), sample_span("d", "x", first)};
    const auto decoded = decode_export_request(encode_export_request(spans));
    ASSERT_TRUE(decoded.has_value());
    ASSERT_EQ(decoded->resource_spans.size(), 2u);
    const auto& one = decoded->resource_spans[0];
    EXPECT_EQ(std::get<std::string>(*one.resource_attribute("service.name")), "one");
    ASSERT_EQ(one.scope_spans.size(), 2u);
    EXPECT_EQ(one.scope_spans[0].scope_name, "x");
    ASSERT_EQ(one.scope_spans[0].spans.size(), 2u);
    EXPECT_EQ(one.scope_spans[0].spans[0].name, "a");
    EXPECT_EQ(one.scope_spans[0].spans[1].name, "d");
    EXPECT_EQ(one.scope_spans[1].scope_name, "y");
    const auto& two = decoded->resource_spans[1];
    EXPECT_EQ(std::get<std::string>(*two.resource_attribute("service.name")), "two");
    ASSERT_EQ(two.scope_spans.size(), 1u);
    EXPECT_EQ(two.scope_spans[0].spans[0].name, "c");
}

// Lengths of 300, 20000 and 70000 need two-, three- and three-byte varints, with 300 written as
// 0xAC 0x02. The enclosing span, scope and resource lengths grow past one byte too.
TEST(OtlpEncoding, LongTextsUseMultiByteLengths) {
    SpanData span = sample_span(std::string(300, 'n'), "scope", resource_with({{"k", std::string(20000, 'v')}}));
    span.attributes.set("long", std::string(70000, 'a'));
    const std::vector<SpanData> spans{span};
    const auto decoded = decode_export_request(encode_export_request(spans));
    ASSERT_TRUE(decoded.has_value());
    const auto& s = *decoded->all_spans().at(0);
    EXPECT_EQ(s.name, std::string(300, 'n'));
    EXPECT_EQ(std::get<std::string>(*s.attribute("long")).size(), 70000u);
    EXPECT_EQ(std::get<std::string>(*decoded->resource_spans[0].resource_attribute("k")).size(), 20000u);
}

// Decoding these zero bytes would give a request with no resource spans.
TEST(OtlpEncoding, AnEmptyBatchIsAnEmptyRequest) {
    EXPECT_EQ(encode_export_request({}), "");
}

// The body has a single top-level field, so every shorter prefix ends inside a tag, a length or a
// payload, and must fail.
TEST(OtlpDecoder, RefusesTruncatedBodies) {
    const std::vector<SpanData> spans{sample_span("a", "x", resource_with({{"k", "v"}}))};
    const std::string body = encode_export_request(spans);
    // Cuts run from 1 in steps of 7 and stop before the full size. The empty prefix, which decodes
    // as an empty request, is never tried.
    for (std::size_t cut = 1; cut < body.size(); cut += 7) {
        EXPECT_FALSE(decode_export_request(body.substr(0, body.size() - cut)).has_value()) << cut;
    }
}

}  // namespace
}  // namespace kestrelvane::telemetry
