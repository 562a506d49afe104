#pragma once

// Reads OTLP trace export bodies back for the tests. Written from the protobuf
// wire format and the OTLP field numbers, sharing nothing with the encoder, so
// a wrong tag, wire type or length in the encoder shows up as a decode failure
// or a wrong value here.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace telemetry_test {

struct WireField {
    std::uint32_t number = 0;
    int wire_type = 0;         // 0 varint, 1 fixed64, 2 length-delimited, 5 fixed32
    std::uint64_t number_value = 0;  // varint, fixed64 and fixed32
    std::string bytes;         // length-delimited
};

// Every field of one message, in order; none when the bytes are malformed.
std::optional<std::vector<WireField>> read_wire_fields(std::string_view message);

using DecodedValue = std::variant<std::string, bool>;

struct DecodedAttribute {
    std::string key;
    DecodedValue value;
};

struct DecodedSpan {
    std::string trace_id;  // raw bytes
    std::string span_id;
    std::optional<std::string> parent_span_id;
    std::string name;
    std::uint64_t kind = 0;
    std::uint64_t start_unix_nano = 0;
    std::uint64_t end_unix_nano = 0;
    std::vector<DecodedAttribute> attributes;
    bool has_status = false;
    std::vector<std::uint32_t> other_fields;  // anything the shell never sets

    const DecodedValue* attribute(std::string_view key) const;
};

struct DecodedScopeSpans {
    std::string scope_name;
    bool scope_has_more = false;  // version, attributes, ...
    std::vector<DecodedSpan> spans;
};

struct DecodedResourceSpans {
    std::vector<DecodedAttribute> resource;
    std::vector<DecodedScopeSpans> scope_spans;

    const DecodedValue* resource_attribute(std::string_view key) const;
};

struct DecodedRequest {
    std::vector<DecodedResourceSpans> resource_spans;

    std::vector<const DecodedSpan*> all_spans() const;
};

// Fails (nullopt) on malformed wire data or a field of an unexpected wire type.
std::optional<DecodedRequest> decode_export_request(std::string_view body);

std::string hex(std::string_view bytes);

}  // namespace telemetry_test
