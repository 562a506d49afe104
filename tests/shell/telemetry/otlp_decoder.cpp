/*
 * Decodes an OTLP trace export body using only the protobuf wire format. read_wire_fields splits
 * one message into tagged fields. A chain of private decoders then calls it on each nested
 * length-delimited field, going from the request to resource spans, scope spans, span, key-value
 * and any-value. A nullopt anywhere is passed straight up, so one bad byte fails the whole body.
 * The lookup helpers return pointers into the decoded structs, valid only while those live.
 */
#include "shell/telemetry/otlp_decoder.hpp"

namespace telemetry_test {
namespace {

// Walks a borrowed view forward. Each reader checks the remaining length before it reads. On
// failure pos_ may already have moved, which does no harm because every caller stops at the first
// nullopt.
class Cursor {
public:
    explicit Cursor(std::string_view data) : data_(data) {}
    bool done() const { return pos_ == data_.size(); }

    // Base-128 varint, low group first: 0xAC 0x02 gives 0x2C | (0x02 << 7) = 300. It fails when
    // the data ends before a byte without the 0x80 bit, or when all ten bytes allowed by the
    // 64-bit shift limit carry that bit.
    std::optional<std::uint64_t> varint() {
        std::uint64_t value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (done()) return std::nullopt;
            const auto byte = static_cast<std::uint8_t>(data_[pos_++]);
            value |= std::uint64_t{byte & 0x7Fu} << shift;
            if ((byte & 0x80) == 0) return value;
        }
        return std::nullopt;
    }

    // Reads a fixed-width little-endian value, 8 bytes for fixed64 or 4 for fixed32; with size 2,
    // bytes 01 02 give 0x0201. The subtraction cannot wrap because pos_ never passes data_.size().
    std::optional<std::uint64_t> little_endian(int size) {
        if (data_.size() - pos_ < static_cast<std::size_t>(size)) return std::nullopt;
        std::uint64_t value = 0;
        for (int i = 0; i < size; ++i) value |= std::uint64_t{static_cast<std::uint8_t>(data_[pos_ + i])} << (8 * i);
        pos_ += static_cast<std::size_t>(size);
        return value;
    }

    // The length comes from an untrusted 64-bit varint, so an oversized claim is refused here
    // before substr is reached.
    std::optional<std::string> bytes(std::uint64_t length) {
        if (data_.size() - pos_ < length) return std::nullopt;
        std::string out(data_.substr(pos_, length));
        pos_ += length;
        return out;
    }

private:
    std::string_view data_;
    std::size_t pos_ = 0;
};

template <class T>
using Maybe = std::optional<T>;

// Accepts exactly one field: field 1 as text, or field 2 as a varint of 0 or 1 read as a boolean.
// Other value kinds, extra fields and an empty message all fail.
Maybe<DecodedValue> decode_any_value(std::string_view message) {
    auto fields = read_wire_fields(message);
    if (!fields || fields->size() != 1) return std::nullopt;
    const auto& f = fields->front();
    if (f.number == 1 && f.wire_type == 2) return DecodedValue{f.bytes};
    if (f.number == 2 && f.wire_type == 0 && f.number_value <= 1) return DecodedValue{f.number_value == 1};
    return std::nullopt;
}

// Needs both a key (field 1) and a value (field 2), in either order. A repeated field keeps its
// last copy, and any other number or wire type fails.
Maybe<DecodedAttribute> decode_key_value(std::string_view message) {
    auto fields = read_wire_fields(message);
    if (!fields) return std::nullopt;
    DecodedAttribute attribute;
    bool has_key = false, has_value = false;
    for (const auto& f : *fields) {
        if (f.number == 1 && f.wire_type == 2) {
            attribute.key = f.bytes;
            has_key = true;
        } else if (f.number == 2 && f.wire_type == 2) {
            auto value = decode_any_value(f.bytes);
            if (!value) return std::nullopt;
            attribute.value = *value;
            has_value = true;
        } else {
            return std::nullopt;
        }
    }
    if (!has_key || !has_value) return std::nullopt;
    return attribute;
}

// Checks each known number's wire type. Unknown numbers are kept in other_fields rather than
// refused, so tests can assert the encoder wrote nothing extra. Field 15 only sets has_status,
// whatever its type.
Maybe<DecodedSpan> decode_span(std::string_view message) {
    auto fields = read_wire_fields(message);
    if (!fields) return std::nullopt;
    DecodedSpan span;
    for (const auto& f : *fields) {
        switch (f.number) {
            case 1: if (f.wire_type != 2) return std::nullopt; span.trace_id = f.bytes; break;
            case 2: if (f.wire_type != 2) return std::nullopt; span.span_id = f.bytes; break;
            case 4: if (f.wire_type != 2) return std::nullopt; span.parent_span_id = f.bytes; break;
            case 5: if (f.wire_type != 2) return std::nullopt; span.name = f.bytes; break;
            case 6: if (f.wire_type != 0) return std::nullopt; span.kind = f.number_value; break;
            // Times are fixed64, so a varint-encoded time fails the decode here.
            case 7: if (f.wire_type != 1) return std::nullopt; span.start_unix_nano = f.number_value; break;
            case 8: if (f.wire_type != 1) return std::nullopt; span.end_unix_nano = f.number_value; break;
            case 9: {
                if (f.wire_type != 2) return std::nullopt;
                auto attribute = decode_key_value(f.bytes);
                if (!attribute) return std::nullopt;
                span.attributes.push_back(*attribute);
                break;
            }
            case 15: span.has_status = true; break;
            default: span.other_fields.push_back(f.number); break;
        }
    }
    return span;
}

// Field 1 is the scope: its field 1 is the name, and any other field only sets scope_has_more.
// Each field 2 is a span, appended in order.
Maybe<DecodedScopeSpans> decode_scope_spans(std::string_view message) {
    auto fields = read_wire_fields(message);
    if (!fields) return std::nullopt;
    DecodedScopeSpans scope_spans;
    for (const auto& f : *fields) {
        if (f.wire_type != 2) return std::nullopt;
        if (f.number == 1) {
            auto scope = read_wire_fields(f.bytes);
            if (!scope) return std::nullopt;
            for (const auto& s : *scope) {
                if (s.number == 1 && s.wire_type == 2) {
                    scope_spans.scope_name = s.bytes;
                } else {
                    scope_spans.scope_has_more = true;
                }
            }
        } else if (f.number == 2) {
            auto span = decode_span(f.bytes);
            if (!span) return std::nullopt;
            scope_spans.spans.push_back(*span);
        } else {
            return std::nullopt;
        }
    }
    return scope_spans;
}

// The resource may hold only field 1 attributes, appended in wire order. Each field 2 becomes one
// scope group.
Maybe<DecodedResourceSpans> decode_resource_spans(std::string_view message) {
    auto fields = read_wire_fields(message);
    if (!fields) return std::nullopt;
    DecodedResourceSpans resource_spans;
    for (const auto& f : *fields) {
        if (f.wire_type != 2) return std::nullopt;
        if (f.number == 1) {
            auto resource = read_wire_fields(f.bytes);
            if (!resource) return std::nullopt;
            for (const auto& r : *resource) {
                if (r.number != 1 || r.wire_type != 2) return std::nullopt;
                auto attribute = decode_key_value(r.bytes);
                if (!attribute) return std::nullopt;
                resource_spans.resource.push_back(*attribute);
            }
        } else if (f.number == 2) {
            auto scope_spans = decode_scope_spans(f.bytes);
            if (!scope_spans) return std::nullopt;
            resource_spans.scope_spans.push_back(*scope_spans);
        } else {
            return std::nullopt;
        }
    }
    return resource_spans;
}

}  // namespace

// An empty message yields an empty list, not nullopt. A tag holds the field number above the low
// three bits, which give the wire type: 0x0A is field 1 type 2, and 0x10 is field 2 type 0.
std::optional<std::vector<WireField>> read_wire_fields(std::string_view message) {
    std::vector<WireField> fields;
    Cursor cursor(message);
    while (!cursor.done()) {
        auto tag = cursor.varint();
        if (!tag || (*tag >> 3) == 0) return std::nullopt;
        WireField field;
        field.number = static_cast<std::uint32_t>(*tag >> 3);
        field.wire_type = static_cast<int>(*tag & 7);
        std::optional<std::uint64_t> value;
        switch (field.wire_type) {
            case 0: value = cursor.varint(); break;
            case 1: value = cursor.little_endian(8); break;
            case 5: value = cursor.little_endian(4); break;
            case 2: {
                auto length = cursor.varint();
                if (!length) return std::nullopt;
                auto bytes = cursor.bytes(*length);
                if (!bytes) return std::nullopt;
                field.bytes = std::move(*bytes);
                // Setting value lets the shared check below pass; number_value stays 0 for
                // length-delimited fields.
                value = 0;
                break;
            }
            // Group types 3 and 4 and the unused 6 and 7 are refused.
            default: return std::nullopt;
        }
        if (!value) return std::nullopt;
        field.number_value = *value;
        fields.push_back(std::move(field));
    }
    return fields;
}

// The first attribute with the key wins; nullptr when none matches.
const DecodedValue* DecodedSpan::attribute(std::string_view key) const {
    for (const auto& a : attributes) {
        if (a.key == key) return &a.value;
    }
    return nullptr;
}

const DecodedValue* DecodedResourceSpans::resource_attribute(std::string_view key) const {
    for (const auto& a : resource) {
        if (a.key == key) return &a.value;
    }
    return nullptr;
}

// Gathers spans in resource, scope, then span order. The pointers borrow from this request's
// vectors.
std::vector<const DecodedSpan*> DecodedRequest::all_spans() const {
    std::vector<const DecodedSpan*> spans;
    for (const auto& rs : resource_spans) {
        for (const auto& ss : rs.scope_spans) {
            for (const auto& s : ss.spans) spans.push_back(&s);
        }
    }
    return spans;
}

// The top level may hold only field 1 resource-spans entries. An empty body gives a request with
// none.
std::optional<DecodedRequest> decode_export_request(std::string_view body) {
    auto fields = read_wire_fields(body);
    if (!fields) return std::nullopt;
    DecodedRequest request;
    for (const auto& f : *fields) {
        if (f.number != 1 || f.wire_type != 2) return std::nullopt;
        auto resource_spans = decode_resource_spans(f.bytes);
        if (!resource_spans) return std::nullopt;
        request.resource_spans.push_back(*resource_spans);
    }
    return request;
}

// Two lowercase digits per byte, high nibble first: 0xF0 gives "f0".
std::string hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (char c : bytes) {
        const auto b = static_cast<std::uint8_t>(c);
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

}  // namespace telemetry_test
