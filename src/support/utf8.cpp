/*
 * Checks and repairs UTF-8 through one decoder step that reports either a whole well-formed
 * sequence or the maximal invalid prefix at a position. is_valid_utf8 stops at the first invalid
 * step, while append_utf8_replacing_invalid copies valid steps and appends kReplacement once per
 * invalid one. Each step is at least one byte long, so both loops end.
 */
#include "support/utf8.hpp"

#include <cstddef>
#include <cstdint>

namespace support {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

struct Utf8Step {
    std::size_t length;
    bool valid;
};

// One step of the UTF-8 decoder at `at`: a whole valid sequence, or the maximal subpart of an
// invalid one, which a single U+FFFD replaces.
Utf8Step next_utf8_sequence(std::string_view bytes, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    const std::uint8_t lead = byte(at);
    if (lead < 0x80) return {1, true};
    std::size_t needed = 0;
    // These bounds apply only to the first continuation byte, and the loop resets them afterwards.
    // For E0 80, 80 is below A0, so the step is {1, false} and the 80 is replaced in a step of its
    // own.
    std::uint8_t lower = 0x80;
    std::uint8_t upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 2;
        if (lead == 0xE0) lower = 0xA0;  // overlong
        if (lead == 0xED) upper = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 3;
        if (lead == 0xF0) lower = 0x90;  // overlong
        if (lead == 0xF4) upper = 0x8F;  // beyond U+10FFFF
    } else {
        return {1, false};
    }
    std::size_t length = 1;
    while (length <= needed) {
        // A sequence cut off at the end, such as E2 82, is one invalid step of length 2.
        if (at + length >= bytes.size()) return {length, false};
        const std::uint8_t b = byte(at + length);
        if (b < lower || b > upper) return {length, false};
        lower = 0x80;
        upper = 0xBF;
        ++length;
    }
    return {length, true};
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const Utf8Step step = next_utf8_sequence(bytes, i);
        if (!step.valid) return false;
        i += step.length;
    }
    return true;
}

void append_utf8_replacing_invalid(std::string& out, std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const Utf8Step step = next_utf8_sequence(bytes, i);
        if (step.valid) {
            out.append(bytes.substr(i, step.length));
        } else {
            out.append(kReplacement);
        }
        i += step.length;
    }
}

}  // namespace support
