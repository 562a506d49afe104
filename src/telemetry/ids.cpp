/*
 * Converts trace and span identifiers to and from lower-case hexadecimal, and makes random ones
 * from a thread-local 64-bit Mersenne Twister. Parsing checks the exact length first and then
 * decodes two characters per byte. Random identifiers are filled eight bytes at a time and drawn
 * again until they are not all zero.
 */
#include "telemetry/ids.hpp"

#include <random>

#include "support/hex.hpp"

namespace kestrelvane::telemetry {
namespace {

template <std::size_t N>
std::string hex_of(const Id<N>& id) {
    return support::lower_hex(id.bytes);
}

int lower_hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    // Upper-case letters fall through to -1, so "AB" is rejected.
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

template <std::size_t N>
std::optional<Id<N>> id_from_hex(std::string_view text) {
    // Example: a span id needs exactly 16 characters, so 15 or 17 give none before any character
    // is decoded.
    if (text.size() != N * 2) return std::nullopt;
    Id<N> id;
    for (std::size_t i = 0; i < N; ++i) {
        const auto byte = byte_from_lower_hex(text[2 * i], text[2 * i + 1]);
        if (!byte) return std::nullopt;
        id.bytes[i] = *byte;
    }
    return id;
}

std::mt19937_64& thread_engine() {
    thread_local std::mt19937_64 engine = [] {
        std::random_device device;
        // Eight draws from random_device go through seed_seq, so the engine's seed rests on more
        // than one draw.
        std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }();
    return engine;
}

template <std::size_t N>
Id<N> random_id() {
    auto& engine = thread_engine();
    Id<N> id;
    do {
        // The loop steps by 8 bytes, so N must be a multiple of 8; 16 and 8 both are. Each word is
        // spread low byte first: 0x0102030405060708 puts 0x08 in the first byte.
        for (std::size_t i = 0; i < N; i += 8) {
            std::uint64_t word = engine();
            for (std::size_t k = 0; k < 8; ++k) {
                id.bytes[i + k] = static_cast<std::uint8_t>(word >> (8 * k));
            }
        }
    } while (!id.is_valid());
    return id;
}

class RandomIdGenerator final : public IdGenerator {
public:
    TraceId new_trace_id() override { return random_id<16>(); }
    SpanId new_span_id() override { return random_id<8>(); }
};

}  // namespace

std::optional<std::uint8_t> byte_from_lower_hex(char high, char low) {
    const int hi = lower_hex_value(high);
    const int lo = lower_hex_value(low);
    if (hi < 0 || lo < 0) return std::nullopt;
    // Example: 'a' and 'f' give 10 << 4 | 15 = 175, which is 0xaf.
    return static_cast<std::uint8_t>(hi << 4 | lo);
}

std::string to_hex(const TraceId& id) { return hex_of(id); }
std::string to_hex(const SpanId& id) { return hex_of(id); }

std::optional<TraceId> trace_id_from_hex(std::string_view text) { return id_from_hex<16>(text); }
std::optional<SpanId> span_id_from_hex(std::string_view text) { return id_from_hex<8>(text); }

std::shared_ptr<IdGenerator> make_random_id_generator() { return std::make_shared<RandomIdGenerator>(); }

}  // namespace kestrelvane::telemetry
