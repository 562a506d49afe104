#pragma once

// The few protobuf wire-format primitives the OTLP encoder needs. Nested
// messages are encoded into their own buffer first and then written as a
// length-delimited field.

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrelvane::telemetry::protobuf {

enum class WireType : std::uint8_t { Varint = 0, Fixed64 = 1, LengthDelimited = 2, Fixed32 = 5 };

inline void put_varint(std::string& out, std::uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<char>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

inline void put_tag(std::string& out, std::uint32_t field, WireType type) {
    put_varint(out, std::uint64_t{field} << 3 | static_cast<std::uint8_t>(type));
}

inline void put_varint_field(std::string& out, std::uint32_t field, std::uint64_t value) {
    put_tag(out, field, WireType::Varint);
    put_varint(out, value);
}

inline void put_fixed64_field(std::string& out, std::uint32_t field, std::uint64_t value) {
    put_tag(out, field, WireType::Fixed64);
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

// Strings, bytes and embedded messages.
inline void put_bytes_field(std::string& out, std::uint32_t field, std::string_view bytes) {
    put_tag(out, field, WireType::LengthDelimited);
    put_varint(out, bytes.size());
    out.append(bytes);
}

}  // namespace kestrelvane::telemetry::protobuf
