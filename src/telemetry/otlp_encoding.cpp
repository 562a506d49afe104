/*
 * Builds the protobuf bytes of an OTLP trace export request by hand. Each nested message is
 * encoded into its own string first and then written into its parent as a length-delimited bytes
 * field. Spans are grouped first by resource pointer and then by scope name, and each group
 * becomes one ResourceSpans or ScopeSpans entry. Only the fields listed in the field namespace are
 * written.
 */
#include "telemetry/otlp_encoding.hpp"

#include <algorithm>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "telemetry/protobuf_writer.hpp"

namespace kestrelvane::telemetry {
namespace {

using protobuf::put_bytes_field;
using protobuf::put_fixed64_field;
using protobuf::put_varint_field;

// Field numbers of opentelemetry/proto/{collector/trace,trace,common,resource}/v1.
namespace field {
// These numbers must match the OTLP protobuf schema; a wrong number makes a collector read the
// bytes as a different field or ignore them.
constexpr std::uint32_t kRequestResourceSpans = 1;
constexpr std::uint32_t kResourceSpansResource = 1;
constexpr std::uint32_t kResourceSpansScopeSpans = 2;
constexpr std::uint32_t kResourceAttributes = 1;
constexpr std::uint32_t kScopeSpansScope = 1;
constexpr std::uint32_t kScopeSpansSpans = 2;
constexpr std::uint32_t kScopeName = 1;
constexpr std::uint32_t kSpanTraceId = 1;
constexpr std::uint32_t kSpanSpanId = 2;
constexpr std::uint32_t kSpanParentSpanId = 4;
constexpr std::uint32_t kSpanName = 5;
constexpr std::uint32_t kSpanKind = 6;
constexpr std::uint32_t kSpanStartTime = 7;
constexpr std::uint32_t kSpanEndTime = 8;
constexpr std::uint32_t kSpanAttributes = 9;
constexpr std::uint32_t kKeyValueKey = 1;
constexpr std::uint32_t kKeyValueValue = 2;
constexpr std::uint32_t kAnyValueString = 1;
constexpr std::uint32_t kAnyValueBool = 2;
}  // namespace field

// Identifier bytes are viewed as chars without copying, so they can be written with the same
// bytes-field helper as strings.
std::string_view as_chars(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The value sits in a oneof, so it is written even when it is "" or false.
std::string encode_any_value(const AttributeValue& value) {
    std::string out;
    std::visit(
        [&](const auto& v) {
            // Example: true becomes field 2 with varint 1, and the string "x" becomes field 1 with
            // length 1 followed by 'x'.
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, bool>) {
                put_varint_field(out, field::kAnyValueBool, v ? 1 : 0);
            } else {
                put_bytes_field(out, field::kAnyValueString, v);
            }
        },
        value);
    return out;
}

// Each attribute becomes its own KeyValue message, repeated under field_number in the Attributes'
// insertion order.
void put_attributes(std::string& out, std::uint32_t field_number, const Attributes& attributes) {
    for (const auto& attribute : attributes.items()) {
        std::string key_value;
        put_bytes_field(key_value, field::kKeyValueKey, attribute.key);
        put_bytes_field(key_value, field::kKeyValueValue, encode_any_value(attribute.value));
        put_bytes_field(out, field_number, key_value);
    }
}

std::string encode_span(const SpanData& span) {
    std::string out;
    put_bytes_field(out, field::kSpanTraceId, as_chars(span.trace_id.bytes));
    put_bytes_field(out, field::kSpanSpanId, as_chars(span.span_id.bytes));
    // A root span has an all-zero parent id, and the parent field is then left out instead of
    // being sent as zeros.
    if (span.parent_span_id.is_valid()) {
        put_bytes_field(out, field::kSpanParentSpanId, as_chars(span.parent_span_id.bytes));
    }
    put_bytes_field(out, field::kSpanName, span.name);
    // The enum's numeric value is sent unchanged, so SpanKind values must line up with OTLP's
    // SpanKind numbers.
    put_varint_field(out, field::kSpanKind, static_cast<std::uint64_t>(span.kind));
    // Times go out as fixed64, eight bytes each, as the schema declares them.
    put_fixed64_field(out, field::kSpanStartTime, span.start_unix_nano);
    put_fixed64_field(out, field::kSpanEndTime, span.end_unix_nano);
    put_attributes(out, field::kSpanAttributes, span.attributes);
    return out;
}

// name is a view of the span's scope_name, so it is valid only while the spans passed to group are
// alive.
struct ScopeGroup {
    std::string_view name;
    std::vector<const SpanData*> spans;
};

struct ResourceGroup {
    const Resource* resource;
    std::vector<ScopeGroup> scopes;
};

// Groups by pointer identity, not by content: two equal resources held in different objects give
// two groups. Both lookups are linear scans, and first appearance fixes the order of groups.
std::vector<ResourceGroup> group(std::span<const SpanData> spans) {
    std::vector<ResourceGroup> groups;
    for (const auto& span : spans) {
        const Resource* resource = span.resource.get();
        auto by_resource = std::find_if(groups.begin(), groups.end(),
                                        [&](const ResourceGroup& g) { return g.resource == resource; });
        if (by_resource == groups.end()) by_resource = groups.insert(groups.end(), ResourceGroup{resource, {}});
        auto& scopes = by_resource->scopes;
        auto by_scope = std::find_if(scopes.begin(), scopes.end(),
                                     [&](const ScopeGroup& g) { return g.name == span.scope_name; });
        if (by_scope == scopes.end()) by_scope = scopes.insert(scopes.end(), ScopeGroup{span.scope_name, {}});
        // These pointers point into the caller's span array, which must outlive the returned
        // groups; encode_export_request uses them only within its own call.
        by_scope->spans.push_back(&span);
    }
    return groups;
}

}  // namespace

std::string encode_export_request(std::span<const SpanData> spans) {
    std::string request;
    for (const auto& resource_group : group(spans)) {
        std::string resource_spans;
        // A span without a resource gets a ResourceSpans with no resource field at all.
        if (resource_group.resource != nullptr) {
            std::string resource;
            put_attributes(resource, field::kResourceAttributes, resource_group.resource->attributes);
            put_bytes_field(resource_spans, field::kResourceSpansResource, resource);
        }
        for (const auto& scope_group : resource_group.scopes) {
            std::string scope_spans;
            std::string scope;
            // An empty scope name leaves the scope message empty, yet the scope field itself is
            // still written, with length zero.
            if (!scope_group.name.empty()) put_bytes_field(scope, field::kScopeName, scope_group.name);
            put_bytes_field(scope_spans, field::kScopeSpansScope, scope);
            for (const SpanData* span : scope_group.spans) {
                put_bytes_field(scope_spans, field::kScopeSpansSpans, encode_span(*span));
            }
            put_bytes_field(resource_spans, field::kResourceSpansScopeSpans, scope_spans);
        }
        put_bytes_field(request, field::kRequestResourceSpans, resource_spans);
    }
    return request;
}

}  // namespace kestrelvane::telemetry
