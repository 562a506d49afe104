#pragma once

// Trace and span identifiers, and where new ones come from.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kestrelvane::telemetry {

template <std::size_t N>
struct Id {
    std::array<std::uint8_t, N> bytes{};

    // All-zero identifiers are invalid in both the OTLP and the W3C formats.
    bool is_valid() const {
        for (auto b : bytes) {
            if (b != 0) return true;
        }
        return false;
    }

    friend bool operator==(const Id&, const Id&) = default;
};

using TraceId = Id<16>;
using SpanId = Id<8>;

// Lower-case hexadecimal, two characters a byte.
std::string to_hex(const TraceId& id);
std::string to_hex(const SpanId& id);

// The byte of two lower-case hexadecimal characters, or none.
std::optional<std::uint8_t> byte_from_lower_hex(char high, char low);

// Exactly 32 (or 16) lower-case hexadecimal characters; anything else is none.
std::optional<TraceId> trace_id_from_hex(std::string_view text);
std::optional<SpanId> span_id_from_hex(std::string_view text);

class IdGenerator {
public:
    virtual ~IdGenerator() = default;
    // Both must return valid (non-zero) identifiers.
    virtual TraceId new_trace_id() = 0;
    virtual SpanId new_span_id() = 0;
};

// Per-thread pseudo-random generators, each seeded once from the system's
// entropy; a span start takes no lock and makes no system call.
std::shared_ptr<IdGenerator> make_random_id_generator();

}  // namespace kestrelvane::telemetry
